/*
 * Gives tests one scripted source manager and the means to fill its script. The program owns a
 * single Script and exports its lookup, so the loaded library reads and records into the same
 * object the test inspects through dsm(). SetUp resets that script and the global settings before
 * each test, points the manager path variable at the scripted library and sends the trace to the
 * test's folder. The free helpers build the raw bytes the script hands back: capability
 * containers, image info, memory-transfer pages split into strips, and packed DIBs for native
 * transfers.
 */
#include "scripted_dsm_fixture.h"

#include "twain/global_settings.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {
// The one script every scripted call answers from; SetUp replaces it wholesale, so nothing carries
// over between tests.
pagimo::twain::scripted::Script g_script;
}

// Found by the library through dlsym under kScriptLookupName, so the name must stay unmangled and
// the symbol visible.
extern "C" __attribute__((visibility("default"))) pagimo::twain::scripted::Script* pagimo_scripted_dsm_script()
{
    return &g_script;
}

namespace pagimo::twain::testing {

void ScriptedDsmTest::SetUp()
{
    g_script = scripted::Script{};
    // The final argument 1 overwrites any value already in the environment, so each test loads the
    // scripted library.
    setenv("PAGIMO_TWAIN_DSM", PAGIMO_SCRIPTED_DSM_PATH, 1);
    GlobalSettings() = TGlobalSettings{};
    // traceText and traceCount read this file back.
    GlobalSettings().TraceFileName = m_folder.file("trace.txt");
}

void ScriptedDsmTest::TearDown()
{
    GlobalSettings() = TGlobalSettings{};
    unsetenv("PAGIMO_TWAIN_DSM");
}

scripted::Script& ScriptedDsmTest::dsm()
{
    return g_script;
}

// A trace that was never written reads as an empty string, since the exception from readFile is
// swallowed.
std::string ScriptedDsmTest::traceText() const
{
    try {
        return pagimo::testing::readFile(m_folder.file("trace.txt"));
    } catch (const std::exception&) {
        return {};
    }
}

// Counts lines that end in " : " plus the given text. For example, with "MSG_OPENDS" a line ending
// " : MSG_OPENDS" counts, but one ending " : MSG_OPENDSM" does not.
int ScriptedDsmTest::traceCount(const std::string& line) const
{
    std::istringstream lines(traceText());
    std::string text;
    int count = 0;
    const std::string ending = " : " + line;
    while (std::getline(lines, text))
        count += text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
    return count;
}

namespace {

// Copies an object's raw bytes; a size below sizeof(Record) keeps only that prefix, which is how
// an enumeration's head is taken without its item list.
template <typename Record>
std::vector<std::uint8_t> bytesOf(const Record& record, std::size_t size = sizeof(Record))
{
    std::vector<std::uint8_t> bytes(size);
    std::memcpy(bytes.data(), &record, size);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> oneValue(TW_UINT16 itemType, TW_UINT32 item)
{
    return bytesOf(TW_ONEVALUE{itemType, item});
}

// Lays out the head up to ItemList, then each item cut to its type's size. For example,
// TWTY_UINT16 with two items gives the head plus four bytes.
std::vector<std::uint8_t> enumeration(TW_UINT16 itemType, const std::vector<TW_UINT32>& items, TW_UINT32 current)
{
    TW_ENUMERATION head{};
    head.ItemType = itemType;
    head.NumItems = static_cast<TW_UINT32>(items.size());
    head.CurrentIndex = current;
    std::vector<std::uint8_t> bytes = bytesOf(head, offsetof(TW_ENUMERATION, ItemList));
    const std::size_t itemSize = itemTypeSize(itemType);
    for (TW_UINT32 item : items) {
        const std::size_t at = bytes.size();
        bytes.resize(at + itemSize);
        std::memcpy(bytes.data() + at, &item, itemSize);  // little-endian: the low bytes
    }
    return bytes;
}

std::vector<std::uint8_t> range(TW_UINT16 itemType, TW_UINT32 minimum, TW_UINT32 maximum, TW_UINT32 step,
                                TW_UINT32 current)
{
    // The current and default values are both set to current.
    return bytesOf(TW_RANGE{itemType, minimum, maximum, step, current, current});
}

// A double turned into FIX32 and then into the 32-bit item a one value carries.
TW_UINT32 fix32Slot(double value)
{
    return fix32ToSlot(doubleToFix32(value));
}

// Always 300 dpi and uncompressed. 24 bits gives three samples of 8; 1 bit gives TWPT_BW, 8 gives
// TWPT_GRAY, and anything else gives TWPT_RGB.
TW_IMAGEINFO imageInfo(std::int32_t width, std::int32_t length, int bitsPerPixel)
{
    TW_IMAGEINFO info{};
    info.XResolution = doubleToFix32(300.0);
    info.YResolution = doubleToFix32(300.0);
    info.ImageWidth = width;
    info.ImageLength = length;
    info.SamplesPerPixel = static_cast<TW_INT16>(bitsPerPixel == 24 ? 3 : 1);
    info.BitsPerSample[0] = static_cast<TW_INT16>(bitsPerPixel == 24 ? 8 : bitsPerPixel);
    info.BitsPerPixel = static_cast<TW_INT16>(bitsPerPixel);
    info.PixelType = static_cast<TW_INT16>(bitsPerPixel == 1 ? TWPT_BW : bitsPerPixel == 8 ? TWPT_GRAY : TWPT_RGB);
    info.Compression = TWCP_NONE;
    return info;
}

scripted::Page stripPage(std::int32_t width, std::int32_t length, int bitsPerPixel, std::int32_t rowsPerStrip,
                         RowPattern pattern, TW_UINT32 firstOffset)
{
    scripted::Page page;
    page.Info = imageInfo(width, length, bitsPerPixel);
    // Rows are padded to whole 32-bit words. For example, width 10 at 1 bit gives 4 bytes, and at
    // 24 bits gives 32.
    const std::uint32_t bytesPerRow = ((static_cast<std::uint32_t>(width) * bitsPerPixel + 31) / 32) * 4;
    const int samples = bitsPerPixel == 24 ? 3 : 1;
    // With length 10 and rowsPerStrip 4, the strips have 4, 4 and 2 rows.
    for (std::int32_t top = 0; top < length; top += rowsPerStrip) {
        scripted::Strip strip;
        strip.Rows = static_cast<TW_UINT32>(std::min(rowsPerStrip, length - top));
        strip.Columns = static_cast<TW_UINT32>(width);
        strip.BytesPerRow = bytesPerRow;
        // firstOffset shifts every strip's claimed position, letting a test report offsets that do
        // not start at zero.
        strip.YOffset = static_cast<TW_UINT32>(top) + firstOffset;
        strip.Data.assign(std::size_t{bytesPerRow} * strip.Rows, 0);
        for (TW_UINT32 r = 0; r < strip.Rows; ++r) {
            std::uint8_t* row = strip.Data.data() + std::size_t{r} * bytesPerRow;
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint8_t v = pattern(top + static_cast<std::int32_t>(r), x);
                if (bitsPerPixel == 1) {
                    // One-bit rows set a bit, most significant first, when the pattern value is
                    // odd.
                    if (v & 1)
                        row[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
                } else {
                    for (int s = 0; s < samples; ++s)
                        row[x * samples + s] = static_cast<std::uint8_t>(v + s);
                }
            }
        }
        // Only the strip reaching the page's end answers TWRC_XFERDONE; in the 10-row example that
        // is the third, since 8 + 4 >= 10.
        strip.ReturnCode = top + rowsPerStrip >= length ? TWRC_XFERDONE : TWRC_SUCCESS;
        page.Strips.push_back(std::move(strip));
    }
    return page;
}

namespace {

void putLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> packedDib(std::int32_t width, std::int32_t height, int bitCount, PixelValue pixel,
                                    const std::vector<std::uint32_t>& palette)
{
    // A 40-byte header followed by four bytes for each palette entry, with the pixels after that.
    constexpr std::size_t kHeader = 40;
    const std::size_t rowSize = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
    const std::size_t pixelsAt = kHeader + palette.size() * 4;
    std::vector<std::uint8_t> dib(pixelsAt + rowSize * static_cast<std::size_t>(height), 0);
    putLittleEndian(dib, 0, kHeader, 4);
    putLittleEndian(dib, 4, static_cast<std::uint32_t>(width), 4);
    putLittleEndian(dib, 8, static_cast<std::uint32_t>(height), 4);
    putLittleEndian(dib, 12, 1, 2);
    putLittleEndian(dib, 14, static_cast<std::uint32_t>(bitCount), 2);
    // The palette count is written at byte 32 of the header.
    putLittleEndian(dib, 32, static_cast<std::uint32_t>(palette.size()), 4);
    for (std::size_t i = 0; i < palette.size(); ++i)
        putLittleEndian(dib, kHeader + 4 * i, palette[i], 4);
    for (std::int32_t y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so pattern row 0 lands in the last stored row.
        std::uint8_t* row = dib.data() + pixelsAt + rowSize * static_cast<std::size_t>(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t v = pixel(y, x);
            if (bitCount == 1) {
                if (v & 1)
                    row[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
            } else if (bitCount == 8) {
                row[x] = v;
            } else {
                // For any other bit count, three bytes are written at a stride of bitCount / 8 per
                // pixel.
                const int bytes = bitCount / 8;
                for (int b = 0; b < 3; ++b)
                    row[x * bytes + b] = static_cast<std::uint8_t>(v + b);
            }
        }
    }
    return dib;
}

void addStandardCapabilities(scripted::Script& script)
{
    // Native and memory transfers are offered, with native as the current value.
    script.Capabilities[ICAP_XFERMECH] = {TWON_ENUMERATION, enumeration(TWTY_UINT16, {TWSX_NATIVE, TWSX_MEMORY}, 0)};
    // Index 1 makes RGB the current pixel type.
    script.Capabilities[ICAP_PIXELTYPE] = {TWON_ENUMERATION, enumeration(TWTY_UINT16, {TWPT_BW, TWPT_RGB}, 1)};
    script.Capabilities[ICAP_PLANARCHUNKY] = {TWON_ENUMERATION, enumeration(TWTY_UINT16, {TWPC_CHUNKY}, 0)};
    script.Capabilities[ICAP_XRESOLUTION] = {TWON_ONEVALUE, oneValue(TWTY_FIX32, fix32Slot(300.0))};
    script.Capabilities[ICAP_YRESOLUTION] = {TWON_ONEVALUE, oneValue(TWTY_FIX32, fix32Slot(300.0))};
    script.Capabilities[ICAP_PIXELFLAVOR] = {TWON_ONEVALUE, oneValue(TWTY_UINT16, TWPF_CHOCOLATE)};
    script.Capabilities[ICAP_COMPRESSION] = {TWON_ONEVALUE, oneValue(TWTY_UINT16, TWCP_NONE)};
    script.Capabilities[CAP_FEEDERENABLED] = {TWON_ONEVALUE, oneValue(TWTY_BOOL, 1)};
}

}  // namespace pagimo::twain::testing
