/*
 * Implements TTwainParams' source list and capability cache. The list is read through a short
 * TwainOperation that opens the manager and walks the identities with MSG_GETFIRST and
 * MSG_GETNEXT, and it is kept until ResetParameters clears it; name lookups match against it
 * without regard to case. The capability getters read lazily. The first one called opens the
 * selected source through an operation carrying this parameter set and reads every capability into
 * the members. The values are then marked as read, even if opening failed, and a change of
 * selected index reads them again.
 */
#include "twain/twain_params.h"

#include "twain/capability.h"
#include "twain/twain_context.h"
#include "twain/twain_steps.h"

#include <algorithm>
#include <cstring>

namespace pagimo::twain {

namespace {

// Ends the walk over a manager that keeps answering with more sources.
constexpr std::size_t kMaxSources = 1024;

// Only ASCII letters change, whatever the locale.
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), upperAscii);
    return text;
}

// Without surrounding blanks and control characters.
std::string trimmed(const std::string& text) {
    // The unsigned cast keeps bytes of 128 and above from counting as blank; everything up to and
    // including the space does.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // A text made only of blanks gives an empty string.
    return first < last ? std::string(first, last) : std::string();
}

}  // namespace

// An exact match wins first. Otherwise names are compared over their common length and the longest
// such match wins, with the earlier index winning ties. For "SCAN" against "SCANNER X" and "SC",
// the first matches on 4 characters and the second on only 2, so the answer is 0. With no match
// the answer is -1.
std::int32_t MatchSourceName(const std::vector<TW_IDENTITY>& sources, const std::string& name) {
    const std::string upperName = upperCase(name);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (upperCase(trimmed(ProductNameOf(sources[i]))) == upperName) return static_cast<std::int32_t>(i);
    }
    std::int32_t best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string product = upperCase(trimmed(ProductNameOf(sources[i])));
        const std::size_t n = std::min(product.size(), upperName.size());
        if (n > bestLength && product.compare(0, n, upperName, 0, n) == 0) {
            best = static_cast<std::int32_t>(i);
            bestLength = n;
        }
    }
    return best;
}

std::string ProductNameOf(const TW_IDENTITY& identity) {
    const char* name = identity.ProductName;
    // The length is bounded by the field, so a name filling it without a terminator is still read
    // correctly.
    return std::string(name, strnlen(name, sizeof(identity.ProductName)));
}

TTwainParams::TTwainParams(bool ownerIsMultiPage) : m_ownerIsMultiPage(ownerIsMultiPage) { ResetParameters(); }

TTwainParams::~TTwainParams() { ReleaseManagerCache(ManagerCache); }

void TTwainParams::ResetParameters() {
    m_sources.clear();
    m_selectedSourceIndex = 0;
    m_sourcesListed = false;
    m_capabilitiesRead = false;
    ShowDialog = true;
    SettingsOnly = false;
    for (TDoubleList* list : {&m_xResolution, &m_yResolution, &m_xScaling, &m_yScaling, &m_contrast, &m_brightness,
                              &m_threshold, &m_rotation}) {
        list->Clear();
    }
    for (TIntegerList* list : {&m_pixelType, &m_bitDepth, &m_orientation, &m_supportedSizes}) list->Clear();
    m_gamma = kDefaultGamma;
    m_physicalHeight = m_physicalWidth = 0.0;
    // Feeder, duplex and auto-feed start on exactly when the owner takes multi-page acquisitions.
    m_feederEnabled = m_duplexEnabled = m_autoFeed = m_ownerIsMultiPage;
    m_progressIndicators = true;
    m_acquireFrame.Left = m_acquireFrame.Top = 0.0;  // right and bottom keep their values
    m_useAcquireFrame = false;
    BufferedTransfer = true;
    TransferMemoryAsPointer = true;
    FileTransfer = false;
    m_feederLoaded = m_duplexSupported = m_paperDetectable = false;
    UndefinedImageSize = false;
    m_automaticDeskew = m_automaticBorderDetection = m_autoBright = m_automaticRotate = false;
    m_autoDiscardBlankPages = kLeaveAlone;
    m_filter = 0;
    m_highlight = m_shadow = kLeaveAloneLevel;
    m_xferCount = kLeaveAlone;
    m_autoScan = m_deviceOnline = false;
    IdentityInfo = IdentityManufacturer = IdentityProductFamily = IdentityProductName = kIdentityNotSet;
    IdentityLanguage = TWLG_USERLOCALE;
    IdentityCountry = TWCY_USA;
    MinimalNegotiation = false;
    SourceSettingsData.clear();
    LastConditionCode = 0;
    LastConditionText.clear();
}

void TTwainParams::RefreshSourceList() {
    // The list is kept once enumeration succeeds, even when it is empty. A failed enumeration
    // leaves the flag false, so the next call tries again.
    if (m_sourcesListed) return;
    m_sources.clear();
    m_sourcesListed = enumerateSources();
}

bool TTwainParams::enumerateSources() {
    TwainOperation operation(ManagerCache);
    if (!operation.entered()) return false;
    if (!operation.openManager()) return false;
    TwainContext& context = operation.context();
    TW_IDENTITY identity{};
    bool ok = ManagerCall(context, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
    // Only a successful answer carries a source; any other ends the walk.
    while (ok && m_sources.size() < kMaxSources) {
        // Identities without a product name are left out of the list.
        if (!ProductNameOf(identity).empty()) m_sources.push_back(identity);
        identity = TW_IDENTITY{};
        ok = ManagerCall(context, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
    }
    // The list counts as read once the manager opened, even when the first query failed.
    return true;
}

std::int32_t TTwainParams::SourceCount() {
    RefreshSourceList();
    return static_cast<std::int32_t>(m_sources.size());
}

std::string TTwainParams::SourceName(std::int32_t index) {
    RefreshSourceList();
    if (index < 0 || static_cast<std::size_t>(index) >= m_sources.size()) return {};
    return ProductNameOf(m_sources[static_cast<std::size_t>(index)]);
}

std::string TTwainParams::defaultSourceName() {
    TwainOperation operation(ManagerCache);
    if (!operation.entered() || !operation.openManager()) return {};
    TW_IDENTITY identity{};
    if (!ManagerCall(operation.context(), DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &identity)) return {};
    return ProductNameOf(identity);
}

std::int32_t TTwainParams::DefaultSourceIndex() {
    const std::string defaultName = upperCase(defaultSourceName());
    RefreshSourceList();
    if (m_sources.empty()) return -1;
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        // Each listed name is cut to the default's length before comparing. When the default could
        // not be read its name is empty, which matches index 0; with no match the answer is still
        // 0.
        const std::string name = upperCase(ProductNameOf(m_sources[i]).substr(0, defaultName.size()));
        if (name == defaultName) return static_cast<std::int32_t>(i);
    }
    return 0;
}

bool TTwainParams::SelectSource(const std::string& name) {
    RefreshSourceList();
    const std::int32_t found = MatchSourceName(m_sources, name);
    if (found < 0) return false;
    // When the index changes, SetSelectedSourceIndex fires the selection callback too, before the
    // call below fires it again.
    if (found != m_selectedSourceIndex) SetSelectedSourceIndex(found);
    selectTwain();
    return true;
}

void TTwainParams::SetSelectedSourceIndex(std::int32_t index) {
    // The callback fires even when the index does not change.
    selectTwain();
    if (index == m_selectedSourceIndex) return;
    m_selectedSourceIndex = index;
    m_capabilitiesRead = false;
    // A new selection reads the capabilities again at once instead of waiting for the next getter.
    EnsureSourceCapabilities();
}

void TTwainParams::selectTwain() {
    if (OnSelectTwain) OnSelectTwain();
}

bool TTwainParams::ReadSourceCapabilities() {
    if (!m_sourcesListed) RefreshSourceList();
    bool ok = false;
    {
        // The scope ends the operation before the capabilities are marked as read.
        TwainOperation operation(ManagerCache, this);
        if (operation.entered() && operation.openSource()) {
            ReadCapabilities(operation.context());
            ok = true;
        }
    }
    // The values are marked as read even when the source could not be opened, so the getters do
    // not retry on every call.
    m_capabilitiesRead = true;
    return ok;
}

void TTwainParams::EnsureSourceCapabilities() {
    if (!m_capabilitiesRead) ReadSourceCapabilities();
}

// Nothing is cached: each call opens the source afresh and asks it.
bool TTwainParams::SupportsCapability(TW_UINT16 capability) {
    if (!m_sourcesListed) RefreshSourceList();
    TwainOperation operation(ManagerCache, this);
    if (!operation.entered() || !operation.openSource()) return false;
    return GetCapability(operation.context(), capability);
}

// Each getter makes sure the capabilities have been read once and returns the member itself, so
// changes through a returned list persist.
TDoubleList& TTwainParams::XResolution() { EnsureSourceCapabilities(); return m_xResolution; }
TDoubleList& TTwainParams::YResolution() { EnsureSourceCapabilities(); return m_yResolution; }
TDoubleList& TTwainParams::XScaling() { EnsureSourceCapabilities(); return m_xScaling; }
TDoubleList& TTwainParams::YScaling() { EnsureSourceCapabilities(); return m_yScaling; }
TIntegerList& TTwainParams::PixelType() { EnsureSourceCapabilities(); return m_pixelType; }
TIntegerList& TTwainParams::BitDepth() { EnsureSourceCapabilities(); return m_bitDepth; }
TIntegerList& TTwainParams::Orientation() { EnsureSourceCapabilities(); return m_orientation; }
TDoubleList& TTwainParams::Contrast() { EnsureSourceCapabilities(); return m_contrast; }
TDoubleList& TTwainParams::Brightness() { EnsureSourceCapabilities(); return m_brightness; }
TDoubleList& TTwainParams::Threshold() { EnsureSourceCapabilities(); return m_threshold; }
TDoubleList& TTwainParams::Rotation() { EnsureSourceCapabilities(); return m_rotation; }
TIntegerList& TTwainParams::SupportedSizes() { EnsureSourceCapabilities(); return m_supportedSizes; }
double TTwainParams::Gamma() { EnsureSourceCapabilities(); return m_gamma; }
double TTwainParams::PhysicalHeight() { EnsureSourceCapabilities(); return m_physicalHeight; }
double TTwainParams::PhysicalWidth() { EnsureSourceCapabilities(); return m_physicalWidth; }
bool TTwainParams::FeederEnabled() { EnsureSourceCapabilities(); return m_feederEnabled; }
bool TTwainParams::ProgressIndicators() { EnsureSourceCapabilities(); return m_progressIndicators; }
bool TTwainParams::UseAcquireFrame() { EnsureSourceCapabilities(); return m_useAcquireFrame; }
TAcquireFrame TTwainParams::AcquireFrame() { EnsureSourceCapabilities(); return m_acquireFrame; }
bool TTwainParams::DuplexEnabled() { EnsureSourceCapabilities(); return m_duplexEnabled; }
bool TTwainParams::FeederLoaded() { EnsureSourceCapabilities(); return m_feederLoaded; }
bool TTwainParams::DuplexSupported() { EnsureSourceCapabilities(); return m_duplexSupported; }
bool TTwainParams::PaperDetectable() { EnsureSourceCapabilities(); return m_paperDetectable; }
bool TTwainParams::AutoFeed() { EnsureSourceCapabilities(); return m_autoFeed; }
bool TTwainParams::AutomaticDeskew() { EnsureSourceCapabilities(); return m_automaticDeskew; }
bool TTwainParams::AutomaticBorderDetection() { EnsureSourceCapabilities(); return m_automaticBorderDetection; }
bool TTwainParams::AutoBright() { EnsureSourceCapabilities(); return m_autoBright; }
bool TTwainParams::AutomaticRotate() { EnsureSourceCapabilities(); return m_automaticRotate; }
std::int32_t TTwainParams::AutoDiscardBlankPages() { EnsureSourceCapabilities(); return m_autoDiscardBlankPages; }
std::uint8_t TTwainParams::Filter() { EnsureSourceCapabilities(); return m_filter; }
double TTwainParams::Highlight() { EnsureSourceCapabilities(); return m_highlight; }
double TTwainParams::Shadow() { EnsureSourceCapabilities(); return m_shadow; }
std::int32_t TTwainParams::XferCount() { EnsureSourceCapabilities(); return m_xferCount; }
bool TTwainParams::AutoScan() { EnsureSourceCapabilities(); return m_autoScan; }
bool TTwainParams::DeviceOnline() { EnsureSourceCapabilities(); return m_deviceOnline; }

}  // namespace pagimo::twain
