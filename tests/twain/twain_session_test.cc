// The source manager, the TWAIN states and the steps, against the scripted source manager.

#include "scripted_dsm_fixture.h"

#include "imaging/page_strip_io.h"
#include "twain/acquire.h"
#include "twain/dsm_loader.h"
#include "twain/global_settings.h"
#include "twain/twain_context.h"
#include "twain/twain_params.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <filesystem>

namespace pagimo::twain::testing {
namespace {

// A per-pixel byte varying with row and column; for example y=1, x=2 gives 9.
std::uint8_t grey(std::int32_t y, std::int32_t x)
{
    return static_cast<std::uint8_t>(y * 7 + x);
}

class TwainSessionTest : public ScriptedDsmTest {
protected:
    // Each page is 16x20 at 24 bits, sent in two strips of 10 rows.
    void givenOneSourceWithPages(int pages)
    {
        dsm().Sources = {"Scripted Scanner"};
        addStandardCapabilities(dsm());
        for (int i = 0; i < pages; ++i)
            dsm().Pages.push_back(stripPage(16, 20, 24, 10, grey));
    }
};

// A missing path and a file that is not a library must behave the same: no sources, "" for any
// name, -1 for the default, a failed selection, no listing, and the busy flag clear.
TEST_F(TwainSessionTest, WithoutSourceManagerThereAreNoSources)
{
    const std::string missing = m_folder.file("no-such-dsm.so");
    const std::string notALibrary = m_folder.file("not-a-library.so");
    pagimo::testing::writeFile(notALibrary, "not an ELF file");
    for (const std::string& path : {missing, notALibrary}) {
        SCOPED_TRACE(path);
        setenv("PAGIMO_TWAIN_DSM", path.c_str(), 1);
        TTwainParams params(true);
        EXPECT_EQ(params.SourceCount(), 0);
        EXPECT_EQ(params.SourceName(0), "");
        EXPECT_EQ(params.DefaultSourceIndex(), -1);
        EXPECT_FALSE(params.SelectSource("Scripted Scanner"));
        EXPECT_FALSE(params.SourcesListed());
        EXPECT_FALSE(GlobalSettings().AcquisitionBusy);
    }
}

// Even with no manager, progress reaches 100 exactly once and the finish callback runs once.
TEST_F(TwainSessionTest, AcquisitionWithoutSourceManagerAnswersFalseAndStillFinishes)
{
    setenv("PAGIMO_TWAIN_DSM", m_folder.file("absent.so").c_str(), 1);
    imaging::TPageStripIO io;
    std::vector<int> progress;
    int finished = 0;
    io.OnProgress = [&](void*, int percent) { progress.push_back(percent); };
    io.OnFinishWork = [&](void*) { ++finished; };
    TStripAcquisition acquisition(io);
    EXPECT_FALSE(acquisition.Acquire(false));
    EXPECT_EQ(progress, std::vector<int>{100});
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(io.Pages().PageCount(), 0);
}

// Without the variable, the loader takes the library from the folder of the running executable,
// found through /proc/self/exe. The variable, when set, wins.
TEST_F(TwainSessionTest, LibraryBesideTheProgramIsTheDefault)
{
    unsetenv("PAGIMO_TWAIN_DSM");
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(DsmLibraryPath(), (program.parent_path() / "libpagimo_sanedsm.so").string());
    setenv("PAGIMO_TWAIN_DSM", "/somewhere/else.so", 1);
    EXPECT_EQ(DsmLibraryPath(), "/somewhere/else.so");
}

// Listing the sources and asking for the default are two operations. Each opens and closes the
// manager, but the library and the proxy window are created only by the first and kept for later
// use.
TEST_F(TwainSessionTest, TwoOperationsLoadTheLibraryOnce)
{
    dsm().Sources = {"First", "Second"};
    dsm().DefaultSource = 1;
    {
        TTwainParams params(true);
        EXPECT_EQ(params.SourceCount(), 2);
        EXPECT_EQ(params.DefaultSourceIndex(), 1);
        EXPECT_EQ(dsm().LibraryLoads, 1);
    }
    EXPECT_EQ(traceCount("Twain_LoadSourceManager : Load OK"), 1);
    EXPECT_EQ(traceCount("Twain_LoadSourceManager : already loaded"), 1);
    EXPECT_EQ(traceCount("CreateProxyWindow : created"), 1);
    EXPECT_EQ(traceCount("CreateProxyWindow : already created"), 1);
    EXPECT_EQ(traceCount("Twain_UnloadSourceManager not Unloaded, for future uses"), 2);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PARENT, MSG_OPENDSM), 2);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM), 2);
}

// With ReleaseManagerAfterUse, each of the two operations loads and unloads the library and
// destroys the proxy window, leaving the cache empty.
TEST_F(TwainSessionTest, ReleasePolicyUnloadsAfterEachOperation)
{
    dsm().Sources = {"First", "Second"};
    GlobalSettings().ReleaseManagerAfterUse = true;
    TTwainParams params(true);
    EXPECT_EQ(params.SourceCount(), 2);
    EXPECT_EQ(params.DefaultSourceIndex(), 0);
    EXPECT_EQ(dsm().LibraryLoads, 2);
    EXPECT_EQ(traceCount("Twain_LoadSourceManager : Load OK"), 2);
    EXPECT_EQ(traceCount("Twain_UnloadSourceManager : Unload OK"), 2);
    EXPECT_EQ(traceCount("DestroyProxyWindow : destroyed"), 2);
    EXPECT_FALSE(params.ManagerCache.Library);
    EXPECT_FALSE(params.ManagerCache.ProxyWindow);
}

// An empty trace name must stop any trace file from being written in the test folder.
TEST_F(TwainSessionTest, TraceIsOffWithoutFileName)
{
    GlobalSettings().TraceFileName.clear();
    dsm().Sources = {"First"};
    TTwainParams params(true);
    EXPECT_EQ(params.SourceCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("trace.txt")));
}

// Index 7 has no source, so its name is empty and the manager's own default ("Second", index 1) is
// opened.
TEST_F(TwainSessionTest, EmptySourceNameOpensTheManagersDefaultSource)
{
    dsm().Sources = {"First", "Second"};
    dsm().DefaultSource = 1;
    TTwainParams params(true);
    params.SetSelectedSourceIndex(7);  // no such source: its name is empty
    EXPECT_EQ(dsm().OpenedSource, "Second");
    EXPECT_EQ(traceCount("Opening default source"), 1);
}

// The case-insensitive name "second" selects "Second". The traces show it opened by name, followed
// by the identity details the script reports.
TEST_F(TwainSessionTest, NamedSourceIsOpenedByItsIdentity)
{
    dsm().Sources = {"First", "Second"};
    TTwainParams params(true);
    ASSERT_TRUE(params.SelectSource("second"));
    EXPECT_EQ(dsm().OpenedSource, "Second");
    EXPECT_EQ(traceCount("Opening \"Second\""), 1);
    EXPECT_EQ(traceCount("Success opening name:\"Second\" ver:\"1.0 scripted\" twain:1.9"), 1);
}

// TWRC_SUCCESS and TWRC_CHECKSTATUS both let the source run and deliver a page; failure and cancel
// do not. The source is disabled only when enabling worked, but every opened source is closed. The
// script is reset on each pass because it is shared state that records calls.
TEST_F(TwainSessionTest, EnableAnswersDecideWhetherTheSourceRuns)
{
    struct Case {
        TW_UINT16 enableReturnCode;
        bool acquired;
    };
    for (const Case& c : {Case{TWRC_SUCCESS, true}, Case{TWRC_CHECKSTATUS, true}, Case{TWRC_FAILURE, false},
                          Case{TWRC_CANCEL, false}}) {
        SCOPED_TRACE(c.enableReturnCode);
        dsm() = scripted::Script{};
        givenOneSourceWithPages(1);
        dsm().EnableReturnCode = c.enableReturnCode;
        imaging::TPageStripIO io;
        TStripAcquisition acquisition(io);
        EXPECT_EQ(acquisition.Acquire(false), c.acquired);
        EXPECT_EQ(io.Pages().PageCount(), c.acquired ? 1 : 0);
        EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS), dsm().OpenCount);
        EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS), c.acquired ? 1 : 0);
        EXPECT_FALSE(GlobalSettings().AcquisitionBusy);
    }
}

// The close request comes right after enabling, so no image info is ever asked for. There are two
// opens, one for the capability read and one for the acquisition, and three manager closes,
// because listing the sources adds one.
TEST_F(TwainSessionTest, CloseRequestWithoutImagesEndsWithFalse)
{
    givenOneSourceWithPages(1);
    dsm().NoticeOnEnable = MSG_CLOSEDSREQ;
    imaging::TPageStripIO io;
    TStripAcquisition acquisition(io);
    EXPECT_FALSE(acquisition.Acquire(false));
    EXPECT_EQ(io.Pages().PageCount(), 0);
    EXPECT_EQ(traceCount("Twain_MessageHook : processed MSG_CLOSEDSREQ"), 1);
    EXPECT_EQ(dsm().CallCount(DG_IMAGE, DAT_IMAGEINFO, MSG_GET), 0);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS), 1);
    EXPECT_EQ(dsm().OpenCount, 2);  // capabilities, acquisition
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS), 2);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM), 3);  // list, capabilities, acquisition
}

// In settings-only mode the source is enabled for its dialog alone. The custom data it hands back
// is stored in SourceSettingsData instead of being sent to it. A later normal acquisition sends
// the stored data back exactly once.
TEST_F(TwainSessionTest, SettingsOnlyKeepsTheSourcesDataAndSendsItBack)
{
    givenOneSourceWithPages(0);
    dsm().NoticeOnEnable = MSG_CLOSEDSOK;
    dsm().CustomData = {9, 8, 7, 6, 5};
    imaging::TPageStripIO io;
    TStripAcquisition acquisition(io);
    TTwainParams& params = acquisition.TwainParams();
    params.SettingsOnly = true;
    EXPECT_TRUE(acquisition.Acquire(false));
    EXPECT_TRUE(dsm().EnabledUiOnly);
    EXPECT_EQ(params.SourceSettingsData, dsm().CustomData);
    EXPECT_TRUE(dsm().CustomDataReceived.empty());

    params.SettingsOnly = false;
    dsm().NoticeOnEnable = MSG_CLOSEDSREQ;
    EXPECT_FALSE(acquisition.Acquire(false));
    ASSERT_EQ(dsm().CustomDataReceived.size(), 1u);
    EXPECT_EQ(dsm().CustomDataReceived[0], dsm().CustomData);
    EXPECT_EQ(dsm().LibraryLoads, 1);  // both acquisitions found the library loaded
}

// The source claims 4096 bytes of custom data but holds only 3, so the earlier settings data {42}
// is kept and the acquisition still succeeds.
TEST_F(TwainSessionTest, CustomDataLongerThanItsBlockIsNotKept)
{
    givenOneSourceWithPages(0);
    dsm().NoticeOnEnable = MSG_CLOSEDSOK;
    dsm().CustomData = {1, 2, 3};
    dsm().CustomDataLength = 4096;
    imaging::TPageStripIO io;
    TStripAcquisition acquisition(io);
    acquisition.TwainParams().SettingsOnly = true;
    acquisition.TwainParams().SourceSettingsData = {42};
    EXPECT_TRUE(acquisition.Acquire(false));
    EXPECT_EQ(acquisition.TwainParams().SourceSettingsData, std::vector<std::uint8_t>{42});
}

TEST_F(TwainSessionTest, FailedCallsRecordTheConditionAndItsMessage)
{
    struct Case {
        TW_UINT16 condition;
        const char* message;
    };
    // Known codes map to their texts, while unknown ones such as 7, 8 and 300 become "Unknown
    // Condition N". The text is stored on the parameter set and also traced with the "Twain_DS : "
    // prefix.
    for (const Case& c : {Case{7, "Unknown Condition 7"}, Case{8, "Unknown Condition 8"},
                          Case{TWCC_CAPUNSUPPORTED, "Capability not supported by Source."},
                          Case{TWCC_PAPERDOUBLEFEED, "Transfer failed because of a feeder error"},
                          Case{TWCC_PAGIMO_DRIVERHUNG, "Scanner driver stopped answering and was ended."},
                          Case{TWCC_PAGIMO_DRIVERENDED, "Scanner driver ended unexpectedly."},
                          Case{300, "Unknown Condition 300"}}) {
        SCOPED_TRACE(c.message);
        dsm() = scripted::Script{};
        dsm().Sources = {"Only"};
        dsm().Failures.push_back({DG_CONTROL, DAT_CAPABILITY, MSG_GET, TWRC_FAILURE, c.condition, -1});
        TTwainParams params(true);
        EXPECT_FALSE(params.SupportsCapability(CAP_DUPLEX));
        EXPECT_EQ(params.LastConditionCode, c.condition);
        EXPECT_EQ(params.LastConditionText, c.message);
        EXPECT_GE(traceCount(std::string("Twain_DS : ") + c.message), 1);
    }
}

// An exception thrown on DAT_CAPABILITY is caught and traced, and the query answers false. Thrown
// on DAT_PARENT, it stops the manager from opening, so no sources are listed. The busy flag is
// cleared both times.
TEST_F(TwainSessionTest, ExceptionsInsideTheManagerNeverLeaveTheCall)
{
    dsm().Sources = {"Only"};
    dsm().ThrowOnDat = DAT_CAPABILITY;
    TTwainParams params(true);
    EXPECT_FALSE(params.SupportsCapability(CAP_DUPLEX));
    EXPECT_EQ(traceCount("Twain_DS : Exception -> scripted failure"), 1);
    EXPECT_FALSE(GlobalSettings().AcquisitionBusy);

    dsm().ThrowOnDat = DAT_PARENT;
    TTwainParams other(true);
    EXPECT_EQ(other.SourceCount(), 0);
    EXPECT_FALSE(GlobalSettings().AcquisitionBusy);
}

TEST_F(TwainSessionTest, FloatingPointTrapsAreMaskedDuringEveryCall)
{
    dsm().Sources = {"Only"};
    // The division-by-zero trap is turned on before any call. The manager records its traps on
    // each entry and must always see 0, while the trap is back on once the call returns.
    feenableexcept(FE_DIVBYZERO);
    TTwainParams params(true);
    const int count = params.SourceCount();
    const int trapsAfter = fegetexcept();
    // All traps are turned off before the checks so the rest of the test process runs without
    // them.
    fedisableexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(trapsAfter & FE_DIVBYZERO, FE_DIVBYZERO);
    ASSERT_FALSE(dsm().EnabledFpTraps.empty());
    for (int traps : dsm().EnabledFpTraps)
        EXPECT_EQ(traps, 0);
}

TEST_F(TwainSessionTest, ConditionQueryBelowStateThreeIsASequenceError)
{
    // The manager was never opened through this context, so the query answers TWCC_SEQERROR.
    TManagerCache cache;
    TwainContext context(cache);
    EXPECT_EQ(QueryConditionCode(context), TWCC_SEQERROR);
    EXPECT_EQ(ConditionMessage(TWCC_SEQERROR), "Illegal operation for current Source Manager Source state.");
    EXPECT_EQ(ConditionMessage(21), "Transfer failed because of a feeder error");
}

// With the busy flag set from outside, every operation is refused before any call reaches the
// manager, and the flag is left as it was found.
TEST_F(TwainSessionTest, BusyLayerRefusesEveryOperation)
{
    dsm().Sources = {"Only"};
    TTwainParams params(true);
    GlobalSettings().AcquisitionBusy = true;
    EXPECT_EQ(params.SourceCount(), 0);
    EXPECT_FALSE(params.SupportsCapability(CAP_DUPLEX));
    EXPECT_TRUE(dsm().Calls.empty());
    EXPECT_TRUE(GlobalSettings().AcquisitionBusy);  // not ours to clear
}

TEST_F(TwainSessionTest, AcquisitionIdentityCarriesTheParameterSetsTexts)
{
    givenOneSourceWithPages(1);
    imaging::TPageStripIO io;
    TStripAcquisition acquisition(io);
    // 40 characters are given but only 33 reach the source's ProductName. Fields left unset, such
    // as the manufacturer, arrive as "n/a".
    acquisition.TwainParams().IdentityProductName = std::string(40, 'P');
    acquisition.TwainParams().IdentityCountry = 33;
    EXPECT_TRUE(acquisition.Acquire(false));
    const TW_IDENTITY origin = dsm().LastOrigin;
    const int country = origin.Version.Country;
    const int protocolMajor = origin.ProtocolMajor;
    const int protocolMinor = origin.ProtocolMinor;
    const TW_UINT32 groups = origin.SupportedGroups;
    EXPECT_EQ(std::string(origin.ProductName), std::string(33, 'P'));
    EXPECT_EQ(std::string(origin.Manufacturer), "n/a");
    EXPECT_EQ(country, 33);
    EXPECT_EQ(protocolMajor, 1);
    EXPECT_EQ(protocolMinor, 9);
    EXPECT_EQ(groups, DG_CONTROL | DG_IMAGE);
    // The source is enabled with its dialog shown, as a modal dialog, and with a parent window.
    const TW_USERINTERFACE ui = dsm().LastUserInterface;
    const TW_BOOL showUi = ui.ShowUI;
    const TW_BOOL modalUi = ui.ModalUI;
    const TW_HANDLE parent = ui.hParent;
    EXPECT_EQ(showUi, kTwainTrue);
    EXPECT_EQ(modalUi, kTwainTrue);
    EXPECT_NE(parent, nullptr);
}

}  // namespace
}  // namespace pagimo::twain::testing
