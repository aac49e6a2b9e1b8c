// Kapi.ini and Class_lang.txt are outside input: any bytes must decode, split and cut into
// fields without a crash, a hang or a sanitizer report.

#include "app/language_file.h"
#include "app/settings_list.h"
#include "app/text_decoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pagimo::app;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = SplitLines(DecodeText(bytes));
    TSettingsList settings;
    settings.SetLines(lines);
    for (const char* name : {"Langue", "ScanSource", "ScanPPPNB", "directory"}) (void)settings.Value(name);
    std::string name, value;
    for (const std::string& line : lines) {
        if (!SplitNameValue(line, name, value)) continue;
        (void)SameTextLocale(name, value);
        const std::string cut = Utf8Prefix(value, kLanguageValueLimit);
        for (const std::string& field : CutLanguageFields(cut)) (void)CaptionLines(ExpandLineBreaks(field));
        (void)CutAtSemicolons(cut);
    }
    return 0;
}
