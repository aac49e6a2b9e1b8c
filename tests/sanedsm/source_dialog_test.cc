// A source's own dialog as an application meets it: ShowUI opens it instead of scanning, its
// requests come back through the application's window and DAT_EVENT, Scan and Cancel end it the
// TWAIN way, and its values are kept for the device. The dialog here records what the source
// shows it; the SANE test device is real.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "dsm_client.h"
#include "sane_test_env.h"
#include "sanedsm/dialog_plugin.h"
#include "sanedsm/kept_settings.h"
#include "sanedsm/source_manager.h"

namespace pagimo::sanedsm::testing {
namespace {

using namespace twain;

// Everything the source gave the dialog, in order, plus counts of dialogs made and destroyed.
struct Shown {
    std::vector<OptionPanel> panels;
    std::vector<PreviewPicture> previews;
    std::vector<std::string> problems;
    DialogSetup setup;
    int opened = 0;
    int closed = 0;
};

// Each call stores what it was shown in the shared record, and the constructor and destructor
// count the dialog's lifetime. setBusy is ignored.
class RecordingDialog : public SourceDialog {
public:
    explicit RecordingDialog(Shown& shown) : m_shown(shown) { ++m_shown.opened; }
    ~RecordingDialog() override { ++m_shown.closed; }
    void showPanel(OptionPanel panel) override { m_shown.panels.push_back(std::move(panel)); }
    void showPreview(PreviewPicture picture) override { m_shown.previews.push_back(std::move(picture)); }
    void showProblem(std::string message) override { m_shown.problems.push_back(std::move(message)); }
    void setBusy(bool) override {}

private:
    Shown& m_shown;
};

// Global so the captureless factory in manager() can reach them. SetUp resets both for each test.
Shown g_shown;
bool g_display = true;

// A single SourceManager serves the whole program and outlives each test. While g_display is
// false, its factory returns no dialog. Otherwise it keeps the setup, whose requests callback is
// how the dialog talks to the source, and records through a new RecordingDialog.
SourceManager& manager() {
    static SourceManager instance([](DialogSetup setup) -> std::unique_ptr<SourceDialog> {
        if (!g_display)
            return nullptr;
        g_shown.setup = std::move(setup);
        return std::make_unique<RecordingDialog>(g_shown);
    });
    return instance;
}

// A plain function with the entry signature, so DsmClient can be given a function pointer that
// reaches the single manager.
TW_UINT16 entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return manager().entry(origin, dest, dg, dat, msg, data);
}

DialogRequest request(DialogRequest::Kind kind, SANE_Int option = 0, std::vector<SANE_Word> words = {},
                      std::string text = {}) {
    DialogRequest r;
    r.kind = kind;
    r.option = option;
    r.words = std::move(words);
    r.text = std::move(text);
    return r;
}

// A linear search by option name in one panel; it gives null when the name is absent.
const PanelOption* find(const OptionPanel& panel, const std::string& name) {
    for (const PanelOption& option : panel.options)
        if (option.descriptor.name == name)
            return &option;
    return nullptr;
}

// SetUp points SANE at the project configuration and gives each test a fresh record. It also makes
// a fresh temporary folder as XDG_CONFIG_HOME, so values kept by one test do not reach the next.
// It then opens "frontend-tester", the product name of the first test device.
class SourceDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        useProjectSaneConfig();
        useBuiltSaneHost();
        g_shown = Shown{};
        g_display = true;
        // mkdtemp rewrites the XXXXXX in place, so the name must be a writable array.
        char folder[] = "/tmp/pagimo-dialog-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_config = folder;
        setenv("XDG_CONFIG_HOME", folder, 1);
        m_client = std::make_unique<DsmClient>(&entry);
        ASSERT_TRUE(m_client->openSource("frontend-tester", false));
    }
    void TearDown() override {
        // The client is destroyed before its folder is removed.
        m_client.reset();
        std::filesystem::remove_all(m_config);
    }
    // Disables, closes and opens the source again through the same manager, so the next enable
    // starts a new dialog.
    void reopen() {
        m_client->disable();
        m_client->closeSource();
        ASSERT_TRUE(m_client->openSource("frontend-tester", false));
    }
    // The dialog's request, carried to the source as the application's loop would.
    TW_UINT16 ask(DialogRequest asked) {
        g_shown.setup.requests(std::move(asked));
        return m_client->nextNotification();
    }
    TW_UINT16 set(const std::string& name, std::vector<SANE_Word> words, std::string text = {}) {
        // Uses the newest panel, because a set can bring a new panel with new indexes.
        const PanelOption* option = find(g_shown.panels.back(), name);
        EXPECT_NE(option, nullptr) << name;
        if (!option)
            return MSG_NULL;
        return ask(request(DialogRequest::Kind::Set, option->index, std::move(words), std::move(text)));
    }
    const OptionPanel& panel() const { return g_shown.panels.back(); }

    std::filesystem::path m_config;
    std::unique_ptr<DsmClient> m_client;
};

// The resolution the application set before enable must show in the panel as a FIXED 75. Enable
// must open one dialog titled with vendor and model, with no transfer ready and no pending page.
TEST_F(SourceDialogTest, ShowUiOpensTheDialogWithTheValuesTheApplicationSetAndScansNothingYet) {
    ASSERT_EQ(m_client->setFix32(ICAP_XRESOLUTION, 75), TWRC_SUCCESS);
    TW_USERINTERFACE ui{};
    ASSERT_EQ(m_client->enable(true, &ui), TWRC_SUCCESS);
    EXPECT_EQ(ui.ShowUI, kTwainTrue);
    EXPECT_EQ(g_shown.opened, 1);
    EXPECT_EQ(g_shown.setup.deviceTitle, "Noname frontend-tester");
    EXPECT_EQ(m_client->nextNotification(), MSG_NULL);
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(m_client->source(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    ASSERT_FALSE(g_shown.panels.empty());
    const PanelOption* resolution = find(panel(), "resolution");
    ASSERT_NE(resolution, nullptr);
    ASSERT_TRUE(resolution->hasValue);
    ASSERT_EQ(resolution->descriptor.type, SANE_TYPE_FIXED);
    EXPECT_DOUBLE_EQ(SANE_UNFIX(resolution->words.front()), 75);
    EXPECT_TRUE(panel().problems.empty());
    // Groups come through as sections.
    EXPECT_TRUE(std::any_of(panel().options.begin(), panel().options.end(),
                            [](const PanelOption& o) { return o.descriptor.type == SANE_TYPE_GROUP; }));
}

TEST_F(SourceDialogTest, CancelClosesTheSourceWithoutAPage) {
    ASSERT_EQ(m_client->enable(true), TWRC_SUCCESS);
    // Cancel must answer with a close request. After that no transfer exists, so image info fails
    // with a sequence error.
    EXPECT_EQ(ask(request(DialogRequest::Kind::Cancel)), MSG_CLOSEDSREQ);
    TW_IMAGEINFO info{};
    EXPECT_EQ(m_client->source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(m_client->sourceCondition(), TWCC_SEQERROR);
    EXPECT_EQ(m_client->disable(), TWRC_SUCCESS);
    // Disabling destroys the one dialog.
    EXPECT_EQ(g_shown.closed, 1);
    // Nothing was kept: the dialog was cancelled.
    EXPECT_TRUE(loadKeptSettings("test:0").empty());
}

// The feeder is turned off because a preview from it is refused. The preview posts nothing and
// gives one picture of more than 100 px a side, one byte per pixel. It then puts the resolution
// back to 100.
TEST_F(SourceDialogTest, PreviewThenAreaGivesAPageOfTheDrawnSize) {
    ASSERT_EQ(m_client->setOne(CAP_FEEDERENABLED, TWTY_BOOL, 0), TWRC_SUCCESS);
    ASSERT_EQ(m_client->setFix32(ICAP_XRESOLUTION, 100), TWRC_SUCCESS);
    ASSERT_EQ(m_client->setFix32(ICAP_YRESOLUTION, 100), TWRC_SUCCESS);
    ASSERT_EQ(m_client->enable(true), TWRC_SUCCESS);
    ASSERT_TRUE(panel().canPreview);
    ASSERT_TRUE(panel().area.has_value());
    EXPECT_EQ(ask(request(DialogRequest::Kind::Preview)), MSG_NULL);
    ASSERT_EQ(g_shown.previews.size(), 1u) << (g_shown.problems.empty() ? "" : g_shown.problems.back());
    const PreviewPicture& preview = g_shown.previews.front();
    ASSERT_GT(preview.width, 100);
    ASSERT_GT(preview.height, 100);
    EXPECT_EQ(preview.pixels.size(), static_cast<std::size_t>(preview.width) * preview.height);
    // The preview put back the resolution it borrowed.
    EXPECT_DOUBLE_EQ(SANE_UNFIX(find(panel(), "resolution")->words.front()), 100);

    // An area drawn on the preview, from pixel (w/10, h/5) to (6w/10, h/2).
    const AreaFraction drawn{0.1, 0.2, 0.6, 0.5};
    DialogRequest area = request(DialogRequest::Kind::Area);
    area.area = drawn;
    EXPECT_EQ(ask(area), MSG_NULL);
    ASSERT_TRUE(panel().area.has_value());
    EXPECT_NEAR(panel().area->left, drawn.left, 1e-3);
    EXPECT_NEAR(panel().area->bottom, drawn.bottom, 1e-3);

    // The drawn width is 0.5 of 14.17 in, which at 100 dpi is about 708.7 px; the height is 0.3 of
    // that, about 425.2 rows. Each must be right within 1 px.
    ASSERT_EQ(ask(request(DialogRequest::Kind::Scan)), MSG_XFERREADY);
    const MemoryPage page = transferMemoryPage(*m_client);
    ASSERT_EQ(page.rc, TWRC_XFERDONE);
    // The whole area of the test device is 360 mm square (its configuration's geometry_max).
    const double inches = 360 / 25.4;
    EXPECT_NEAR(page.finalInfo.ImageWidth, (drawn.right - drawn.left) * inches * 100, 1.0);
    EXPECT_NEAR(page.finalInfo.ImageLength, (drawn.bottom - drawn.top) * inches * 100, 1.0);
}

// Black and white previews in grey; the device is stopped after it, so the scan is the page
// the window asked for, not the rest of the preview.
TEST_F(SourceDialogTest, ABlackAndWhitePreviewLeavesTheDeviceReadyForTheScan) {
    ASSERT_EQ(m_client->setOne(CAP_FEEDERENABLED, TWTY_BOOL, 0), TWRC_SUCCESS);
    ASSERT_EQ(m_client->setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), TWRC_SUCCESS);
    ASSERT_EQ(m_client->setFix32(ICAP_XRESOLUTION, 100), TWRC_SUCCESS);
    ASSERT_EQ(m_client->setFix32(ICAP_YRESOLUTION, 100), TWRC_SUCCESS);
    ASSERT_EQ(m_client->setOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_USLETTER), TWRC_SUCCESS);
    ASSERT_EQ(m_client->enable(true), TWRC_SUCCESS);
    EXPECT_EQ(ask(request(DialogRequest::Kind::Preview)), MSG_NULL);
    ASSERT_EQ(g_shown.previews.size(), 1u) << (g_shown.problems.empty() ? "" : g_shown.problems.back());
    const PreviewPicture& preview = g_shown.previews.front();
    EXPECT_FALSE(preview.colour);
    EXPECT_TRUE(std::all_of(preview.pixels.begin(), preview.pixels.end(), [](std::uint8_t v) { return v == 0 || v == 255; }));
    ASSERT_EQ(ask(request(DialogRequest::Kind::Scan)), MSG_XFERREADY);
    const MemoryPage page = transferMemoryPage(*m_client);
    ASSERT_EQ(page.rc, TWRC_XFERDONE);
    const TW_INT32 width = page.finalInfo.ImageWidth, length = page.finalInfo.ImageLength;  // packed
    EXPECT_EQ(width, 850);
    EXPECT_EQ(length, 1100);
}

// With the feeder on, the panel offers no preview. A request made anyway must give exactly one
// problem message and no picture.
TEST_F(SourceDialogTest, NoPreviewFromTheFeederItWouldTakeASheet) {
    ASSERT_EQ(m_client->setOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    ASSERT_EQ(m_client->enable(true), TWRC_SUCCESS);
    EXPECT_FALSE(panel().canPreview);
    EXPECT_EQ(ask(request(DialogRequest::Kind::Preview)), MSG_NULL);
    EXPECT_TRUE(g_shown.previews.empty());
    ASSERT_EQ(g_shown.problems.size(), 1u);
    EXPECT_EQ(g_shown.problems.front(), "No preview from the feeder: it would take a sheet");
}

// The first session sets test-picture and resolution in the dialog, then scans. After reopening,
// test-picture comes back as it was left, but the application's 60 replaces the kept 150. The
// third enable, without a UI, must post XFERREADY at once and make no third dialog.
TEST_F(SourceDialogTest, ValuesComeBackTheNextTimeButWhatTheApplicationSetWins) {
    ASSERT_EQ(m_client->enable(true), TWRC_SUCCESS);
    EXPECT_EQ(set("test-picture", {}, "Color pattern"), MSG_NULL);
    EXPECT_EQ(find(panel(), "test-picture")->text, "Color pattern");
    EXPECT_EQ(set("resolution", {SANE_FIX(150)}), MSG_NULL);
    ASSERT_EQ(ask(request(DialogRequest::Kind::Scan)), MSG_XFERREADY);
    EXPECT_EQ(transferMemoryPage(*m_client).rc, TWRC_XFERDONE);
    reopen();

    ASSERT_EQ(m_client->setFix32(ICAP_XRESOLUTION, 60), TWRC_SUCCESS);
    ASSERT_EQ(m_client->enable(true), TWRC_SUCCESS);
    EXPECT_EQ(find(panel(), "test-picture")->text, "Color pattern");
    EXPECT_DOUBLE_EQ(SANE_UNFIX(find(panel(), "resolution")->words.front()), 60);
    reopen();

    // Without the dialog the device scans as the application alone set it.
    ASSERT_EQ(m_client->enable(false), TWRC_SUCCESS);
    EXPECT_EQ(m_client->nextNotification(), MSG_XFERREADY);
    EXPECT_EQ(g_shown.opened, 2);
}

// With no display, the factory gives no dialog. enable(true) must then return TWRC_CHECKSTATUS,
// write ShowUI 0 back, and go straight to a page.
TEST_F(SourceDialogTest, WithoutADisplayTheScanGoesOnAndTheRecordSaysSo) {
    g_display = false;
    TW_USERINTERFACE ui{};
    EXPECT_EQ(m_client->enable(true, &ui), TWRC_CHECKSTATUS);
    EXPECT_EQ(ui.ShowUI, 0);
    EXPECT_EQ(m_client->nextNotification(), MSG_XFERREADY);
    EXPECT_EQ(transferMemoryPage(*m_client).rc, TWRC_XFERDONE);
}

// three-pass starts inactive. Setting mode to Color must push a new panel in which three-pass is
// active.
TEST_F(SourceDialogTest, ASetThatReloadsOptionsShowsTheNewSet) {
    ASSERT_EQ(m_client->enable(true), TWRC_SUCCESS);
    const PanelOption* threePass = find(panel(), "three-pass");
    ASSERT_NE(threePass, nullptr);
    EXPECT_FALSE(SANE_OPTION_IS_ACTIVE(threePass->descriptor.cap));
    const std::size_t before = g_shown.panels.size();
    EXPECT_EQ(set("mode", {}, "Color"), MSG_NULL);
    EXPECT_GT(g_shown.panels.size(), before);
    EXPECT_TRUE(SANE_OPTION_IS_ACTIVE(find(panel(), "three-pass")->descriptor.cap));
}

// Requests that cannot stand are refused with a message; the device and the dialog go on.
TEST_F(SourceDialogTest, RequestsThatCannotStandGiveAMessage) {
    // Each bad request is answered MSG_NULL with exactly one problem containing the given words.
    // Resolution is still 50 after all of them, and a scan still starts.
    ASSERT_EQ(m_client->enable(true), TWRC_SUCCESS);
    const SANE_Int resolution = find(panel(), "resolution")->index;
    const SANE_Int threePass = find(panel(), "three-pass")->index;
    struct Case {
        const char* what;
        DialogRequest request;
        const char* message;
    };
    const Case cases[] = {
        {"two words for one", request(DialogRequest::Kind::Set, resolution, {SANE_FIX(100), SANE_FIX(100)}), "number of values"},
        {"beyond the range", request(DialogRequest::Kind::Set, resolution, {SANE_FIX(5000)}), "resolution"},
        {"an inactive option", request(DialogRequest::Kind::Set, threePass, {SANE_TRUE}), "cannot be changed"},
        {"no such option", request(DialogRequest::Kind::Set, 9999, {0}), "cannot be changed"},
        {"a text for a number", request(DialogRequest::Kind::Set, resolution, {}, "100"), "number of values"},
        {"a press on a number", request(DialogRequest::Kind::Press, resolution), "another kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_shown.problems.clear();
        EXPECT_EQ(ask(c.request), MSG_NULL);
        ASSERT_EQ(g_shown.problems.size(), 1u);
        EXPECT_NE(g_shown.problems.front().find(c.message), std::string::npos) << g_shown.problems.front();
    }
    EXPECT_DOUBLE_EQ(SANE_UNFIX(find(panel(), "resolution")->words.front()), 50);
    EXPECT_EQ(ask(request(DialogRequest::Kind::Scan)), MSG_XFERREADY);
}

// This program runs no Qt: its sources have no dialog, and asking for one loads no Qt.
TEST(DialogPlugin, AProgramWithoutQtGetsNoDialogAndNoQt) {
    // With RTLD_NOLOAD, dlopen returns null unless the library is already loaded. That holds
    // before and after asking for dialogs, even when PAGIMO_SOURCE_DIALOG is "always".
    ASSERT_EQ(dlopen("libQt6Widgets.so.6", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    unsetenv("PAGIMO_SOURCE_DIALOG");
    EXPECT_EQ(pluginDialogs()(DialogSetup{}), nullptr);
    setenv("PAGIMO_SOURCE_DIALOG", "always", 1);
    EXPECT_EQ(pluginDialogs()(DialogSetup{}), nullptr);
    unsetenv("PAGIMO_SOURCE_DIALOG");
    EXPECT_EQ(dlopen("libQt6Widgets.so.6", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

// The device name is percent-encoded into the file name, for example "test:0" becomes "test%3A0",
// so a name with "../" stays inside pagimo/scanners. A relative XDG_CONFIG_HOME is not used, and
// the folder falls back to HOME/.config.
TEST(KeptSettingsFile, DeviceNamesNeverLeaveTheFolder) {
    setenv("XDG_CONFIG_HOME", "/tmp/kept", 1);
    const struct {
        const char* device;
        const char* file;
    } cases[] = {
        {"test:0", "test%3A0.settings"},
        {"../../etc/passwd", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd.settings"},
        {"airscan:e0:Brother MFC", "airscan%3Ae0%3ABrother%20MFC.settings"},
    };
    for (const auto& c : cases) {
        const std::optional<std::filesystem::path> file = keptSettingsFile(c.device);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(*file, std::filesystem::path("/tmp/kept/pagimo/scanners") / c.file);
    }
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "/home/clerk", 1);
    EXPECT_EQ(keptSettingsFile("test:0"), std::filesystem::path("/home/clerk/.config/pagimo/scanners/test%3A0.settings"));
}

}  // namespace
}  // namespace pagimo::sanedsm::testing
