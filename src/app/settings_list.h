#pragma once
// The name=value lines of Kapi.ini. A line takes part only when it holds "="; its name is the
// text before the first "=", its value the rest of the line. Nothing is trimmed, names are
// compared without regard to letter case, the first matching line wins, and a missing name
// gives the empty value.

#include <string>
#include <vector>

namespace pagimo::app {

class TSettingsList {
public:
    void Clear() { m_lines.clear(); }
    // Reads a text file (see text_decoding.h); raises platform::Error naming the file when it
    // cannot be read.
    void LoadFromFile(const std::string& path);
    void SetLines(std::vector<std::string> lines) { m_lines = std::move(lines); }
    const std::vector<std::string>& Lines() const { return m_lines; }

    std::string Value(const std::string& name) const;
    // A flag is set only when its value is the single capital letter "O".
    bool Flag(const std::string& name) const;

private:
    std::vector<std::string> m_lines;
};

// Splits "name=value" at the first "="; false when the line holds none.
bool SplitNameValue(const std::string& line, std::string& name, std::string& value);

// Compares two UTF-8 texts without regard to letter case, as a French workstation's locale
// does: ASCII letters and the letters of Latin-1 and Latin Extended-A fold to one case; other
// characters compare as they are.
bool SameTextLocale(const std::string& a, const std::string& b);

}  // namespace pagimo::app
