#pragma once
// Talks to the source manager library the way an application does: loads it, opens it with a
// window, opens a source and makes its calls. The library stays loaded for the whole test
// program, as it does in the application, so SANE is initialised once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_record.h"
#include "twain/twain_types.h"

namespace pagimo::sanedsm::testing {

// The library under test: $PAGIMO_BINARY_DIR/libpagimo_sanedsm.so.
std::string libraryPath();
twain::DSMENTRYPROC loadEntry();

// A settings block for the source's custom data setting test-device options: each option as
// (name, type letter b/i/s, value).
struct DeviceOption {
    std::string name;
    char type;
    std::string value;
};
std::vector<std::uint8_t> deviceOptionsBlock(const std::vector<DeviceOption>& options);

struct Container {
    twain::TW_UINT16 conType = 0;
    std::vector<std::uint8_t> bytes;
    twain::TW_UINT16 itemType() const;
    // One-value item, enumeration current item or range current, as a signed number.
    double current() const;
    // Enumeration or array items.
    std::vector<double> items() const;
};

class DsmClient {
public:
    // The built library's entry, or another one (a manager made in the test program).
    explicit DsmClient(twain::DSMENTRYPROC entry = loadEntry());
    ~DsmClient();

    twain::TW_UINT16 manager(twain::TW_UINT16 dat, twain::TW_UINT16 msg, void* data);
    twain::TW_UINT16 source(twain::TW_UINT32 dg, twain::TW_UINT16 dat, twain::TW_UINT16 msg, void* data);
    twain::TW_UINT16 managerCondition();
    twain::TW_UINT16 sourceCondition();

    std::vector<twain::TW_IDENTITY> listSources();
    // Opens the source of that product name and restores the settings it had when the test
    // program first opened it, so tests do not see each other's choices.
    bool openSource(const std::string& productName = "frontend-tester", bool restoreSettings = true);
    void closeSource();

    std::optional<Container> capability(twain::TW_UINT16 cap, twain::TW_UINT16 msg = twain::MSG_GET);
    twain::TW_UINT16 setOne(twain::TW_UINT16 cap, twain::TW_UINT16 itemType, twain::TW_UINT32 slot);
    twain::TW_UINT16 setFix32(twain::TW_UINT16 cap, double value);
    // Sets SANE options of the test device through the source's custom data.
    twain::TW_UINT16 setDeviceOptions(const std::vector<DeviceOption>& options);

    // `ui` gets the record as the source left it.
    twain::TW_UINT16 enable(bool showUi = false, twain::TW_USERINTERFACE* ui = nullptr);
    twain::TW_UINT16 disable();
    // The next source notification waiting in the window's queue, through MSG_PROCESSEVENT;
    // MSG_NULL when none is waiting.
    twain::TW_UINT16 nextNotification();

    const twain::TW_IDENTITY& sourceIdentity() const { return m_source; }

private:
    twain::DSMENTRYPROC m_entry;
    std::unique_ptr<platform::Window> m_window;
    twain::TW_IDENTITY m_app{};
    twain::TW_IDENTITY m_source{};
    bool m_managerOpen = false;
    bool m_sourceOpen = false;
};

// A page transferred through memory transfers.
struct MemoryPage {
    twain::TW_IMAGEINFO info{};
    twain::TW_IMAGEINFO finalInfo{};
    std::vector<std::uint8_t> rows;  // BytesPerRow each
    std::uint32_t bytesPerRow = 0;
    std::uint32_t rowCount = 0;
    twain::TW_UINT16 rc = 0;  // the transfer's last answer
};
// `betweenStrips`, when given, runs after every strip but the last.
MemoryPage transferMemoryPage(DsmClient& client, std::uint32_t bufferSize = 1 << 16,
                              const std::function<void()>& betweenStrips = {});

}  // namespace pagimo::sanedsm::testing
