#pragma once
// The source manager: the list of sources (one per SANE device), the sources opened from it,
// and every DSM_Entry call routed to the manager or to the source it names.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_record.h"
#include "sanedsm/sane_session.h"
#include "sanedsm/source.h"
#include "twain/twain_types.h"

namespace pagimo::sanedsm {

struct SourceEntry {
    std::string deviceName;
    twain::TW_IDENTITY identity;
};

// Identities for the devices: product names unique and at most 33 characters (a repeated model
// gets " #2", " #3"...), manufacturer and family from the device, Ids from 1 in list order.
std::vector<SourceEntry> makeSourceEntries(const std::vector<DeviceInfo>& devices);

// Whether a source speaks French to an application that gave `language` (TW_VERSION.Language);
// for TWLG_USERLOCALE the user's locale (LC_ALL, LC_MESSAGES, LANG) decides.
bool speaksFrench(twain::TW_UINT16 language);

class SourceManager {
public:
    // `dialogs` opens a source's own dialog when the application asks for it (none: never).
    explicit SourceManager(DialogFactory dialogs = {});
    ~SourceManager();

    twain::TW_UINT16 entry(twain::pTW_IDENTITY origin, twain::pTW_IDENTITY dest, twain::TW_UINT32 dg,
                           twain::TW_UINT16 dat, twain::TW_UINT16 msg, void* data);

private:
    Outcome managerCall(twain::pTW_IDENTITY origin, twain::TW_UINT16 dat, twain::TW_UINT16 msg, void* data);
    Outcome parent(twain::pTW_IDENTITY origin, twain::TW_UINT16 msg, void* data);
    Outcome identity(twain::TW_UINT16 msg, twain::TW_IDENTITY& identity);
    Outcome openSource(twain::TW_IDENTITY& identity);
    Outcome closeSource(const twain::TW_IDENTITY& identity);
    const SourceEntry* findEntry(const twain::TW_IDENTITY& wanted) const;

    std::unique_ptr<SaneSession> m_session;
    // The entries of the session, from the list its SANE library gave last.
    struct DeviceList {
        std::vector<SourceEntry> entries;
        std::chrono::steady_clock::time_point listedAt;
    };
    std::map<std::string, DeviceList> m_lists;  // by SANE library
    std::vector<SourceEntry> m_entries;
    std::size_t m_next = 0;
    std::map<twain::TW_UINT32, std::unique_ptr<Source>> m_sources;
    PagimoWindow* m_window = nullptr;
    DialogFactory m_dialogs;
    bool m_french = false;
    bool m_open = false;
    twain::TW_UINT32 m_nextApplicationId = 1;
    twain::TW_UINT16 m_condition = twain::TWCC_SUCCESS;
};

}  // namespace pagimo::sanedsm
