// What a TWAIN application hands the source manager is outside input: capability containers for
// MSG_SET of any type, size and item type (enumerations whose current index lies anywhere,
// counts their block cannot hold), capabilities the source does not know, image layouts of any
// frame, and custom data blocks it kept from an earlier session. A source over a typical
// flatbed-and-feeder device takes them, answers gets and resets after them, and every container
// it answers must read back whole with the application's own reader.
//
// Input: requests, each one byte choosing the message (set, reset, get, get current, get
// default, query support, image layout set, custom data set), one byte choosing the capability
// (a value past the known ones takes the next two bytes as its number), one byte of container
// type, one byte of length and that many bytes of the block.

#include "fuzz_bytes.h"
#include "fuzz_device.h"
#include "sanedsm/capabilities.h"
#include "sanedsm/containers.h"
#include "sanedsm/custom_data.h"
#include "sanedsm/sane_options.h"
#include "twain/capability_container.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

using namespace pagimo::sanedsm;
using namespace pagimo::twain;

constexpr TW_UINT16 kCapabilities[] = {
    CAP_XFERCOUNT, ICAP_XFERMECH, ICAP_PIXELTYPE, ICAP_BITDEPTH, ICAP_XRESOLUTION, ICAP_YRESOLUTION,
    ICAP_UNITS, ICAP_PIXELFLAVOR, ICAP_SUPPORTEDSIZES, CAP_FEEDERENABLED, CAP_DUPLEXENABLED, CAP_DUPLEX,
    CAP_AUTOFEED, CAP_AUTOSCAN, CAP_INDICATORS, ICAP_BRIGHTNESS, ICAP_CONTRAST, ICAP_THRESHOLD,
    ICAP_PHYSICALWIDTH, ICAP_PHYSICALHEIGHT, CAP_SUPPORTEDCAPS, ICAP_XSCALING, ICAP_YSCALING, ICAP_ORIENTATION,
    CAP_FEEDERLOADED, ICAP_COMPRESSION, ICAP_PLANARCHUNKY, ICAP_UNDEFINEDIMAGESIZE, CAP_DEVICEONLINE,
    CAP_PAPERDETECTABLE, ICAP_AUTOMATICDESKEW, ICAP_AUTODISCARDBLANKPAGES};

// The device's options in the fuzz device's byte form (see fuzz_device.h).
class DeviceBytes {
public:
    DeviceBytes& option(int name, SANE_Value_Type type, SANE_Unit unit, std::int32_t size) {
        ++m_count;
        u8(static_cast<std::uint8_t>(name));
        u8(static_cast<std::uint8_t>(type));
        u8(static_cast<std::uint8_t>(unit));
        i32(size);
        i32(SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT);
        return *this;
    }
    DeviceBytes& range(std::int32_t min, std::int32_t max) {
        u8(SANE_CONSTRAINT_RANGE);
        i32(min);
        i32(max);
        i32(0);
        return *this;
    }
    DeviceBytes& words(const std::vector<std::int32_t>& words) {
        u8(SANE_CONSTRAINT_WORD_LIST);
        u8(static_cast<std::uint8_t>(words.size()));
        for (std::int32_t word : words) i32(word);
        return *this;
    }
    DeviceBytes& texts(const std::vector<std::string>& texts) {
        u8(SANE_CONSTRAINT_STRING_LIST);
        u8(static_cast<std::uint8_t>(texts.size()));
        for (const std::string& text : texts) this->text(text);
        return *this;
    }
    DeviceBytes& word(std::int32_t value) {
        u8(4);
        i32(value);
        return *this;
    }
    DeviceBytes& text(const std::string& value) {
        u8(static_cast<std::uint8_t>(value.size()));
        m_bytes.insert(m_bytes.end(), value.begin(), value.end());
        return *this;
    }
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> all{m_count};
        all.insert(all.end(), m_bytes.begin(), m_bytes.end());
        return all;
    }

private:
    void u8(std::uint8_t value) { m_bytes.push_back(value); }
    void i32(std::int32_t value) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
    }
    std::uint8_t m_count = 0;
    std::vector<std::uint8_t> m_bytes;
};

constexpr std::int32_t mm(double value) { return static_cast<std::int32_t>(value * 65536); }

// Names by their index in fuzz::kOptionNames.
const std::vector<std::uint8_t>& typicalDevice() {
    static const std::vector<std::uint8_t> bytes =
        DeviceBytes()
            .option(3, SANE_TYPE_STRING, SANE_UNIT_NONE, 32).texts({"Color", "Gray", "Lineart"}).text("Color")
            .option(0, SANE_TYPE_INT, SANE_UNIT_DPI, 4).words({75, 150, 300, 600}).word(300)
            .option(5, SANE_TYPE_STRING, SANE_UNIT_NONE, 32).texts({"Flatbed", "ADF", "ADF Duplex"}).text("Flatbed")
            .option(4, SANE_TYPE_INT, SANE_UNIT_BIT, 4).words({1, 8, 16}).word(8)
            .option(6, SANE_TYPE_FIXED, SANE_UNIT_MM, 4).range(0, mm(215.9)).word(0)
            .option(7, SANE_TYPE_FIXED, SANE_UNIT_MM, 4).range(0, mm(297)).word(0)
            .option(8, SANE_TYPE_FIXED, SANE_UNIT_MM, 4).range(0, mm(215.9)).word(mm(215.9))
            .option(9, SANE_TYPE_FIXED, SANE_UNIT_MM, 4).range(0, mm(297)).word(mm(297))
            .option(10, SANE_TYPE_INT, SANE_UNIT_NONE, 4).range(-100, 100).word(0)
            .option(11, SANE_TYPE_INT, SANE_UNIT_PERCENT, 4).range(-100, 100).word(0)
            .option(13, SANE_TYPE_BOOL, SANE_UNIT_NONE, 4).word(0)
            .bytes();
    return bytes;
}

// A container as the application hands it over: a block of exactly the bytes it wrote.
pagimo::platform::GlobalMemory block(const std::uint8_t* bytes, std::size_t size) {
    auto memory = pagimo::platform::GlobalMemory::allocate(size);
    pagimo::platform::GlobalLock lock(memory.get());
    if (lock && size > 0) std::memcpy(lock.data(), bytes, size);
    return memory;
}

// What the source answers must be what the application can read.
void checkAnswer(TW_UINT16 conType, TW_HANDLE handle) {
    pagimo::platform::GlobalMemory answer(handle);
    TContainerValues values;
    if (handle != nullptr && !ReadContainer(conType, answer.get(), values)) std::abort();
}

void request(Capabilities& capabilities, OptionSet& options, FuzzBytes& in) {
    const std::uint8_t message = in.u8() % 8;
    const std::uint8_t pick = in.u8();
    const TW_UINT16 cap = pick < std::size(kCapabilities) ? kCapabilities[pick] : in.u16();
    static constexpr TW_UINT16 kConTypes[] = {TWON_ONEVALUE, TWON_ENUMERATION, TWON_ARRAY, TWON_RANGE, 0x7777};
    const TW_UINT16 conType = kConTypes[in.u8() % std::size(kConTypes)];
    std::size_t size = in.u8();
    const std::uint8_t* bytes = in.take(size);
    pagimo::platform::GlobalMemory container = block(bytes, size);
    switch (message) {
        case 0: {
            const TW_CAPABILITY record{cap, conType, container.get()};
            if (const auto value = readRequestedValue(record)) capabilities.set(cap, *value);
            break;
        }
        case 1:
            capabilities.reset(cap);
            break;
        case 2:
        case 3:
        case 4:
            if (const auto value = capabilities.describe(cap)) {
                TW_UINT16 answered = 0;
                TW_HANDLE full = makeFullContainer(*value, answered);
                checkAnswer(answered, full);
                checkAnswer(TWON_ONEVALUE, makeOneValue(value->itemType, value->current));
            }
            break;
        case 5:
            checkAnswer(TWON_ONEVALUE, makeOneValue(TWTY_INT32, static_cast<TW_UINT32>(capabilities.querySupport(cap))));
            break;
        case 6: {
            TW_FRAME frame{};
            std::memcpy(&frame, bytes, std::min(size, sizeof frame));
            capabilities.setFrame(Frame{fix32ToDouble(frame.Left), fix32ToDouble(frame.Top),
                                        fix32ToDouble(frame.Right), fix32ToDouble(frame.Bottom)});
            break;
        }
        default:
            if (const auto saved = decodeSettings(std::string_view(reinterpret_cast<const char*>(bytes), size)))
                options.restore(*saved);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t>& deviceBytes = typicalDevice();
    FuzzBytes deviceIn(deviceBytes.data(), deviceBytes.size());
    fuzz::FuzzDevice device(deviceIn);
    OptionSet options(DeviceHandle(device, 1));
    Capabilities capabilities(options);
    FuzzBytes in(data, size);
    for (int i = 0; i < 64 && !in.empty(); ++i) {
        try {
            request(capabilities, options, in);
        } catch (const std::exception&) {
            // A device call that failed: the source answers a failure.
        }
    }
    return 0;
}
