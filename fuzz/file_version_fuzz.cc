// The version reader walks the section headers of any file it is given: every byte string must
// give a version or nothing, never a read outside the file.

#include "app/file_version.h"
#include "fuzz_input_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzInputFile file(data, size, "version");
    if (file.complete()) (void)pagimo::app::GetFileVersion(file.path(), "%d.%d.%d.%d");
    return 0;
}
