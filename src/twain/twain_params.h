#pragma once
// The TWAIN parameter set: the installed sources, the selected one, and every option the layer
// negotiates with a source, each kept with what the source itself reported. It opens the source
// manager (and the source) by itself, in a short TWAIN operation, whenever it needs to ask.

#include "twain/dsm_loader.h"
#include "twain/parameter_capability.h"
#include "twain/twain_types.h"
#include "twain/value_list.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pagimo::twain {

struct TwainContext;

// Frame of the image layout, in inches.
struct TAcquireFrame {
    double Left = 0.0;
    double Top = 0.0;
    double Right = 0.0;
    double Bottom = 0.0;
};

// Values meaning "leave the source's own setting alone".
constexpr std::int32_t kLeaveAlone = -2;         // AutoDiscardBlankPages, XferCount
constexpr double kLeaveAloneLevel = -1.0;        // Highlight, Shadow
constexpr std::int32_t kAllAvailablePages = -1;  // XferCount
constexpr double kDefaultGamma = 2.2;
constexpr const char* kIdentityNotSet = "n/a";

class TTwainParams {
public:
    // A multi-page owner (the page strip's I/O companion) turns the feeder, duplex and automatic
    // feeding on by default.
    explicit TTwainParams(bool ownerIsMultiPage = false);
    ~TTwainParams();  // releases the manager cache for good
    TTwainParams(const TTwainParams&) = delete;
    TTwainParams& operator=(const TTwainParams&) = delete;

    // Switches the owner's acquisition front to TWAIN; installed by the owner.
    std::function<void()> OnSelectTwain;

    void ResetParameters();

    // Sources.
    void RefreshSourceList();
    std::int32_t SourceCount();
    std::string SourceName(std::int32_t index);
    const std::vector<TW_IDENTITY>& Sources() const { return m_sources; }
    std::int32_t DefaultSourceIndex();
    bool SelectSource(const std::string& name);
    std::int32_t SelectedSourceIndex() const { return m_selectedSourceIndex; }
    void SetSelectedSourceIndex(std::int32_t index);
    bool SourcesListed() const { return m_sourcesListed; }
    bool CapabilitiesRead() const { return m_capabilitiesRead; }

    bool ReadSourceCapabilities();
    void EnsureSourceCapabilities();
    // Reads the capabilities of the source open in `context` (what ReadSourceCapabilities does
    // once the source is open); they then count as read.
    void ReadCapabilities(TwainContext& context);
    bool SupportsCapability(TW_UINT16 capability);

    // Every capability the parameter set reads, negotiates or reports, with the member it is
    // held in: what reading a source, the negotiation and the capability report walk.
    static std::span<const TParameterCapability> CapabilityTable();

    // Capability-backed members: each getter reads the source's capabilities first (once).
    TDoubleList& XResolution();
    TDoubleList& YResolution();
    TDoubleList& XScaling();
    TDoubleList& YScaling();
    TIntegerList& PixelType();
    TIntegerList& BitDepth();
    TIntegerList& Orientation();
    TDoubleList& Contrast();
    TDoubleList& Brightness();
    TDoubleList& Threshold();
    TDoubleList& Rotation();
    TIntegerList& SupportedSizes();

    double Gamma();
    double PhysicalHeight();
    double PhysicalWidth();
    bool FeederEnabled();
    bool ProgressIndicators();
    bool UseAcquireFrame();
    TAcquireFrame AcquireFrame();
    double AcquireFrameLeft() { return AcquireFrame().Left; }
    double AcquireFrameTop() { return AcquireFrame().Top; }
    double AcquireFrameRight() { return AcquireFrame().Right; }
    double AcquireFrameBottom() { return AcquireFrame().Bottom; }
    bool DuplexEnabled();
    bool FeederLoaded();
    bool DuplexSupported();
    bool PaperDetectable();
    bool AutoFeed();
    bool AutomaticDeskew();
    bool AutomaticBorderDetection();
    bool AutoBright();
    bool AutomaticRotate();
    std::int32_t AutoDiscardBlankPages();
    std::uint8_t Filter();
    double Highlight();
    double Shadow();
    std::int32_t XferCount();
    bool AutoScan();
    bool DeviceOnline();

    // Plain stores.
    void SetGamma(double value) { m_gamma = value; }
    void SetPhysicalHeight(double value) { m_physicalHeight = value; }
    void SetPhysicalWidth(double value) { m_physicalWidth = value; }
    void SetFeederEnabled(bool value) { m_feederEnabled = value; }
    void SetProgressIndicators(bool value) { m_progressIndicators = value; }
    void SetUseAcquireFrame(bool value) { m_useAcquireFrame = value; }
    void SetAcquireFrame(const TAcquireFrame& frame) { m_acquireFrame = frame; }
    void SetAcquireFrameLeft(double value) { m_acquireFrame.Left = value; }
    void SetAcquireFrameTop(double value) { m_acquireFrame.Top = value; }
    void SetAcquireFrameRight(double value) { m_acquireFrame.Right = value; }
    void SetAcquireFrameBottom(double value) { m_acquireFrame.Bottom = value; }
    void SetDuplexEnabled(bool value) { m_duplexEnabled = value; }
    void SetFeederLoaded(bool value) { m_feederLoaded = value; }
    void SetDuplexSupported(bool value) { m_duplexSupported = value; }
    void SetPaperDetectable(bool value) { m_paperDetectable = value; }
    void SetAutoFeed(bool value) { m_autoFeed = value; }
    void SetAutomaticDeskew(bool value) { m_automaticDeskew = value; }
    void SetAutomaticBorderDetection(bool value) { m_automaticBorderDetection = value; }
    void SetAutoBright(bool value) { m_autoBright = value; }
    void SetAutomaticRotate(bool value) { m_automaticRotate = value; }
    void SetAutoDiscardBlankPages(std::int32_t value) { m_autoDiscardBlankPages = value; }
    void SetFilter(std::uint8_t value) { m_filter = value; }
    void SetHighlight(double value) { m_highlight = value; }
    void SetShadow(double value) { m_shadow = value; }
    void SetXferCount(std::int32_t value) { m_xferCount = value; }
    void SetAutoScan(bool value) { m_autoScan = value; }
    void SetDeviceOnline(bool value) { m_deviceOnline = value; }

    // Members no source is asked about.
    bool ShowDialog = true;
    bool SettingsOnly = false;
    bool UndefinedImageSize = false;
    bool BufferedTransfer = true;
    bool TransferMemoryAsPointer = true;
    bool FileTransfer = false;
    bool MinimalNegotiation = false;
    // Texts of the application identity of an acquisition (at most 33 characters are sent).
    std::string IdentityInfo = kIdentityNotSet;
    std::string IdentityManufacturer = kIdentityNotSet;
    std::string IdentityProductFamily = kIdentityNotSet;
    std::string IdentityProductName = kIdentityNotSet;
    std::int16_t IdentityLanguage = TWLG_USERLOCALE;
    std::int16_t IdentityCountry = TWCY_USA;
    // Settings kept from the source's own dialog, sent back when it is opened again.
    std::vector<std::uint8_t> SourceSettingsData;
    // Library, entry point and proxy window kept between operations; survives resets.
    TManagerCache ManagerCache;
    // The last failed TWAIN call.
    std::int32_t LastConditionCode = 0;
    std::string LastConditionText;

private:
    bool enumerateSources();
    std::string defaultSourceName();
    void clearChangeMasks();
    void selectTwain();

    bool m_ownerIsMultiPage;
    std::vector<TW_IDENTITY> m_sources;
    std::int32_t m_selectedSourceIndex = 0;
    bool m_sourcesListed = false;
    bool m_capabilitiesRead = false;

    TDoubleList m_xResolution;
    TDoubleList m_yResolution;
    TDoubleList m_xScaling;
    TDoubleList m_yScaling;
    TIntegerList m_pixelType;
    TIntegerList m_bitDepth;
    TIntegerList m_orientation;
    TDoubleList m_contrast;
    TDoubleList m_brightness;
    TDoubleList m_threshold;
    TDoubleList m_rotation;
    TIntegerList m_supportedSizes;

    double m_gamma = kDefaultGamma;
    double m_physicalHeight = 0.0;
    double m_physicalWidth = 0.0;
    bool m_feederEnabled = false;
    bool m_progressIndicators = true;
    TAcquireFrame m_acquireFrame;
    bool m_useAcquireFrame = false;
    bool m_duplexEnabled = false;
    bool m_feederLoaded = false;
    bool m_duplexSupported = false;
    bool m_paperDetectable = false;
    bool m_autoFeed = false;
    bool m_automaticDeskew = false;
    bool m_automaticBorderDetection = false;
    bool m_autoBright = false;
    bool m_automaticRotate = false;
    std::int32_t m_autoDiscardBlankPages = kLeaveAlone;
    std::uint8_t m_filter = 0;
    double m_highlight = kLeaveAloneLevel;
    double m_shadow = kLeaveAloneLevel;
    std::int32_t m_xferCount = kLeaveAlone;
    bool m_autoScan = false;
    bool m_deviceOnline = false;
};

// The source a name selects: the first whose product name, trimmed and upper-cased, equals the
// upper-cased name; else the longest common prefix of the two (the first on a tie); -1 when
// none shares a first character.
std::int32_t MatchSourceName(const std::vector<TW_IDENTITY>& sources, const std::string& name);

// The product name of an identity, read up to its terminating zero (or the field's end).
std::string ProductNameOf(const TW_IDENTITY& identity);

}  // namespace pagimo::twain
