#pragma once
// Where the program keeps its files (Kapi.ini, Class_lang.txt, the log files): the folder of
// the executable, or the folder named by $PAGIMO_HOME when set.

#include <string>

namespace pagimo::platform {

inline constexpr const char* kProgramHomeVariable = "PAGIMO_HOME";

// The folder of the running executable, without a trailing "/"; empty when it cannot be told.
std::string executableFolder();

// $PAGIMO_HOME when set and not empty, else executableFolder(); without a trailing "/".
std::string programFolder();

// folder + "/" + name, with one "/" between them whatever the folder ends with; an empty
// folder gives the name alone.
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace pagimo::platform
