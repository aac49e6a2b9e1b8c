// Option descriptors and values as a backend might send them, held against SANE's rules: each
// broken one is named with its reason, sound ones pass, and the option set leaves out what is
// broken and refuses values that break their descriptor.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "sanedsm/option_check.h"
#include "sanedsm/option_panel.h"
#include "sanedsm/sane_options.h"

namespace pagimo::sanedsm {
namespace {

// Software may set and read these options; the "settable but unreadable" case shows reading is
// required once software can set.
constexpr SANE_Int kSelectable = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;

// The title starts as the name, so messages show only the name unless titled gives another; the
// constraint is left as OptionDescriptor has it.
OptionDescriptor option(const char* name, SANE_Value_Type type, SANE_Int size, SANE_Int cap = kSelectable) {
    OptionDescriptor d;
    d.name = name;
    d.title = name;
    d.type = type;
    d.size = size;
    d.cap = cap;
    return d;
}

// ranged, listed and chosen each set the constraint kind with its matching member and return the
// copy, so they wrap option() calls.
OptionDescriptor ranged(OptionDescriptor d, SANE_Word min, SANE_Word max, SANE_Word quant) {
    d.constraintType = SANE_CONSTRAINT_RANGE;
    d.range = {min, max, quant};
    return d;
}

OptionDescriptor listed(OptionDescriptor d, std::vector<SANE_Word> words) {
    d.constraintType = SANE_CONSTRAINT_WORD_LIST;
    d.words = std::move(words);
    return d;
}

OptionDescriptor chosen(OptionDescriptor d, std::vector<std::string> texts) {
    d.constraintType = SANE_CONSTRAINT_STRING_LIST;
    d.texts = std::move(texts);
    return d;
}

// A title other than the name puts both in messages, the title first: option "Scan resolution"
// (resolution).
OptionDescriptor titled(OptionDescriptor d, const char* title) {
    d.title = title;
    return d;
}

struct DescriptorCase {
    const char* what;
    OptionDescriptor descriptor;
    const char* problem;  // nullptr: sound
};

// The expected texts hold the checks' numbers: a fixed of 6 bytes is not a whole number of 4-byte
// words, "Color" needs 6 bytes with its end but has 5, and kMaxOptionBytes + 4 gives 1048580, over
// the 1048576 limit. A group passes with size -3, cap -1 and an empty list, so these fields go
// unchecked for groups; a button of size 0 passes while a number of size 0 fails.
TEST(OptionCheckTest, DescriptorsAreHeldToSanesRules) {
    const DescriptorCase cases[] = {
        {"int array with a range", ranged(option("gamma", SANE_TYPE_INT, 16), 0, 255, 1), nullptr},
        {"fixed with a list", listed(option("tl-x", SANE_TYPE_FIXED, 4), {0, SANE_FIX(2.5)}), nullptr},
        {"string with choices that fit", chosen(option("mode", SANE_TYPE_STRING, 6), {"Color", "Gray"}), nullptr},
        {"read-only value", option("button-state", SANE_TYPE_BOOL, 4, SANE_CAP_SOFT_DETECT), nullptr},
        {"set by hand, read by software", option("lamp", SANE_TYPE_BOOL, 4, SANE_CAP_HARD_SELECT | SANE_CAP_SOFT_DETECT),
         nullptr},
        {"button set without reading", option("calibrate", SANE_TYPE_BUTTON, 0, SANE_CAP_SOFT_SELECT), nullptr},
        {"group with anything in it", listed(option("", SANE_TYPE_GROUP, -3, -1), {}), nullptr},
        {"no name", option("", SANE_TYPE_INT, 4), "an option without a name: it has no name to find it by"},
        {"title shown with the name", titled(option("resolution", SANE_TYPE_INT, 0), "Scan resolution"),
         "option \"Scan resolution\" (resolution): a number of 0 bytes, not a whole number of words"},
        {"number of a word and a half", option("brightness", SANE_TYPE_FIXED, 6),
         "option \"brightness\": a number of 6 bytes, not a whole number of words"},
        {"negative size", option("brightness", SANE_TYPE_INT, -4),
         "option \"brightness\": a number of -4 bytes, not a whole number of words"},
        {"bool array", option("preview", SANE_TYPE_BOOL, 8),
         "option \"preview\": an on/off value of 8 bytes, not one word"},
        {"string without room for its end", option("mode", SANE_TYPE_STRING, 0),
         "option \"mode\": a text with room for 0 bytes holds not even its end"},
        {"value beyond the protocol's limit", option("gamma", SANE_TYPE_INT, kMaxOptionBytes + 4),
         "option \"gamma\": its value of 1048580 bytes is larger than 1048576 bytes"},
        {"range upside down", ranged(option("tl-x", SANE_TYPE_FIXED, 4), SANE_FIX(10), SANE_FIX(2.5), 0),
         "option \"tl-x\": its range's lowest value 10 is above its highest 2.5"},
        {"negative step", ranged(option("contrast", SANE_TYPE_INT, 4), 0, 10, -1),
         "option \"contrast\": its range's step -1 is negative"},
        {"range on a string", ranged(option("mode", SANE_TYPE_STRING, 8), 0, 1, 0),
         "option \"mode\": a range limits only numbers"},
        {"word list on a bool", listed(option("preview", SANE_TYPE_BOOL, 4), {0, 1}),
         "option \"preview\": a list of numbers limits only numbers"},
        {"string list on an int", chosen(option("depth", SANE_TYPE_INT, 4), {"8"}),
         "option \"depth\": a list of texts limits only texts"},
        {"empty word list", listed(option("depth", SANE_TYPE_INT, 4), {}),
         "option \"depth\": its list of values is empty"},
        {"empty string list", chosen(option("source", SANE_TYPE_STRING, 8), {}),
         "option \"source\": its list of choices is empty"},
        {"choice with no room for its end", chosen(option("mode", SANE_TYPE_STRING, 5), {"Gray", "Color"}),
         "option \"mode\": the choice \"Color\" is longer than its 5 bytes allow"},
        {"choice holding a zero byte", chosen(option("mode", SANE_TYPE_STRING, 8), {std::string("Gr\0y", 4)}),
         "option \"mode\": a choice holds a zero byte"},
        {"button with a constraint", listed(option("calibrate", SANE_TYPE_BUTTON, 0), {1}),
         "option \"calibrate\": a button has no value to limit"},
        {"set both ways", option("lamp", SANE_TYPE_BOOL, 4, kSelectable | SANE_CAP_HARD_SELECT),
         "option \"lamp\": it claims to be set both by software and by hand on the device"},
        {"settable but unreadable", option("lamp", SANE_TYPE_BOOL, 4, SANE_CAP_SOFT_SELECT),
         "option \"lamp\": it can be set by software but its value cannot be read"},
    };
    for (const DescriptorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> problem = descriptorProblem(c.descriptor);
        // Both sides fall back to "sound", so a missing problem matches a null expectation and a
        // mismatch prints both messages; SCOPED_TRACE names the case.
        EXPECT_EQ(problem.value_or("sound"), c.problem ? c.problem : "sound");
    }
}

struct WordsCase {
    const char* what;
    OptionDescriptor descriptor;
    std::vector<SANE_Word> words;
    const char* problem;
};

// Steps count from the range's lowest value: with -100 and a step of 4, -92 is two steps up while
// -90 is two and a half. A step of 0 allows any value, and the fixed case with a 0.5 mm step
// passes 100.3 mm, so fixed values are not held to steps.
TEST(OptionCheckTest, NumbersReadBackMustKeepTheirConstraint) {
    const OptionDescriptor stepped = ranged(option("brightness", SANE_TYPE_INT, 4), -100, 100, 4);
    const OptionDescriptor area = ranged(option("br-x", SANE_TYPE_FIXED, 4), 0, SANE_FIX(215.9), SANE_FIX(0.5));
    const OptionDescriptor depths = listed(option("depth", SANE_TYPE_INT, 4), {1, 8, 16});
    // 12 bytes hold three words, so the table's cases give three values and a shorter list is
    // refused.
    const OptionDescriptor table = ranged(option("gamma", SANE_TYPE_INT, 12), 0, 255, 0);
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit in int; fixed
    // values show as decimals, 215.9 coming back from SANE_FIX as 215.899994.
    const WordsCase cases[] = {
        {"ends of a range", table, {0, 255, 17}, nullptr},
        {"on its steps from the lowest", stepped, {-92}, nullptr},
        {"fixed off its steps", area, {SANE_FIX(100.3)}, nullptr},
        {"in the list", depths, {16}, nullptr},
        {"any number without a constraint", option("count", SANE_TYPE_INT, 4), {-2147483647 - 1}, nullptr},
        {"on and off", option("preview", SANE_TYPE_BOOL, 4), {SANE_TRUE}, nullptr},
        {"below the range", stepped, {-104}, "option \"brightness\": the value -104 is outside -100 to 100"},
        {"above a fixed range", area, {SANE_FIX(216)}, "option \"br-x\": the value 216 is outside 0 to 215.899994"},
        {"off the steps", stepped, {-90}, "option \"brightness\": the value -90 is not on its steps of 4 from -100"},
        {"one element out of range", table, {0, 256, 1}, "option \"gamma\": the value 256 is outside 0 to 255"},
        {"short array", table, {0, 1}, "option \"gamma\": 2 values came back, 3 expected"},
        {"not in the list", depths, {4}, "option \"depth\": the value 4 is not in its list"},
        {"bool neither on nor off", option("preview", SANE_TYPE_BOOL, 4), {2},
         "option \"preview\": the on/off value 2 is neither on nor off"},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> problem = wordsProblem(c.descriptor, c.words);
        EXPECT_EQ(problem.value_or("sound"), c.problem ? c.problem : "sound");
    }
}

// textProblem gets the value's raw bytes, takes the text up to the first zero byte and ignores
// what follows it; the text is filled in even when it is not a choice, as "Grey" shows, and no
// spaces are trimmed.
TEST(OptionCheckTest, TextsReadBackMustEndAndBeAChoice) {
    const OptionDescriptor mode = chosen(option("mode", SANE_TYPE_STRING, 6), {"Color", "Gray"});
    const OptionDescriptor free = option("name", SANE_TYPE_STRING, 4);
    // The descriptor is held by reference; mode and free outlive the cases.
    const struct {
        const OptionDescriptor& descriptor;
        std::string bytes;
        const char* text;
        const char* problem;
    } cases[] = {
        {mode, std::string("Gray\0\xff", 6), "Gray", nullptr},
        {mode, std::string("Color\0", 6), "Color", nullptr},
        {free, std::string("\0abc", 4), "", nullptr},
        {free, "abcd", nullptr, "option \"name\": its text does not end within its 4 bytes"},
        {mode, std::string("Grey\0\0", 6), "Grey", "option \"mode\": the text \"Grey\" is none of its choices"},
        {mode, std::string("Gray \0", 6), "Gray ", "option \"mode\": the text \"Gray \" is none of its choices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string text;
        const std::optional<std::string> problem = textProblem(c.descriptor, c.bytes, text);
        EXPECT_EQ(problem.value_or("sound"), c.problem ? c.problem : "sound");
        // Only cases with an expected text check it; "abcd" has none, so what textProblem leaves
        // there is not tested.
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
    }
}

// A device in this process: its descriptors and the bytes of each option's value.
class TableDevice final : public DeviceService {
public:
    // The tests below key the first descriptor's value as option 1.
    std::vector<OptionDescriptor> descriptors;
    std::map<SANE_Int, std::string> values;  // by option number

    SANE_Status optionDescriptors(std::uint32_t, std::vector<std::optional<OptionDescriptor>>& out) override {
        out.assign(descriptors.begin(), descriptors.end());
        return SANE_STATUS_GOOD;
    }
    // A set stores exactly size bytes; a get copies the smaller of size and the held bytes,
    // leaving the rest of the caller's buffer as it was. An option never set reads as empty, as
    // operator[] inserts it, and any action other than a set is served as a get.
    SANE_Status controlOption(std::uint32_t, SANE_Int option, SANE_Action action, void* value, std::size_t size,
                              SANE_Int* info) override {
        std::string& held = values[option];
        if (action == SANE_ACTION_SET_VALUE)
            held.assign(static_cast<const char*>(value), size);
        else
            std::memcpy(value, held.data(), std::min(size, held.size()));
        if (info)
            *info = 0;
        return SANE_STATUS_GOOD;
    }
    // Scanning calls answer SANE_STATUS_UNSUPPORTED: only the option path is exercised.
    SANE_Status getParameters(std::uint32_t, SANE_Parameters&) override { return SANE_STATUS_UNSUPPORTED; }
    SANE_Status start(std::uint32_t) override { return SANE_STATUS_UNSUPPORTED; }
    SANE_Status read(std::uint32_t, SANE_Byte*, SANE_Int, SANE_Int*, std::uint64_t) override {
        return SANE_STATUS_UNSUPPORTED;
    }
    SANE_Status lend(std::uint32_t, std::size_t, std::uint64_t, const ReadWait&, Lent&) override {
        return SANE_STATUS_UNSUPPORTED;
    }
    void cancel(std::uint32_t) override {}
};

// One word's bytes in this machine's order, the form controlOption hands back.
std::string word(SANE_Word value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

// Answers the BadOptionValue message, or "no error" when the call returns; other exceptions escape
// and fail the test.
std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const BadOptionValue& e) {
        return e.what();
    }
    return "no error";
}

// The two broken descriptors are an upside-down range, 10 above 0, and "Flatbed", 7 characters
// plus its end in 4 bytes; problems keeps them in descriptor order, and save() has three entries,
// one per sound option.
TEST(OptionCheckTest, OptionSetLeavesOutBrokenOptionsAndRefusesBadValues) {
    TableDevice device;
    device.descriptors = {
        listed(option("resolution", SANE_TYPE_INT, 4), {75, 150, 300}),
        chosen(option("mode", SANE_TYPE_STRING, 8), {"Color", "Gray"}),
        option("preview", SANE_TYPE_BOOL, 4),
        ranged(option("brightness", SANE_TYPE_INT, 4), 10, 0, 1),
        chosen(option("source", SANE_TYPE_STRING, 4), {"Flatbed"}),
    };
    // Keys are option numbers, the first descriptor being option 1; "ADF\0" fits source's 4 bytes,
    // but the descriptor itself is broken.
    device.values = {{1, word(150)}, {2, std::string("Gray\0\0\0\0", 8)}, {3, word(SANE_TRUE)}, {4, word(5)},
                     {5, std::string("ADF\0", 4)}};
    OptionSet options(DeviceHandle(device, 1));

    EXPECT_EQ(options.number("resolution"), 150);
    EXPECT_EQ(options.text("mode"), "Gray");
    EXPECT_EQ(options.flag("preview"), true);
    // Broken descriptors: as if the device had no such option, with the reason kept.
    EXPECT_FALSE(options.has("brightness"));
    EXPECT_FALSE(options.has("source"));
    // A left-out option answers std::nullopt rather than throwing.
    EXPECT_EQ(options.number("brightness"), std::nullopt);
    EXPECT_EQ(options.problems(),
              (std::vector<std::string>{"option \"brightness\": its range's lowest value 10 is above its highest 0",
                                        "option \"source\": the choice \"Flatbed\" is longer than its 4 bytes allow"}));
    // ASSERT stops the test here if the set is wrong, before the checks that change values.
    ASSERT_EQ(options.save().size(), 3u);

    // Changing the device's values after the set was built shows each read goes to the device
    // again and is checked afresh; the error text ends with that of SANE_STATUS_IO_ERROR.
    device.values[1] = word(600);
    // Eight bytes with no zero among them, so the text has no end within the option's size.
    device.values[2] = "Graysca\xff";
    device.values[3] = word(-1);
    EXPECT_EQ(errorOf([&] { options.number("resolution"); }),
              "option \"resolution\": the value 600 is not in its list: Error during device I/O");
    EXPECT_EQ(errorOf([&] { options.text("mode"); }),
              "option \"mode\": its text does not end within its 8 bytes: Error during device I/O");
    EXPECT_EQ(errorOf([&] { options.flag("preview"); }),
              "option \"preview\": the on/off value -1 is neither on nor off: Error during device I/O");
    // save() fails with the first bad value it meets, resolution's.
    EXPECT_EQ(errorOf([&] { options.save(); }),
              "option \"resolution\": the value 600 is not in its list: Error during device I/O");
}

// What a dialog is handed: nonsense from the device never reaches it as a value, and each piece
// of it is named for the user; the sound options around it are shown as they are.
TEST(OptionCheckTest, APanelShowsSoundOptionsAndNamesWhatTheDeviceGotWrong) {
    TableDevice device;
    // A group of size 0 and no caps is still sound, like the group case in the first test.
    OptionDescriptor group = option("", SANE_TYPE_GROUP, 0, 0);
    group.title = "Geometry";
    OptionDescriptor press = option("calibrate", SANE_TYPE_BUTTON, 0);
    // Numbered from 1, the group is option 1 and gamma option 7, matching the keys of values
    // below.
    device.descriptors = {
        group,
        listed(option("resolution", SANE_TYPE_INT, 4), {75, 150, 300}),
        chosen(option("mode", SANE_TYPE_STRING, 8), {"Color", "Gray"}),
        ranged(option("brightness", SANE_TYPE_INT, 4), 10, 0, 1),
        option("preview", SANE_TYPE_BOOL, 4),
        press,
        ranged(option("gamma", SANE_TYPE_INT, 12), 0, 255, 1),
    };
    // Resolution is option 2 and holds 600; preview is option 5 and gamma option 7, whose 12 bytes
    // give three words; nothing is kept for the calibrate button, option 6.
    device.values = {{2, word(600)},
                     {3, std::string("Gray\0\0\0\0", 8)},
                     {5, word(SANE_TRUE)},
                     {7, word(0) + word(128) + word(255)}};
    const OptionPanel panel = readPanel(DeviceHandle(device, 1));

    std::vector<std::string> names;
    for (const PanelOption& o : panel.options)
        names.push_back(o.descriptor.name);
    // brightness is dropped for its upside-down range, while resolution stays, shown without a
    // value, though 600 is outside its list.
    EXPECT_EQ(names, (std::vector<std::string>{"", "resolution", "mode", "preview", "calibrate", "gamma"}));
    EXPECT_EQ(panel.options[0].descriptor.title, "Geometry");
    EXPECT_FALSE(panel.options[1].hasValue);  // 600 is none of its choices
    EXPECT_TRUE(panel.options[1].words.empty());
    EXPECT_TRUE(panel.options[2].hasValue);
    EXPECT_EQ(panel.options[2].text, "Gray");
    EXPECT_EQ(panel.options[3].words, std::vector<SANE_Word>{SANE_TRUE});
    // The calibrate button has no value.
    EXPECT_FALSE(panel.options[4].hasValue);
    EXPECT_EQ(panel.options[5].words, (std::vector<SANE_Word>{0, 128, 255}));
    // Problems come in option order, mixing resolution's value problem with brightness's
    // descriptor problem; unlike OptionSet's errors they carry no I/O error suffix.
    EXPECT_EQ(panel.problems,
              (std::vector<std::string>{"option \"resolution\": the value 600 is not in its list",
                                        "option \"brightness\": its range's lowest value 10 is above its highest 0"}));
    // No source option: a flatbed, so a preview takes no sheet.
    EXPECT_TRUE(panel.canPreview);
    EXPECT_FALSE(panel.area.has_value());
}

}  // namespace
}  // namespace pagimo::sanedsm
