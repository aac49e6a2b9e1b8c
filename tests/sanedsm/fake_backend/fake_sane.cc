// A SANE library of one device for the driver host's tests, loaded by the host through
// PAGIMO_SANE_LIBRARY: "fake:0", a feeder of five small grey pages whose pixels tell the page,
// row and column (fakePixel), and faults on command. PAGIMO_FAKE_SANE_FAULT holds one fault:
// "hang-CALL" or "crash-CALL", CALL being init, open, start, read or exit; start and read take
// ":N", the page (counted from 1) whose start, or whose read once half the page is out, fails.
// A hang sleeps for ever; a crash aborts.

#include <sane/sane.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_pixel.h"

namespace {

// Counted per open device, so the sixth sane_start on one handle answers SANE_STATUS_NO_DOCS.
constexpr int kFeederPages = 5;
// Caps a read at four lines: the default 196-byte lines give 784 bytes a read, 49 reads a page.
constexpr int kRowsPerRead = 4;
constexpr double kMillimetresPerInch = 25.4;

// Option numbers in the order of kDescriptors and FakeDevice's arrays; kCount is option 0 and
// kOptions the count, 8.
enum Option { kCount, kMode, kResolution, kSource, kTopLeftX, kTopLeftY, kBottomRightX, kBottomRightY, kOptions };

const SANE_String_Const kModes[] = {"Gray", nullptr};
const SANE_String_Const kSources[] = {"Automatic Document Feeder", nullptr};
const SANE_Range kResolutions{25, 300, 1};
const SANE_Range kWidths{0, SANE_FIX(215.9), 0};
const SANE_Range kHeights{0, SANE_FIX(297.0), 0};
constexpr SANE_Int kSettable = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;

// Name, title and description share one text; the constraint goes into the union member matching
// kind, and other kinds leave the union zeroed.
SANE_Option_Descriptor describe(const char* name, SANE_Value_Type type, SANE_Unit unit, SANE_Int size,
                                const void* constraint, SANE_Constraint_Type kind) {
    SANE_Option_Descriptor d{};
    d.name = d.title = d.desc = name;
    d.type = type;
    d.unit = unit;
    d.size = size;
    d.cap = kSettable;
    d.constraint_type = kind;
    if (kind == SANE_CONSTRAINT_RANGE)
        d.constraint.range = static_cast<const SANE_Range*>(constraint);
    else if (kind == SANE_CONSTRAINT_STRING_LIST)
        d.constraint.string_list = static_cast<const SANE_String_Const*>(constraint);
    return d;
}

// Option 0, the count, has no name and is read-only.
const SANE_Option_Descriptor kDescriptors[kOptions] = {
    {"", "", "", SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word), SANE_CAP_SOFT_DETECT,
     SANE_CONSTRAINT_NONE, {nullptr}},
    describe("mode", SANE_TYPE_STRING, SANE_UNIT_NONE, 32, kModes, SANE_CONSTRAINT_STRING_LIST),
    describe("resolution", SANE_TYPE_INT, SANE_UNIT_DPI, sizeof(SANE_Word), &kResolutions, SANE_CONSTRAINT_RANGE),
    describe("source", SANE_TYPE_STRING, SANE_UNIT_NONE, 32, kSources, SANE_CONSTRAINT_STRING_LIST),
    describe("tl-x", SANE_TYPE_FIXED, SANE_UNIT_MM, sizeof(SANE_Word), &kWidths, SANE_CONSTRAINT_RANGE),
    describe("tl-y", SANE_TYPE_FIXED, SANE_UNIT_MM, sizeof(SANE_Word), &kHeights, SANE_CONSTRAINT_RANGE),
    describe("br-x", SANE_TYPE_FIXED, SANE_UNIT_MM, sizeof(SANE_Word), &kWidths, SANE_CONSTRAINT_RANGE),
    describe("br-y", SANE_TYPE_FIXED, SANE_UNIT_MM, sizeof(SANE_Word), &kHeights, SANE_CONSTRAINT_RANGE),
};

struct FakeDevice {
    // Defaults give a 100 mm square at 50 dpi: 100 / 25.4 * 50 = 196.85, cut to 196 pixels each
    // way.
    SANE_Word numbers[kOptions] = {kOptions, 0, 50, 0, 0, 0, SANE_FIX(100.0), SANE_FIX(100.0)};
    std::string texts[kOptions] = {"", "Gray", "", "Automatic Document Feeder"};
    int starts = 0;
    // Set by sane_start and cleared only by sane_cancel, not at the end of a page; while set,
    // option sets are refused.
    bool scanning = false;
    int page = 0;
    std::size_t sent = 0;
};

// One device at most: a second sane_open answers SANE_STATUS_DEVICE_BUSY, and handles are compared
// with this pointer.
FakeDevice* g_device = nullptr;

const SANE_Device kDevice{"fake:0", "Pagimo", "fault-tester", "virtual device"};
const SANE_Device* kDeviceList[] = {&kDevice, nullptr};

// Acts on the fault named for `call` (at page `page`, when the fault names one).
void fault(const char* call, int page = 0) {
    const char* plan = std::getenv("PAGIMO_FAKE_SANE_FAULT");
    if (!plan)
        return;
    const std::string text = plan;
    // For "crash-read:3" the dash is at 5 and the colon at 10, so the name is the 4 characters
    // from 6, "read", and the page is 3.
    const std::size_t dash = text.find('-');
    const std::size_t colon = text.find(':');
    if (dash == std::string::npos || text.substr(dash + 1, colon == std::string::npos ? colon : colon - dash - 1) != call)
        return;
    // A fault without a page fires on every call of its kind.
    if (colon != std::string::npos && std::atoi(text.c_str() + colon + 1) != page)
        return;
    if (text.compare(0, dash, "crash") == 0)
        std::abort();
    if (text.compare(0, dash, "hang") == 0)
        for (;;)
            ::pause();
}

// Millimetres between two area options, in pixels at the current resolution; at least 1, so an
// empty or reversed area still gives one pixel.
int pixels(const FakeDevice& d, int from, int to) {
    const double inches = SANE_UNFIX(d.numbers[to] - d.numbers[from]) / kMillimetresPerInch;
    return std::max(1, static_cast<int>(inches * d.numbers[kResolution]));
}

// Recomputed from the current options on each call, so reads follow the area and resolution set
// before the start.
SANE_Parameters parametersOf(const FakeDevice& d) {
    SANE_Parameters p{};
    p.format = SANE_FRAME_GRAY;
    p.last_frame = SANE_TRUE;
    p.pixels_per_line = pixels(d, kTopLeftX, kBottomRightX);
    p.bytes_per_line = p.pixels_per_line;
    p.lines = pixels(d, kTopLeftY, kBottomRightY);
    p.depth = 8;
    return p;
}

}  // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback) {
    fault("init");
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

FAKE_EXPORT void sane_exit() {
    fault("exit");
    delete g_device;
    g_device = nullptr;
}

FAKE_EXPORT SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool) {
    *list = kDeviceList;
    return SANE_STATUS_GOOD;
}

// The fault comes before the busy check; an empty or null name opens fake:0.
FAKE_EXPORT SANE_Status sane_open(SANE_String_Const name, SANE_Handle* handle) {
    fault("open");
    if (g_device)
        return SANE_STATUS_DEVICE_BUSY;
    if (name && *name && std::strcmp(name, kDevice.name) != 0)
        return SANE_STATUS_INVAL;
    g_device = new FakeDevice;
    *handle = g_device;
    return SANE_STATUS_GOOD;
}

FAKE_EXPORT void sane_close(SANE_Handle) {
    delete g_device;
    g_device = nullptr;
}

FAKE_EXPORT const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle, SANE_Int option) {
    return option >= 0 && option < kOptions ? &kDescriptors[option] : nullptr;
}

FAKE_EXPORT SANE_Status sane_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                            SANE_Int* info) {
    auto* d = static_cast<FakeDevice*>(handle);
    // Cleared first, so no flags are ever reported, not even for a clamped number.
    if (info)
        *info = 0;
    if (d != g_device || option < 0 || option >= kOptions || !value)
        return SANE_STATUS_INVAL;
    const SANE_Option_Descriptor& descriptor = kDescriptors[option];
    const bool text = descriptor.type == SANE_TYPE_STRING;
    if (action == SANE_ACTION_GET_VALUE) {
        if (text)
            std::strncpy(static_cast<char*>(value), d->texts[option].c_str(), static_cast<std::size_t>(descriptor.size));
        else
            std::memcpy(value, &d->numbers[option], sizeof(SANE_Word));
        return SANE_STATUS_GOOD;
    }
    if (action != SANE_ACTION_SET_VALUE || option == kCount || d->scanning)
        return SANE_STATUS_INVAL;
    if (text) {
        const std::string wanted(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), 32));
        for (const SANE_String_Const* choice = descriptor.constraint.string_list; *choice; ++choice)
            if (wanted == *choice)
                d->texts[option] = wanted;
        // A text is stored only when it is a choice, so a refused set keeps the old one: "Color"
        // leaves "Gray" and answers SANE_STATUS_INVAL.
        return d->texts[option] == wanted ? SANE_STATUS_GOOD : SANE_STATUS_INVAL;
    }
    const SANE_Range& range = *descriptor.constraint.range;
    // Numbers are clamped and the step ignored: a resolution of 600 becomes 300 with
    // SANE_STATUS_GOOD.
    d->numbers[option] = std::clamp(*static_cast<const SANE_Word*>(value), range.min, range.max);
    return SANE_STATUS_GOOD;
}

FAKE_EXPORT SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* parameters) {
    if (handle != g_device || !parameters)
        return SANE_STATUS_INVAL;
    *parameters = parametersOf(*g_device);
    return SANE_STATUS_GOOD;
}

// The feeder check comes before the fault, so a start fault for page 6 never fires; a start during
// a scan moves on to the next page.
FAKE_EXPORT SANE_Status sane_start(SANE_Handle handle) {
    if (handle != g_device)
        return SANE_STATUS_INVAL;
    FakeDevice& d = *g_device;
    if (d.starts >= kFeederPages)
        return SANE_STATUS_NO_DOCS;
    d.page = ++d.starts;
    fault("start", d.page);
    d.scanning = true;
    d.sent = 0;
    return SANE_STATUS_GOOD;
}

// The length is zeroed before any check, so a refused read reports no bytes.
FAKE_EXPORT SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
    *length = 0;
    if (handle != g_device || !g_device->scanning)
        return SANE_STATUS_INVAL;
    FakeDevice& d = *g_device;
    const SANE_Parameters p = parametersOf(d);
    const std::size_t total = static_cast<std::size_t>(p.lines) * static_cast<std::size_t>(p.bytes_per_line);
    // Fires on the first read of the page with at least half of it out and on every later one, EOF
    // included: for 38416 bytes that is the 26th read, as 2 × 19600 ≥ 38416.
    if (d.sent * 2 >= total)
        fault("read", d.page);
    // scanning stays set, so later reads keep answering EOF until a cancel or the next start.
    if (d.sent == total)
        return SANE_STATUS_EOF;
    const std::size_t count = std::min({static_cast<std::size_t>(std::max(maxLength, 0)), total - d.sent,
                                        static_cast<std::size_t>(kRowsPerRead * p.bytes_per_line)});
    for (std::size_t i = 0; i < count; ++i) {
        // Byte 200 of 196-byte lines is row 1, column 4, so chunks of any size line up with the
        // image.
        const std::size_t at = d.sent + i;
        data[i] = pagimo::sanedsm::testing::fakePixel(d.page, static_cast<int>(at / p.bytes_per_line),
                                                      static_cast<int>(at % p.bytes_per_line));
    }
    d.sent += count;
    *length = static_cast<SANE_Int>(count);
    return SANE_STATUS_GOOD;
}

// page and starts stay, so the next start takes the next sheet; reads now answer
// SANE_STATUS_INVAL.
FAKE_EXPORT void sane_cancel(SANE_Handle handle) {
    if (handle == g_device && g_device)
        g_device->scanning = false;
}
