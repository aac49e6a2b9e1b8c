#pragma once
// The diagnostic trace: one line per TWAIN step, appended to the file named in the global
// settings (nothing at all when no name is set). Lines are built only when the trace is on.

#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

namespace pagimo::twain {

bool TraceEnabled();

// Appends "<date> <time> : <message>" and flushes; a file that cannot be written is skipped
// (the trace never changes the outcome of an operation).
void TraceWrite(std::string_view message);

// "$" and four lowercase hexadecimal digits, as window messages and capability codes are shown.
std::string TraceHex4(std::uint32_t value);

// Parts are taken by value: TWAIN records are packed, and their members cannot be bound to
// references.
template <typename... Parts>
void Trace(Parts... parts)
{
    if (!TraceEnabled())
        return;
    std::ostringstream line;
    line.imbue(std::locale::classic());
    (line << ... << parts);
    TraceWrite(line.str());
}

}  // namespace pagimo::twain
