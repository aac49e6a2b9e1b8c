// The SANE wall against the test device: device list, typed options, and pages read the way a
// front end reads them (single pass, three pass, unknown length, feeder).

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <memory>
#include <vector>

#include "sanedsm/sane_test_env.h"
#include "sanedsm/page_reader.h"
#include "sanedsm/sane_options.h"
#include "sanedsm/sane_session.h"

namespace pagimo::sanedsm {
namespace {

// Each test gets a fresh session, device test:0 and its option set. TearDown destroys them in
// reverse order of creation because each is built from the one before it.
class SaneDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both environment settings are made before the session is created.
        testing::useProjectSaneConfig();
        testing::useBuiltSaneHost();
        m_session = std::make_unique<SaneSession>();
        m_device = std::make_unique<Device>(*m_session, "test:0");
        m_options = std::make_unique<OptionSet>(m_device->handle());
        // The test device keeps its options from one opening to the next: start each test
        // from the options it had first.
        static const std::vector<SavedOption> baseline = m_options->save();
        m_options->restore(baseline);
        // Small pages: a few millimetres at low resolution.
        m_options->setNumber("resolution", 50);
        m_options->setNumber("br-x", 20);
        m_options->setNumber("br-y", 30);
    }
    void TearDown() override {
        m_options.reset();
        m_device.reset();
        m_session.reset();
    }

    // Every row of the page, with the reader's final status.
    std::vector<std::uint8_t> readPage(PageReader& reader, SANE_Status& last, std::size_t rowsPerCall = 7) {
        const std::size_t rowBytes = static_cast<std::size_t>(reader.layout().bytesPerRow);
        std::vector<std::uint8_t> page;
        std::vector<std::uint8_t> strip(rowsPerCall * rowBytes);
        for (;;) {
            const ReadChunk chunk = reader.read(strip.data(), rowsPerCall);
            // Copies chunk.rows * rowBytes bytes; for example, 3 rows of 117 bytes copy 351 bytes.
            page.insert(page.end(), strip.begin(), strip.begin() + chunk.rows * rowBytes);
            last = chunk.status;
            if (chunk.status != SANE_STATUS_GOOD)
                return page;
        }
    }

    std::unique_ptr<SaneSession> m_session;
    std::unique_ptr<Device> m_device;
    std::unique_ptr<OptionSet> m_options;
};

// The machine's own scanners may appear in the list too, so only the two test devices are counted
// and checked.
TEST_F(SaneDeviceTest, ListsBothTestDevicesWithVendorAndModel) {
    const std::vector<DeviceInfo> devices = m_session->devices();
    int found = 0;
    for (const DeviceInfo& d : devices) {
        if (d.name == "test:0" || d.name == "test:1") {
            ++found;
            EXPECT_EQ(d.vendor, "Noname");
            EXPECT_EQ(d.model, "frontend-tester");
        }
    }
    EXPECT_EQ(found, 2);
}

// Opening test:99 must throw a SaneError whose message names the device and whose status is not
// GOOD.
TEST_F(SaneDeviceTest, OpeningAnUnknownDeviceNamesItAndTheReason) {
    try {
        Device missing(*m_session, "test:99");
        FAIL() << "opened a device that does not exist";
    } catch (const SaneError& e) {
        EXPECT_NE(std::string(e.what()).find("test:99"), std::string::npos);
        EXPECT_NE(e.status(), SANE_STATUS_GOOD);
    }
}

// setNumber returns the value the option really took. 5000 comes back as the range maximum 1200,
// and 99.6 rounds to 100 because the range steps by 1.
TEST_F(SaneDeviceTest, NumbersAreBroughtIntoTheirConstraint) {
    EXPECT_DOUBLE_EQ(m_options->setNumber("resolution", 300), 300);
    EXPECT_DOUBLE_EQ(m_options->setNumber("resolution", 5000), 1200);  // range maximum
    EXPECT_DOUBLE_EQ(m_options->setNumber("resolution", 99.6), 100);   // steps of 1
    const NumberConstraint range = m_options->numberConstraint("resolution");
    EXPECT_EQ(range.kind, NumberConstraint::Kind::Range);
    EXPECT_DOUBLE_EQ(range.max, 1200);
    // Geometry is fixed point and unquantised in the project configuration.
    EXPECT_NEAR(m_options->setNumber("br-x", 215.91), 215.91, 1e-4);
    EXPECT_DOUBLE_EQ(m_options->numberConstraint("br-y").max, 360);
    const NumberConstraint depths = m_options->numberConstraint("depth");
    EXPECT_EQ(depths.kind, NumberConstraint::Kind::List);
    // depth is a word list, and nearest(12) is expected to pick 8.
    EXPECT_DOUBLE_EQ(depths.nearest(12), 8);
}

TEST_F(SaneDeviceTest, TextsMustBeOneOfTheChoices) {
    const std::vector<std::string> modes = m_options->textChoices("mode");
    EXPECT_NE(std::find(modes.begin(), modes.end(), "Color"), modes.end());
    EXPECT_EQ(m_options->setText("mode", "Color"), "Color");
    // A choice outside the list throws, and the earlier "Color" remains.
    EXPECT_THROW(m_options->setText("mode", "Infrared"), SaneError);
    EXPECT_EQ(m_options->text("mode").value_or(""), "Color");
    // An unknown option reads as an empty optional but throws on a set.
    EXPECT_FALSE(m_options->number("no-such-option").has_value());
    EXPECT_THROW(m_options->setNumber("no-such-option", 1), SaneError);
}

// The test options offer every type and constraint: none may be taken for broken, and every
// value the device reads back must pass.
TEST_F(SaneDeviceTest, EveryTestOptionKeepsSanesRules) {
    // Turning this flag on makes the backend show its options of every type and constraint. It is
    // turned off again at the end of the test.
    m_options->setFlag("enable-test-options", true);
    EXPECT_TRUE(m_options->has("int-constraint-array-constraint-word-list"));
    EXPECT_TRUE(m_options->has("string-constraint-string-list"));
    // problems() lists options found breaking SANE's rules, and the list must be empty here.
    EXPECT_EQ(m_options->problems(), std::vector<std::string>{});
    std::vector<SavedOption> saved;
    EXPECT_NO_THROW(saved = m_options->save());
    EXPECT_TRUE(std::any_of(saved.begin(), saved.end(), [](const SavedOption& o) { return o.name == "fixed"; }));
    m_options->setFlag("enable-test-options", false);
}

TEST_F(SaneDeviceTest, SavedOptionsComeBackAndBadValuesAreConstrained) {
    m_options->setText("mode", "Color");
    m_options->setNumber("resolution", 75);
    std::vector<SavedOption> saved = m_options->save();
    m_options->setText("mode", "Gray");
    m_options->setNumber("resolution", 150);
    // restore returns how many options it set, and here it must be more than zero.
    EXPECT_GT(m_options->restore(saved), 0);
    EXPECT_EQ(m_options->text("mode").value_or(""), "Color");
    EXPECT_DOUBLE_EQ(m_options->number("resolution").value_or(0), 75);

    // Outside values are clamped; a wrong word count or type is refused.
    for (SavedOption& option : saved) {
        if (option.name == "resolution")
            option.words = {SANE_Word{1} << 30};
        if (option.name == "br-x")
            option.words.push_back(0);
        if (option.name == "mode")
            option.type = SANE_TYPE_INT;
    }
    m_options->restore(saved);
    EXPECT_DOUBLE_EQ(m_options->number("resolution").value_or(0), 1200);
    EXPECT_EQ(m_options->text("mode").value_or(""), "Color");
}

// mode and depth are the options to set, threePass turns the three-pass flag on, and channels is
// the count the layout must report.
struct PageCase {
    const char* name;
    const char* mode;
    int depth;
    bool threePass;
    int channels;
};

// Test listings show the case's name rather than its bytes.
void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

// Derives from the fixture, so every page case starts from the same small-page setup.
class SanePageTest : public SaneDeviceTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(SanePageTest, ReadsEveryRowOfTheAnnouncedSize) {
    const PageCase& c = GetParam();
    m_options->setText("mode", c.mode);
    m_options->setNumber("depth", c.depth);
    if (c.threePass)
        m_options->setFlag("three-pass", true);
    m_options->setText("test-picture", "Color pattern");
    PageReader reader(m_device->handle());
    ASSERT_EQ(reader.start(), SANE_STATUS_GOOD);
    const PageLayout layout = reader.layout();
    // 20 x 30 mm at 50 dpi, truncated as the device does.
    EXPECT_EQ(layout.width, 39);
    EXPECT_EQ(layout.height, 59);
    EXPECT_EQ(layout.channels, c.channels);
    EXPECT_EQ(layout.depth, c.depth);
    SANE_Status last = SANE_STATUS_GOOD;
    const std::vector<std::uint8_t> page = readPage(reader, last);
    EXPECT_EQ(last, SANE_STATUS_EOF);
    // A complete page holds exactly height rows of bytesPerRow bytes each.
    EXPECT_EQ(page.size(), static_cast<std::size_t>(layout.height) * static_cast<std::size_t>(layout.bytesPerRow));
    EXPECT_EQ(reader.rowsRead(), layout.height);
}

// The last argument names each instance after its case, for example
// SanePageTest/ReadsEveryRowOfTheAnnouncedSize/Grey16.
INSTANTIATE_TEST_SUITE_P(Modes, SanePageTest,
                         ::testing::Values(PageCase{"LineArt", "Gray", 1, false, 1}, PageCase{"Grey", "Gray", 8, false, 1},
                                           PageCase{"Grey16", "Gray", 16, false, 1},
                                           PageCase{"Colour", "Color", 8, false, 3},
                                           PageCase{"ThreePass", "Color", 8, true, 3},
                                           PageCase{"ThreePass16", "Color", 16, true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The single-pass page is read at 1000 rows per call, which takes the whole 59-row page in one
// call. cancel() ends that scan before the three-pass one starts. The order GBR checks that frames
// arriving out of RGB order are still woven into the same rows.
TEST_F(SaneDeviceTest, ThreePassColourWeavesTheSameRowsAsSinglePass) {
    m_options->setText("mode", "Color");
    m_options->setText("test-picture", "Color pattern");
    SANE_Status last = SANE_STATUS_GOOD;
    PageReader single(m_device->handle());
    ASSERT_EQ(single.start(), SANE_STATUS_GOOD);
    const std::vector<std::uint8_t> singlePage = readPage(single, last, 1000);
    m_device->handle().cancel();
    m_options->setFlag("three-pass", true);
    m_options->setText("three-pass-order", "GBR");
    PageReader three(m_device->handle());
    ASSERT_EQ(three.start(), SANE_STATUS_GOOD);
    const std::vector<std::uint8_t> threePage = readPage(three, last, 3);
    EXPECT_EQ(threePage, singlePage);
    // The page must not be all zero bytes, otherwise the equality above would prove nothing.
    EXPECT_NE(std::count(singlePage.begin(), singlePage.end(), 0), static_cast<long>(singlePage.size()));
}

// A hand scanner announces height -1, which means unknown length. The page ends at EOF, and its
// size must equal the rows received times bytesPerRow.
TEST_F(SaneDeviceTest, UnknownLengthPagesEndWithTheRowsReceived) {
    m_options->setFlag("hand-scanner", true);
    PageReader reader(m_device->handle());
    ASSERT_EQ(reader.start(), SANE_STATUS_GOOD);
    EXPECT_EQ(reader.layout().height, -1);
    SANE_Status last = SANE_STATUS_GOOD;
    const std::vector<std::uint8_t> page = readPage(reader, last, 16);
    EXPECT_EQ(last, SANE_STATUS_EOF);
    EXPECT_GT(reader.rowsRead(), 0);
    EXPECT_EQ(page.size(), static_cast<std::size_t>(reader.rowsRead()) * static_cast<std::size_t>(reader.layout().bytesPerRow));
}

TEST_F(SaneDeviceTest, TheFeederEmptiesAfterTenPages) {
    m_options->setText("source", "Automatic Document Feeder");
    PageReader reader(m_device->handle());
    int pages = 0;
    SANE_Status status = SANE_STATUS_GOOD;
    // The limit of 20 pages keeps a feeder that never empties from looping forever. The tenth page
    // must be followed by NO_DOCS from start().
    while ((status = reader.start()) == SANE_STATUS_GOOD && pages < 20) {
        SANE_Status last = SANE_STATUS_GOOD;
        readPage(reader, last, 100);
        ASSERT_EQ(last, SANE_STATUS_EOF);
        ++pages;
    }
    EXPECT_EQ(status, SANE_STATUS_NO_DOCS);
    EXPECT_EQ(pages, 10);
}

TEST_F(SaneDeviceTest, AForcedReadStatusEndsThePage) {
    // The test device's own fault option makes its reads answer JAMMED. readPage stops there, and
    // the reader must then report the page as ended.
    m_options->setText("read-return-value", "SANE_STATUS_JAMMED");
    PageReader reader(m_device->handle());
    ASSERT_EQ(reader.start(), SANE_STATUS_GOOD);
    SANE_Status last = SANE_STATUS_GOOD;
    readPage(reader, last);
    EXPECT_EQ(last, SANE_STATUS_JAMMED);
    EXPECT_TRUE(reader.pageEnded());
}

}  // namespace
}  // namespace pagimo::sanedsm
