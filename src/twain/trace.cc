/*
 * Appends timestamped trace lines to the file named in the global settings, reopening it in append
 * mode for each line and flushing it, with one mutex shared by all callers; an empty name turns
 * everything off. TraceHex4 gives the dollar-prefixed hex form of codes.
 */
#include "twain/trace.h"

#include "platform/hex.h"
#include "twain/global_settings.h"

#include <ctime>
#include <fstream>
#include <mutex>

namespace pagimo::twain {

bool TraceEnabled()
{
    return !GlobalSettings().TraceFileName.empty();
}

namespace {

std::string nowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return "?";
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

}  // namespace

void TraceWrite(std::string_view message)
{
    const std::string& name = GlobalSettings().TraceFileName;
    if (name.empty())
        return;
    // Operations of two threads may trace at once (one of them only to say it is refused).
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::ofstream file(name, std::ios::app | std::ios::binary);
    if (!file)
        return;
    file << nowText() << " : " << message << '\n';
    file.flush();
}

std::string TraceHex4(std::uint32_t value)
{
    // 0x0104 gives $0104; anything above 0xFFFF takes eight digits, so 0x10000 gives $00010000.
    const int digits = value > 0xFFFF ? 8 : 4;
    return "$" + platform::toHex(value, digits, platform::HexCase::Lower);
}

}  // namespace pagimo::twain
