/*
 * Checks how each PDF object type writes itself, capturing the output as text through WrittenText.
 * Reals print bare when whole and with two decimals otherwise, whatever the C and C++ locales say.
 * Names and strings escape their special bytes, arrays and dictionaries use fixed spacing, and
 * dictionaries keep insertion order while looking keys up without regard to case. Streams put a
 * Length entry, refreshed on each write, before their data. They can move that data to a temporary
 * file and still write the same bytes, and they raise platform::Error when the output refuses
 * bytes.
 */
#include "pdf/pdf_objects.h"

#include "pdf/pdf_format.h"
#include "pdf_test_support.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <memory>

namespace pagimo::pdf {
namespace {

using testing::OpenTemporaryFiles;
using testing::WrittenText;

struct RealCase {
    double value;
    const char* text;
};

class RealFormat : public ::testing::TestWithParam<RealCase> {};

// Only whole values drop the decimals, so 0.333 gives 0.33 and 0.004 gives 0.00 rather than 0.
TEST_P(RealFormat, WritesIntegersBareAndFractionsWithTwoDecimals) {
    TPDFRealObject real(GetParam().value);
    EXPECT_EQ(WrittenText(real), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, RealFormat,
                         ::testing::Values(RealCase{1.0, "1"}, RealCase{0.5, "0.50"}, RealCase{396.0, "396"},
                                           RealCase{612.5, "612.50"}, RealCase{-3.0, "-3"}, RealCase{-0.5, "-0.50"},
                                           RealCase{0.333, "0.33"}, RealCase{0.004, "0.00"},
                                           RealCase{1234567.25, "1234567.25"}, RealCase{0.0, "0"}));

// A comma-decimal locale with grouping, as a German desktop has.
struct CommaDecimal : std::numpunct<char> {
    // Comma as the decimal mark and point grouping every three digits: 1234567.25 would read
    // 1.234.567,25 if formatting followed this facet.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class CommaLocale : public ::testing::Test {
protected:
    // The C locale set by setlocale and the C++ global locale are separate, and formatting may
    // consult either, so both are switched.
    void SetUp() override {
        // Later setlocale calls may overwrite the string this returns, so the name is copied
        // before anything changes.
        m_previousC = std::setlocale(LC_ALL, nullptr);
        // The real German locale when the machine has it; the C++ locale in any case.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) m_haveSystemLocale = true;
        // The facet locale has no name, so std::locale::global leaves the C locale from the line
        // above untouched; the returned previous locale is kept for TearDown.
        m_previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    }
    void TearDown() override {
        std::locale::global(m_previous);
        std::setlocale(LC_ALL, m_previousC.c_str());
    }
    std::string m_previousC;
    std::locale m_previous;
    bool m_haveSystemLocale = false;
};

TEST_F(CommaLocale, NumbersKeepThePointAndNoGrouping) {
    // Only when the German locale exists can the test prove that snprintf really prints a comma;
    // elsewhere only the C++ facet is in play.
    if (m_haveSystemLocale) {
        char buffer[16] = {};
        std::snprintf(buffer, sizeof buffer, "%.2f", 0.5);
        ASSERT_STREQ(buffer, "0,50") << "the locale under test must really use a comma";
    }
    for (const auto& [value, text] : {RealCase{1.0, "1"}, RealCase{0.5, "0.50"}, RealCase{396.0, "396"},
                                      RealCase{612.5, "612.50"}, RealCase{1234567.25, "1234567.25"}}) {
        TPDFRealObject real(value);
        EXPECT_EQ(WrittenText(real), text);
    }
    EXPECT_EQ(FormatFixed(-0.5), "-0.50");
    EXPECT_EQ(FormatInteger(1234567), "1234567");
}

// Integers print as plain decimals with their sign, booleans as keywords, and references as object
// number, generation and R.
TEST(PdfScalars, IntegersBooleansAndReferences) {
    TPDFIntegerObject minusOne(-1);
    EXPECT_EQ(WrittenText(minusOne), "-1");
    TPDFIntegerObject big(2147483647);
    EXPECT_EQ(WrittenText(big), "2147483647");
    TPDFBooleanObject yes(true), no(false);
    EXPECT_EQ(WrittenText(yes), "true");
    EXPECT_EQ(WrittenText(no), "false");
    TPDFRefObject ref(7, 0);
    EXPECT_EQ(WrittenText(ref), "7 0 R");
}

// Bytes outside the printable range become # plus two uppercase hex digits: space becomes #20,
// 0xE9 #E9, 0x7F #7F and 0x01 #01.
TEST(PdfNames, EscapesBytesOutsideThePrintableRange) {
    TPDFNameObject spaced(std::string("A B#", 4));
    EXPECT_EQ(WrittenText(spaced), "/A#20B#");
    TPDFNameObject plain("lm0");
    EXPECT_EQ(WrittenText(plain), "/lm0");
    TPDFNameObject high(std::string("caf\xE9\x7F\x01", 6));
    EXPECT_EQ(WrittenText(high), "/caf#E9#7F#01");
}

// Only the parentheses, the backslash and the five control bytes that have letter escapes are
// escaped. Other bytes, 0x01 and high bytes included, pass through raw.
TEST(PdfStrings, EscapesTheEightSpecialBytesOnly) {
    TPDFStringObject parens("a(b)\\c");
    EXPECT_EQ(WrittenText(parens), "(a\\(b\\)\\\\c)");
    TPDFStringObject controls(std::string("\b\t\n\f\r", 5));
    EXPECT_EQ(WrittenText(controls), "(\\b\\t\\n\\f\\r)");
    TPDFStringObject raw(std::string("\xE9\x01\x7F", 3));
    EXPECT_EQ(WrittenText(raw), std::string("(\xE9\x01\x7F)", 5));
}

// Every array element is followed by a space, so one element prints "[5 ]". A dictionary entry is
// "/Key value" plus a newline, nested dictionaries included, and an empty dictionary is "<< >>".
TEST(PdfContainers, ArraysAndDictionariesHaveTheirFixedSpacing) {
    TPDFArrayObject empty;
    EXPECT_EQ(WrittenText(empty), "[]");
    TPDFArrayObject one;
    one.Add(std::make_unique<TPDFIntegerObject>(5));
    EXPECT_EQ(WrittenText(one), "[5 ]");
    TPDFArrayObject box;
    for (int v : {0, 0, 612, 792}) box.Add(std::make_unique<TPDFIntegerObject>(v));
    EXPECT_EQ(WrittenText(box), "[0 0 612 792 ]");

    TPDFDictionaryObject none;
    EXPECT_EQ(WrittenText(none), "<< >>");
    TPDFDictionaryObject page;
    page.AddEntry("Type", std::make_unique<TPDFNameObject>("Page"));
    page.AddEntry("Count", std::make_unique<TPDFIntegerObject>(3));
    auto inner = std::make_unique<TPDFDictionaryObject>();
    inner->AddEntry("K", std::make_unique<TPDFIntegerObject>(-1));
    page.AddEntry("Parms", std::move(inner));
    EXPECT_EQ(WrittenText(page), "<< /Type /Page\n/Count 3\n/Parms << /K -1\n>>\n>>");
}

// AddEntry keeps keys that differ only in case. FindEntry and ReplaceEntry act on the first
// case-blind match, here Length, and leave length 2 alone; InsertEntry(0) puts Type at the front.
TEST(PdfContainers, DictionaryKeepsOrderAndLooksKeysUpWithoutCase) {
    TPDFDictionaryObject dict;
    dict.AddEntry("Length", std::make_unique<TPDFIntegerObject>(1));
    dict.AddEntry("Filter", std::make_unique<TPDFNameObject>("X"));
    dict.AddEntry("length", std::make_unique<TPDFIntegerObject>(2));
    dict.InsertEntry(0, "Type", std::make_unique<TPDFNameObject>("XObject"));
    ASSERT_NE(dict.FindEntry("LENGTH"), nullptr);
    EXPECT_EQ(dynamic_cast<TPDFIntegerObject*>(dict.FindEntry("LENGTH"))->Value, 1);
    EXPECT_EQ(dict.FindEntry("Missing"), nullptr);
    dict.ReplaceEntry("LENGTH", std::make_unique<TPDFIntegerObject>(9));
    EXPECT_EQ(WrittenText(dict), "<< /Type /XObject\n/Length 9\n/Filter /X\n/length 2\n>>");
}

// A borrowed entry is flagged NotOwned and is not destroyed with the dictionary, while the owned
// array goes with it.
TEST(PdfContainers, NotOwnedEntriesSurviveTheirContainer) {
    auto shared = std::make_unique<TPDFIntegerObject>(42);
    {
        TPDFDictionaryObject dict;
        dict.AddBorrowedEntry("Shared", *shared);
        auto array = std::make_unique<TPDFArrayObject>();
        dict.AddEntry("Owned", std::move(array));
    }
    EXPECT_TRUE(shared->NotOwned);
    EXPECT_EQ(WrittenText(*shared), "42");  // still alive (the sanitizer would object otherwise)
}

TEST(PdfStreams, FiveBytesAreFramedWithTheirLength) {
    TPDFStreamObject stream("hello", 5);
    EXPECT_EQ(WrittenText(stream), "<< /Length 5\n>>\nstream\nhello\nendstream");
}

// Each write sets Length from the current data, so after two more bytes the same entry becomes 5
// instead of a second Length being added.
TEST(PdfStreams, WritingTwiceKeepsOneLengthEntry) {
    TPDFStreamObject stream("abc", 3);
    stream.Dictionary->AddEntry("Filter", std::make_unique<TPDFNameObject>("RunLengthDecode"));
    const std::string first = WrittenText(stream);
    stream.AppendData("de", 2);
    const std::string second = WrittenText(stream);
    EXPECT_EQ(first, "<< /Length 3\n/Filter /RunLengthDecode\n>>\nstream\nabc\nendstream");
    EXPECT_EQ(second, "<< /Length 5\n/Filter /RunLengthDecode\n>>\nstream\nabcde\nendstream");
    EXPECT_EQ(stream.Dictionary->Entries.size(), 2u);
}

TEST(PdfStreams, SpilledStreamWritesTheSameBytesAndLeavesNoFile) {
    const int openBefore = OpenTemporaryFiles();
    std::string name;
    {
        // A zero byte, a newline and 0xFF check that spilling keeps binary data intact.
        const std::uint8_t bytes[] = {0x00, '\n', 0xFF};
        TPDFStreamObject stream(bytes, sizeof bytes);
        const std::string before = WrittenText(stream);
        // Spilling moves the data into a temporary file, empties Data and records the length in
        // SpillLength. The file stays open until the stream is destroyed, and is then closed and
        // removed.
        stream.SpillToTemporaryFile();
        ASSERT_TRUE(stream.IsSpilled());
        name = stream.SpillFile->name();
        EXPECT_NE(name.find("~pgtemp-"), std::string::npos);
        EXPECT_TRUE(stream.Data.empty());
        EXPECT_EQ(stream.SpillLength, 3);
        EXPECT_EQ(OpenTemporaryFiles(), openBefore + 1);
        EXPECT_EQ(WrittenText(stream), before);
        EXPECT_EQ(WrittenText(stream), before);  // the spill file is read from its start each time
    }
    EXPECT_EQ(OpenTemporaryFiles(), openBefore);
    EXPECT_NE(::access(name.c_str(), F_OK), 0);
}

TEST(PdfStreams, LargeSpilledStreamIsCopiedInChunks) {
    // Two full chunks plus 17 bytes make the copy end on a partial chunk. The i / 251 term keeps
    // the pattern from repeating every 256 bytes, so a shift by a multiple of 256 would show.
    std::vector<std::uint8_t> bytes(kSpillCopyChunk * 2 + 17);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
    TPDFStreamObject stream(bytes.data(), bytes.size());
    stream.SpillToTemporaryFile();
    const std::string text = WrittenText(stream);
    const std::string head = "<< /Length " + std::to_string(bytes.size()) + "\n>>\nstream\n";
    ASSERT_EQ(text.size(), head.size() + bytes.size() + 10);
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(head.size(), bytes.size()), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(text.substr(head.size() + bytes.size()), "\nendstream");
}

TEST(PdfStreams, SpillFailureKeepsTheData) {
    // Pointing TMPDIR at a folder that does not exist makes creating the temporary file fail; the
    // old value, or its absence, is put back right after the attempt.
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", "/nonexistent-pagimo-folder", 1);
    TPDFStreamObject stream("abc", 3);
    EXPECT_THROW(stream.SpillToTemporaryFile(), platform::Error);
    if (previous) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
    // A failed spill leaves the data in memory, so the stream writes as it did before.
    EXPECT_FALSE(stream.IsSpilled());
    EXPECT_EQ(WrittenText(stream), "<< /Length 3\n>>\nstream\nabc\nendstream");
}

TEST(PdfStreams, RefusedOutputRaisesAnError) {
    platform::MemoryStream memory;
    platform::LimitedStream full(memory, 10);
    // The output accepts 10 bytes, fewer than the framed stream needs.
    TPDFStreamObject stream("0123456789abcdef", 16);
    EXPECT_THROW(stream.Write(full), platform::Error);
}

}  // namespace
}  // namespace pagimo::pdf
