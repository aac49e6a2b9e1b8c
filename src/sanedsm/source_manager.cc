/*
 * Implements the TWAIN source manager on top of SANE. entry routes each call: triplets with a
 * destination go to the open Source holding that Id, and triplets without one handle the manager's
 * own DAT_PARENT and DAT_IDENTITY. Opening the manager builds the list of SourceEntry identities
 * from SANE's devices, cached per library for kDeviceListLifetime. MSG_OPENDS then creates a
 * Source on the shared SaneSession, starting the session if none runs. The session ends at
 * MSG_CLOSEDSM, which is refused while any source is still open.
 */
#include "sanedsm/source_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pagimo::sanedsm {

using namespace twain;

namespace {

constexpr std::size_t kNameLimit = kStr32Size - 1;  // 33 characters and the terminating zero
constexpr TW_UINT16 kProtocolMajor = 1;
constexpr TW_UINT16 kProtocolMinor = 9;
// Probing every backend takes most of a second (network backends wait for answers) and one scan
// opens the manager four times, so a fresh list is kept for a while, across SANE sessions: a
// device is opened by its name, which loads just its backend.
constexpr std::chrono::seconds kDeviceListLifetime{30};

void copyText(char (&field)[kStr32Size], const std::string& text) {
    std::memset(field, 0, sizeof field);
    // The field is zeroed first, so the copy, cut to kNameLimit bytes, is always followed by a
    // terminating zero.
    std::memcpy(field, text.data(), std::min(text.size(), kNameLimit));
}


}  // namespace

// Builds one identity per device with a product name unique in the list. If two devices both
// report "Model X", the second becomes "Model X #2" and a third "Model X #3". The base is cut
// short enough that the suffix still fits in the field.
std::vector<SourceEntry> makeSourceEntries(const std::vector<DeviceInfo>& devices) {
    std::vector<SourceEntry> entries;
    auto taken = [&entries](const std::string& name) {
        return std::any_of(entries.begin(), entries.end(),
                           [&name](const SourceEntry& e) { return fieldText(e.identity.ProductName) == name; });
    };
    for (const DeviceInfo& device : devices) {
        const std::string base = device.model.empty() ? device.name : device.model;
        std::string name = base.substr(0, kNameLimit);
        for (int n = 2; taken(name); ++n) {
            const std::string suffix = " #" + std::to_string(n);
            name = base.substr(0, kNameLimit - suffix.size()) + suffix;
        }
        SourceEntry entry{device.name, TW_IDENTITY{}};
        TW_IDENTITY& id = entry.identity;
        // Ids run from 1 in list order, so 0 never names a source. findEntry treats Id 0 as no Id.
        id.Id = static_cast<TW_UINT32>(entries.size() + 1);
        id.Version.MajorNum = 1;
        id.Version.Language = static_cast<TW_UINT16>(TWLG_USERLOCALE);
        id.Version.Country = TWCY_USA;
        // Version.Info keeps the SANE device name, cut to the field like the other texts.
        copyText(id.Version.Info, device.name);
        id.ProtocolMajor = kProtocolMajor;
        id.ProtocolMinor = kProtocolMinor;
        id.SupportedGroups = DG_CONTROL | DG_IMAGE;
        copyText(id.Manufacturer, device.vendor);
        copyText(id.ProductFamily, device.model);
        copyText(id.ProductName, name);
        entries.push_back(entry);
    }
    return entries;
}

bool speaksFrench(TW_UINT16 language) {
    constexpr TW_UINT16 kFrenchCanadian = 3;
    if (language == static_cast<TW_UINT16>(TWLG_FRENCH) || language == kFrenchCanadian)
        return true;
    if (language != static_cast<TW_UINT16>(TWLG_USERLOCALE))
        return false;
    // The first variable set to a non-empty value decides alone. LC_ALL=C with LANG=fr_FR gives
    // false; LANG=fr_CA.UTF-8 alone gives true.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::strncmp(value, "fr", 2) == 0;
    }
    return false;
}

SourceManager::SourceManager(DialogFactory dialogs) : m_dialogs(std::move(dialogs)) {}

SourceManager::~SourceManager() {
    // Sources close their devices before SANE goes.
    m_sources.clear();
    m_session.reset();
}

TW_UINT16 SourceManager::entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                               void* data) {
    // Without an origin, nothing is answered, not even a condition for DAT_STATUS.
    if (!origin)
        return TWRC_FAILURE;
    if (dest) {
        if (!m_open) {
            m_condition = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
        const TW_UINT32 id = dest->Id;  // a packed field: copied, not referenced
        const auto source = m_sources.find(id);
        if (source == m_sources.end()) {
            m_condition = TWCC_BADDEST;
            return TWRC_FAILURE;
        }
        // A source keeps its own condition code. The manager's m_condition reflects only calls
        // made to the manager.
        return source->second->call(dg, dat, msg, data);
    }
    if (dg == DG_CONTROL && dat == DAT_STATUS)
        return answerStatus(data, m_condition);
    // SANE failing to start or to list its devices lands here as a failure.
    const Outcome outcome =
        guarded([&] { return dg == DG_CONTROL ? managerCall(origin, dat, msg, data) : failure(TWCC_BADPROTOCOL); });
    m_condition = outcome.cc;
    return outcome.rc;
}

Outcome SourceManager::managerCall(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    // DAT_PARENT is served whether the manager is open or not, since it is how the manager opens.
    // DAT_IDENTITY needs it open and a structure to fill.
    if (dat == DAT_PARENT)
        return parent(origin, msg, data);
    if (dat != DAT_IDENTITY)
        return failure(TWCC_BADPROTOCOL);
    if (!m_open)
        return failure(TWCC_SEQERROR);
    if (!data)
        return failure(TWCC_BADVALUE);
    return identity(msg, *static_cast<TW_IDENTITY*>(data));
}

Outcome SourceManager::parent(pTW_IDENTITY origin, TW_UINT16 msg, void* data) {
    if (msg == MSG_OPENDSM) {
        if (m_open)
            return failure(TWCC_SEQERROR);
        // SANE runs while the manager is open. Ending it at process exit instead would meet
        // backends (genesys) whose own exit-time objects are already gone.
        // The driver host starts here, or at the first source opened while the device list
        // is fresh, and ends at MSG_CLOSEDSM, so a driver that hung or crashed in one session
        // is gone by the next.
        const auto now = std::chrono::steady_clock::now();
        // Lists are kept per SANE library, so changing the library through the environment never
        // reuses another library's devices.
        DeviceList& list = m_lists[HostSettings::fromEnvironment().library];
        // An empty list is probed again at every opening. A list older than 30 seconds is
        // refreshed; only then does a session start here.
        if (list.entries.empty() || now - list.listedAt > kDeviceListLifetime) {
            m_session = std::make_unique<SaneSession>();
            list.entries = makeSourceEntries(m_session->devices());
            list.listedAt = now;
        }
        m_entries = list.entries;
        m_next = 0;
        // data points at a TW_HANDLE holding the application's window. Without it, sources have no
        // window to post to unless MSG_ENABLEDS gives one.
        m_window = data ? static_cast<PagimoWindow*>(*static_cast<TW_HANDLE*>(data)) : nullptr;
        const TW_UINT16 language = origin->Version.Language;  // a packed field: copied
        m_french = speaksFrench(language);
        // An application that arrives with Id 0 is given the next manager-assigned Id, written
        // back into its identity.
        if (origin->Id == 0)
            origin->Id = m_nextApplicationId++;
        m_open = true;
        return {};
    }
    if (msg == MSG_CLOSEDSM) {
        // Every open source must be closed first, because sources hold references to m_session.
        if (!m_open || !m_sources.empty())
            return failure(TWCC_SEQERROR);
        m_open = false;
        m_window = nullptr;
        m_session.reset();
        return {};
    }
    return failure(TWCC_BADPROTOCOL);
}

Outcome SourceManager::identity(TW_UINT16 msg, TW_IDENTITY& identity) {
    switch (msg) {
        // MSG_GETFIRST rewinds the cursor and then behaves as MSG_GETNEXT. Past the last entry,
        // TWRC_ENDOFLIST is answered with a success condition.
        case MSG_GETFIRST:
            m_next = 0;
            [[fallthrough]];
        case MSG_GETNEXT:
            if (m_next >= m_entries.size())
                return {TWRC_ENDOFLIST, TWCC_SUCCESS};
            identity = m_entries[m_next++].identity;
            return {};
        case MSG_GETDEFAULT:
            if (m_entries.empty())
                return failure(TWCC_NODS);
            identity = m_entries.front().identity;
            return {};
        case MSG_OPENDS:
            return openSource(identity);
        case MSG_CLOSEDS:
            return closeSource(identity);
        default:
            return failure(TWCC_BADPROTOCOL);
    }
}

// A product name, when given, is the only key, and the Id is then ignored. Only a nameless
// identity is matched by Id. Both empty means the default, the first entry.
const SourceEntry* SourceManager::findEntry(const TW_IDENTITY& wanted) const {
    const std::string name = fieldText(wanted.ProductName);
    if (name.empty() && wanted.Id == 0)
        return m_entries.empty() ? nullptr : &m_entries.front();  // the default source
    for (const SourceEntry& e : m_entries)
        if (!name.empty() && fieldText(e.identity.ProductName) == name)
            return &e;
    for (const SourceEntry& e : m_entries)
        if (name.empty() && e.identity.Id == wanted.Id)
            return &e;
    return nullptr;
}

Outcome SourceManager::openSource(TW_IDENTITY& identity) {
    const SourceEntry* entry = findEntry(identity);
    if (!entry)
        return failure(TWCC_NODS);
    const TW_UINT32 id = entry->identity.Id;
    // Each entry can back one open Source at a time. A second MSG_OPENDS for it answers
    // TWCC_MAXCONNECTIONS.
    if (m_sources.count(id))
        return failure(TWCC_MAXCONNECTIONS);
    try {
        // The session may be gone, because the cached list let MSG_OPENDSM skip starting it, so it
        // is started on first need.
        if (!m_session) m_session = std::make_unique<SaneSession>();
        m_sources[id] = std::make_unique<Source>(*m_session, entry->deviceName, entry->identity, m_window,
                                                 DialogChoice{m_dialogs, m_french});
    } catch (const SaneError& e) {
        if (e.status() == kStatusDriverHung || e.status() == kStatusDriverEnded)
            return outcomeOfStatus(e.status());
        // A busy device is reported as a connection limit. Any other SANE failure becomes
        // TWCC_BUMMER.
        return failure(e.status() == SANE_STATUS_DEVICE_BUSY ? TWCC_MAXCONNECTIONS : TWCC_BUMMER);
    }
    // The full identity, with its Id, is written back so later calls can address the source by
    // dest->Id.
    identity = entry->identity;
    return {};
}

Outcome SourceManager::closeSource(const TW_IDENTITY& identity) {
    const TW_UINT32 id = identity.Id;
    const auto source = m_sources.find(id);
    if (source == m_sources.end())
        return failure(TWCC_NODS);
    // Closing is allowed only in state 4, after the application has disabled the source. Erasing
    // the Source cancels and closes its device through the destructors.
    if (source->second->state() != 4)
        return failure(TWCC_SEQERROR);
    m_sources.erase(source);
    return {};
}

}  // namespace pagimo::sanedsm
