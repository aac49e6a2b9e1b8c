// What a SANE backend says about its device is outside input, even once the driver host has
// checked its form: option descriptors of any type, size, unit and constraint (ranges with any
// quantisation, word lists, string lists), values of any bytes, sets that report changed
// options, and frame parameters with any format, depth, width, bytes a line and lines. The
// source side looks options up, maps them onto TWAIN's terms, describes its capabilities from
// them, reads pages after them, and hands strips and bitmaps to the application: nothing of
// that may read or write out of bounds, divide by zero, or allocate what no page needs.
//
// Input: the device (see fuzz_device.h: its options and its answers to option calls), 32 bytes
// of the harness's own choices (values to set, pixel type, buffer size...), then the page as
// the device sends it: start status, parameters, reads.

#include "fuzz_bytes.h"
#include "fuzz_device.h"
#include "sanedsm/capabilities.h"
#include "sanedsm/containers.h"
#include "sanedsm/custom_data.h"
#include "sanedsm/device_mapping.h"
#include "sanedsm/page_reader.h"
#include "sanedsm/page_transfer.h"
#include "sanedsm/sane_options.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

namespace {

using namespace pagimo::sanedsm;
using namespace pagimo::twain;

// A failed call to the device is an answer like any other here.
template <typename Call>
void attempt(Call&& call) {
    try {
        call();
    } catch (const std::exception&) {
    }
}

void readOptions(OptionSet& options, FuzzBytes& in) {
    for (std::string_view name : fuzz::kOptionNames) {
        (void)options.has(name);
        (void)options.settable(name);
        (void)options.unit(name);
        attempt([&] { (void)options.number(name); });
        attempt([&] { (void)options.text(name); });
        attempt([&] { (void)options.flag(name); });
        (void)options.numberConstraint(name).nearest(300.0);
        (void)options.textChoices(name);
    }
    attempt([&] {
        const std::string block = encodeSettings(options.save());
        if (const auto decoded = decodeSettings(block)) options.restore(*decoded);
    });
    // Fields read one statement each: the order of a call's arguments is the compiler's.
    const std::string_view numberName = fuzz::kOptionNames[in.u8() % 16];
    const double number = static_cast<double>(in.i32()) / 65536.0;
    attempt([&] { options.setNumber(numberName, number); });
    const std::string_view textName = fuzz::kOptionNames[in.u8() % 16];
    const std::string text = in.text();
    attempt([&] { options.setText(textName, text); });
    const std::string_view flagName = fuzz::kOptionNames[in.u8() % 16];
    const bool flag = in.u8() & 1;
    attempt([&] { options.setFlag(flagName, flag); });
}

void mapDevice(DeviceMapping& device, FuzzBytes& in) {
    attempt([&] {
        for (TW_UINT16 type : device.pixelTypes()) (void)device.bitDepths(type);
        (void)device.pixelType();
        (void)device.bitDepth();
        (void)device.sourceKind();
        (void)device.hasGeometry();
        (void)device.maxFrame();
        (void)device.currentFrame();
    });
    attempt([&] { device.setPixelType(in.u8() % 4); });
    attempt([&] { device.setBitDepth(in.u8()); });
    attempt([&] { device.setSource(static_cast<SourceKind>(in.u8() % 3)); });
}

constexpr TW_UINT16 kCapabilities[] = {
    CAP_XFERCOUNT, ICAP_XFERMECH, ICAP_PIXELTYPE, ICAP_BITDEPTH, ICAP_XRESOLUTION, ICAP_YRESOLUTION,
    ICAP_UNITS, ICAP_PIXELFLAVOR, ICAP_SUPPORTEDSIZES, CAP_FEEDERENABLED, CAP_DUPLEXENABLED, CAP_DUPLEX,
    CAP_AUTOFEED, ICAP_BRIGHTNESS, ICAP_CONTRAST, ICAP_THRESHOLD, ICAP_PHYSICALWIDTH, ICAP_PHYSICALHEIGHT,
    CAP_SUPPORTEDCAPS, ICAP_XSCALING, ICAP_ORIENTATION, CAP_FEEDERLOADED};

void describeCapabilities(Capabilities& capabilities, FuzzBytes& in) {
    for (TW_UINT16 cap : kCapabilities) {
        attempt([&] {
            (void)capabilities.querySupport(cap);
            if (const auto value = capabilities.describe(cap)) {
                TW_UINT16 conType = 0;
                pagimo::platform::GlobalMemory block(makeFullContainer(*value, conType));
            }
        });
    }
    attempt([&] {
        const TW_UINT16 cap = kCapabilities[in.u8() % std::size(kCapabilities)];
        const auto itemType = static_cast<TW_UINT16>(in.u8() % 13);
        capabilities.set(cap, RequestedValue{itemType, in.u32()});
    });
    attempt([&] { (void)capabilities.xResolution(); (void)capabilities.yResolution(); });
    attempt([&] { capabilities.applyBeforeScan(); });
    attempt([&] { capabilities.restoreAfterScan(); });
}

// A page as the application takes it: strips into a buffer of its choosing, or one bitmap.
void transferPage(DeviceHandle handle, FuzzBytes& in) {
    PageReader reader(handle, [](int) {});
    if (reader.start() != SANE_STATUS_GOOD) return;
    const TW_UINT16 flavor = in.u8() & 1;
    if (in.u8() & 1) {
        TW_HANDLE dib = nullptr;
        fillNative(reader, flavor, 300.0, 300.0, dib);
        pagimo::platform::GlobalMemory block(dib);
    } else {
        std::vector<std::uint8_t> buffer(std::size_t(in.u16()) * 16 + 1);
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
        for (int strip = 0; strip < 64; ++strip) {
            if (fillMemoryStrip(reader, flavor, xfer).rc != TWRC_SUCCESS) break;
        }
    }
    skipRestOfPage(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    fuzz::FuzzDevice device(in);
    std::size_t choiceBytes = 32;
    const std::uint8_t* choiceData = in.take(choiceBytes);
    FuzzBytes choices(choiceData, choiceBytes);
    const DeviceHandle handle(device, 1);
    OptionSet options(handle);
    readOptions(options, choices);
    // A device whose values break its descriptors may fail the source's opening.
    attempt([&] {
        Capabilities capabilities(options);
        mapDevice(capabilities.device(), choices);
        describeCapabilities(capabilities, choices);
    });
    transferPage(handle, choices);
    return 0;
}
