/*
 * Drives the TWAIN source manager library under test from a test process. loadEntry loads the
 * shared library once and finds its entry point, and DsmClient wraps that entry with an
 * application identity and a window as parent. The constructor opens the manager; a source must
 * then be opened by product name before any capability, custom data, enable or transfer call. The
 * destructor disables and closes an open source before closing the manager. Container reads
 * numbers out of the raw bytes of a capability container, and transferMemoryPage joins one page's
 * memory-transfer strips. Custom source data recorded when a product is first opened is written
 * back at later openings.
 */
#include "dsm_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/global_memory.h"
#include "platform/hex.h"
#include "platform/message_queue.h"
#include "platform/shared_library.h"
#include "sanedsm/sane_test_env.h"

namespace pagimo::sanedsm::testing {

using namespace twain;

namespace {

// The settings each source had when first opened, by product name.
std::map<std::string, std::vector<std::uint8_t>>& baselines() {
    // Shared by every DsmClient in the process, so a product's baseline is the data from its first
    // opening in the whole run.
    static std::map<std::string, std::vector<std::uint8_t>> saved;
    return saved;
}

// Each byte becomes two lowercase hex digits, e.g. "A\t" becomes "4109".
std::string hex(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += platform::toHex(c, 2, platform::HexCase::Lower);
    return out;
}

// Copies size bytes, at most 4, into a zeroed word. When the slot runs past the end of the bytes
// it returns 0 rather than reading out of range.
std::uint32_t slotAt(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
    std::uint32_t v = 0;
    if (offset + size <= bytes.size())
        std::memcpy(&v, bytes.data() + offset, size);
    return v;
}

// Signed types are cast from the low bits, so a slot of 0xFFFF with TWTY_INT16 reads as -1. FIX32
// goes through the fixed-point conversion, and other types are read as unsigned.
double asNumber(TW_UINT16 type, std::uint32_t slot) {
    switch (type) {
        case TWTY_INT16:
            return static_cast<std::int16_t>(slot);
        case TWTY_INT32:
            return static_cast<std::int32_t>(slot);
        case TWTY_FIX32:
            return fix32ToDouble(slotToFix32(slot));
        default:
            return slot;
    }
}

}  // namespace

std::string libraryPath() {
    const char* dir = std::getenv("PAGIMO_BINARY_DIR");
    return std::string(dir ? dir : PAGIMO_TEST_BINARY_DIR) + "/libpagimo_sanedsm.so";
}

DSMENTRYPROC loadEntry() {
    useProjectSaneConfig();
    // Static: the library is opened once per process and stays loaded. A failed open makes every
    // later call return nullptr.
    static std::unique_ptr<platform::SharedLibrary> library = platform::SharedLibrary::open(libraryPath());
    return library ? library->function<DSMENTRYPROC>(kDsmEntryName) : nullptr;
}

TW_UINT16 Container::itemType() const { return static_cast<TW_UINT16>(slotAt(bytes, 0, 2)); }

// Offsets follow TWAIN's packed container layouts: a one-value item sits after the 2-byte item
// type; a range's current value sits at 18; an enumeration's list starts at 14, with the current
// index at 6. For example, a UINT16 enumeration with current index 3 is read at 14 + 2×3 = 20.
// Other container types give 0.
double Container::current() const {
    const TW_UINT16 type = itemType();
    if (conType == TWON_ONEVALUE)
        return asNumber(type, slotAt(bytes, 2, 4));
    if (conType == TWON_RANGE)
        return asNumber(type, slotAt(bytes, 18, 4));
    if (conType == TWON_ENUMERATION) {
        const std::size_t size = itemTypeSize(type);
        return asNumber(type, slotAt(bytes, 14 + size * slotAt(bytes, 6, 4), size));
    }
    return 0;
}

std::vector<double> Container::items() const {
    std::vector<double> values;
    const TW_UINT16 type = itemType();
    const std::size_t size = itemTypeSize(type);
    // The item list starts at 14 in an enumeration and at 6 in an array; both store the count at
    // offset 2.
    const std::size_t first = conType == TWON_ENUMERATION ? 14 : 6;
    if (conType != TWON_ENUMERATION && conType != TWON_ARRAY)
        return values;
    const std::uint32_t count = slotAt(bytes, 2, 4);
    // The count stored in the container is trusted only as far as whole items fit in the bytes, so
    // a truncated block yields fewer values.
    for (std::uint32_t i = 0; i < count && first + (i + 1) * size <= bytes.size(); ++i)
        values.push_back(asNumber(type, slotAt(bytes, first + i * size, size)));
    return values;
}

// Fills the application identity, then opens the manager with the window as parent. With a null
// entry the && skips the call, and the constructor records the manager as not open.
DsmClient::DsmClient(DSMENTRYPROC entry) : m_entry(entry), m_window(std::make_unique<platform::Window>("Test window")) {
    EXPECT_NE(m_entry, nullptr) << "no DSM_Entry in " << libraryPath();
    m_app.Version.MajorNum = 1;
    m_app.ProtocolMajor = 1;
    m_app.ProtocolMinor = 9;
    m_app.SupportedGroups = DG_CONTROL | DG_IMAGE;
    const char name[] = "sanedsm tests";
    std::memcpy(m_app.ProductName, name, sizeof name);
    TW_HANDLE parent = m_window->handle();
    m_managerOpen = m_entry && manager(DAT_PARENT, MSG_OPENDSM, &parent) == TWRC_SUCCESS;
    EXPECT_TRUE(m_managerOpen);
}

DsmClient::~DsmClient() {
    // TWAIN requires the source to be disabled and closed before the manager can close, so the
    // order here matters.
    if (m_sourceOpen) {
        disable();
        closeSource();
    }
    if (m_managerOpen) {
        TW_HANDLE parent = m_window->handle();
        manager(DAT_PARENT, MSG_CLOSEDSM, &parent);
    }
}

TW_UINT16 DsmClient::manager(TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return m_entry(&m_app, nullptr, DG_CONTROL, dat, msg, data);
}

TW_UINT16 DsmClient::source(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return m_entry(&m_app, &m_source, dg, dat, msg, data);
}

TW_UINT16 DsmClient::managerCondition() {
    TW_STATUS status{};
    // 0xffff is returned when the status request itself fails, so a failed query can be told apart
    // from a reported condition.
    return manager(DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS ? status.ConditionCode : 0xffff;
}

TW_UINT16 DsmClient::sourceCondition() {
    TW_STATUS status{};
    return source(DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS ? status.ConditionCode : 0xffff;
}

std::vector<TW_IDENTITY> DsmClient::listSources() {
    std::vector<TW_IDENTITY> found;
    TW_IDENTITY identity{};
    TW_UINT16 rc = manager(DAT_IDENTITY, MSG_GETFIRST, &identity);
    // The limit of 100 stops a manager that never reports the end of the list. Hitting it fails
    // the check below, because rc is then not TWRC_ENDOFLIST.
    while (rc == TWRC_SUCCESS && found.size() < 100) {
        found.push_back(identity);
        // Cleared before each call, so an identity never carries fields over from the previous
        // source.
        identity = TW_IDENTITY{};
        rc = manager(DAT_IDENTITY, MSG_GETNEXT, &identity);
    }
    EXPECT_EQ(rc, TWRC_ENDOFLIST);
    return found;
}

bool DsmClient::openSource(const std::string& productName, bool restoreSettings) {
    m_source = TW_IDENTITY{};
    // The identity was just zeroed and at most size - 1 bytes are copied, so the name stays
    // terminated even when it is truncated.
    std::strncpy(m_source.ProductName, productName.c_str(), sizeof m_source.ProductName - 1);
    m_sourceOpen = manager(DAT_IDENTITY, MSG_OPENDS, &m_source) == TWRC_SUCCESS;
    if (!m_sourceOpen || !restoreSettings)
        return m_sourceOpen;
    auto& saved = baselines();
    // On a product's first opening its current custom data becomes the baseline; on every later
    // opening that baseline is written back to the source.
    if (!saved.count(productName)) {
        TW_CUSTOMDSDATA data{};
        EXPECT_EQ(source(DG_CONTROL, DAT_CUSTOMDSDATA, MSG_GET, &data), TWRC_SUCCESS);
        platform::GlobalMemory block(data.hData);
        platform::GlobalLock lock(block.get());
        const auto* bytes = static_cast<const std::uint8_t*>(lock.data());
        saved[productName].assign(bytes, bytes + data.InfoLength);
        return true;
    }
    const std::vector<std::uint8_t>& bytes = saved[productName];
    platform::GlobalMemory block = platform::GlobalMemory::allocate(bytes.size());
    {
        platform::GlobalLock lock(block.get());
        std::memcpy(lock.data(), bytes.data(), bytes.size());
    }
    TW_CUSTOMDSDATA data{static_cast<TW_UINT32>(bytes.size()), block.get()};
    EXPECT_EQ(source(DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, &data), TWRC_SUCCESS);
    return true;
}

void DsmClient::closeSource() {
    if (m_sourceOpen) {
        EXPECT_EQ(manager(DAT_IDENTITY, MSG_CLOSEDS, &m_source), TWRC_SUCCESS);
    }
    // Cleared even when the close fails, so the destructor does not try to close the source a
    // second time.
    m_sourceOpen = false;
}

std::optional<Container> DsmClient::capability(TW_UINT16 cap, TW_UINT16 msg) {
    // TWON_DONTCARE16 lets the source choose the container type, which is then read back from
    // ConType.
    TW_CAPABILITY request{cap, TWON_DONTCARE16, nullptr};
    if (source(DG_CONTROL, DAT_CAPABILITY, msg, &request) != TWRC_SUCCESS)
        return std::nullopt;
    platform::GlobalMemory block(request.hContainer);
    platform::GlobalLock lock(block.get());
    if (!lock)
        return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(lock.data());
    // The whole locked block is copied, so the Container stays valid after the global memory goes.
    return Container{request.ConType, std::vector<std::uint8_t>(bytes, bytes + lock.size())};
}

TW_UINT16 DsmClient::setOne(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 slot) {
    platform::GlobalMemory block = platform::GlobalMemory::allocate(sizeof(TW_ONEVALUE));
    {
        platform::GlobalLock lock(block.get());
        // The item type is followed by a 32-bit slot; smaller types sit in that slot as they were
        // passed in.
        const TW_ONEVALUE one{itemType, slot};
        std::memcpy(lock.data(), &one, sizeof one);
    }
    TW_CAPABILITY request{cap, TWON_ONEVALUE, block.get()};
    return source(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request);
}

TW_UINT16 DsmClient::setFix32(TW_UINT16 cap, double value) {
    return setOne(cap, TWTY_FIX32, fix32ToSlot(doubleToFix32(value)));
}

std::vector<std::uint8_t> deviceOptionsBlock(const std::vector<DeviceOption>& options) {
    std::string blob = "pagimo-sane-settings 1\n";
    for (const DeviceOption& o : options)
        blob += o.name + "\t" + o.type + "\t" + (o.type == 's' ? hex(o.value) : o.value) + "\n";
    return std::vector<std::uint8_t>(blob.begin(), blob.end());
}

TW_UINT16 DsmClient::setDeviceOptions(const std::vector<DeviceOption>& options) {
    const std::vector<std::uint8_t> blob = deviceOptionsBlock(options);
    platform::GlobalMemory block = platform::GlobalMemory::allocate(blob.size());
    {
        platform::GlobalLock lock(block.get());
        std::memcpy(lock.data(), blob.data(), blob.size());
    }
    TW_CUSTOMDSDATA data{static_cast<TW_UINT32>(blob.size()), block.get()};
    return source(DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, &data);
}

TW_UINT16 DsmClient::enable(bool showUi, TW_USERINTERFACE* answered) {
    // The fields are ShowUI, ModalUI (always off here) and the parent window handle.
    TW_USERINTERFACE ui{showUi ? kTwainTrue : kTwainFalse, kTwainFalse, m_window->handle()};
    const TW_UINT16 rc = source(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    // The structure is handed back as it stands after the call, so the caller can see any field
    // the source changed.
    if (answered)
        *answered = ui;
    return rc;
}

TW_UINT16 DsmClient::disable() {
    TW_USERINTERFACE ui{kTwainFalse, kTwainFalse, m_window->handle()};
    return source(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
}

TW_UINT16 DsmClient::nextNotification() {
    PagimoMessage message{};
    // Each queued window message is offered to the source in turn. The first one the source claims
    // as its own event ends the loop, and later messages stay queued.
    while (m_window->queue().peek(message, platform::PeekMode::Remove)) {
        TW_EVENT event{&message, MSG_NULL};
        if (source(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT)
            return event.TWMessage;
    }
    return MSG_NULL;
}

// Reads the image info, then requests strips into one buffer owned by the application until the
// source reports the transfer done or an error. An error returns the page at once, carrying that
// rc.
MemoryPage transferMemoryPage(DsmClient& client, std::uint32_t bufferSize, const std::function<void()>& betweenStrips) {
    MemoryPage page;
    EXPECT_EQ(client.source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &page.info), TWRC_SUCCESS);
    std::vector<std::uint8_t> buffer(bufferSize);
    // The bound of 100000 strips stops a source that never finishes the transfer.
    for (int strips = 0; strips < 100000; ++strips) {
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, bufferSize, buffer.data()};
        page.rc = client.source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        if (page.rc != TWRC_SUCCESS && page.rc != TWRC_XFERDONE)
            return page;
        // Packed fields: copied before gtest takes references to them.
        const std::uint32_t yOffset = xfer.YOffset, rows = xfer.Rows, written = xfer.BytesWritten;
        page.bytesPerRow = xfer.BytesPerRow;
        // Strips must follow each other without gaps. For example, after two strips of 10 rows
        // each, the next one must start at YOffset 20, and a 10-row strip at 50 bytes per row must
        // report 500 bytes written.
        EXPECT_EQ(yOffset, page.rowCount);
        EXPECT_EQ(written, rows * page.bytesPerRow);
        page.rowCount += rows;
        page.rows.insert(page.rows.end(), buffer.begin(), buffer.begin() + written);
        if (page.rc == TWRC_XFERDONE)
            break;
        // Called only between strips, never after the last one, so a test can act while the
        // transfer is still under way.
        if (betweenStrips)
            betweenStrips();
    }
    // The info is read again after the transfer, so a test can compare it with what was announced
    // before the first strip.
    EXPECT_EQ(client.source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &page.finalInfo), TWRC_SUCCESS);
    return page;
}

}  // namespace pagimo::sanedsm::testing
