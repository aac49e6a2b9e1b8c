/*
 * Tests CheckedResolution, which takes resolution text and the values a device offers and returns
 * either a dots-per-inch number or a refusal message. Text that is not a whole number raises a
 * platform::Error carrying its own message, in the same words for either language. Every other
 * case goes through the table: each Offer is written into a fresh TDoubleList and checked in
 * French and in English. The test expects either the case's number or a message that starts with
 * the language's "wrong resolution" prefix and contains the case's detail.
 */
#include "app/resolution_check.h"

#include "platform/error.h"

#include <gtest/gtest.h>

#include <vector>

namespace pagimo::app {
namespace {

// What a source offers: items, or a range when there are none (all zero: nothing known).
struct Offer {
    std::vector<double> items;
    double min = 0, max = 0, step = 0;

    // Items go in first and the range bounds after; an Offer built by items() leaves the range at
    // zero, and one built by range() adds no items.
    void fill(twain::TDoubleList& list) const {
        for (double value : items) list.Add(value);
        list.SetRangeMin(min);
        list.SetRangeMax(max);
        list.SetRangeStep(step);
    }
};

Offer range(double min, double max, double step) { return Offer{{}, min, max, step}; }
Offer items(const std::vector<double>& values) { return Offer{values}; }

struct Case {
    const char* name;
    std::string text;
    Offer device;
    int dpi;  // 0: refused
    const char* french;
    const char* english;
};

TEST(CheckedResolution, TextThatIsNoWholeNumberKeepsItsOwnMessage) {
    twain::TDoubleList device;
    // Each text is refused before any device check: "99999999999" is beyond int, "1.5" has a
    // fraction, and "" quotes as two bare quote marks.
    for (const std::string text : {"", "abc", "300 dpi", "99999999999", "1.5"}) {
        try {
            CheckedResolution(text, device, true);
            ADD_FAILURE() << text << " was taken";
        } catch (const platform::Error& error) {
            EXPECT_EQ(std::string(error.what()), "\"" + text + "\" is not a valid integer value");
        }
    }
}

TEST(CheckedResolution, TakesWhatTheDeviceDoesAndNamesWhatItDoesOtherwise) {
    std::vector<Case> cases;
    cases.push_back({"in range", "300", range(1, 1200, 1), 300, "", ""});
    cases.push_back({"range's end", "1200", range(1, 1200, 1), 1200, "", ""});
    cases.push_back({"beyond the range", "100000", range(1, 1200, 1), 0,
                     "le numériseur ne sait pas numériser à 100000 ppp (il fait de 1 à 1200 ppp)",
                     "the scanner cannot scan at 100000 dpi (it does 1 to 1200 dpi)"});
    // 150 lies between 100 and 600 but is not reached in steps of 100 from 100, so it is refused;
    // only the closing parenthesis of the message is checked.
    cases.push_back({"off the range's steps", "150", range(100, 600, 100), 0, "(il fait de 100 à 600 ppp)",
                     "(it does 100 to 600 dpi)"});
    cases.push_back({"an item", "200", items({100, 200, 300}), 200, "", ""});
    cases.push_back({"not an item", "150", items({100, 200, 300}), 0, "(il fait 100, 200, 300 ppp)",
                     "(it does 100, 200, 300 dpi)"});
    // An all-zero Offer means the device offers nothing, so any positive value such as 450 is
    // taken.
    cases.push_back({"device says nothing", "450", Offer{}, 450, "", ""});
    // A single item is only the value in force, not a limit: 600 is taken although the list holds
    // just 300.
    cases.push_back({"one value, the one in force", "600", items({300}), 600, "", ""});
    // These parse as whole numbers, so they come back as a refusal message instead of a raised
    // error.
    for (const char* text : {"0", "-300", "-0"})
        cases.push_back({text, text, range(1, 1200, 1), 0, "n'est pas un nombre de points par pouce positif",
                         "is not a positive number of dots per inch"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twain::TDoubleList device;
        c.device.fill(device);
        for (const bool english : {false, true}) {
            const std::variant<int, std::string> checked = CheckedResolution(c.text, device, english);
            if (c.dpi != 0) {
                ASSERT_TRUE(std::holds_alternative<int>(checked)) << std::get<std::string>(checked);
                EXPECT_EQ(std::get<int>(checked), c.dpi);
                continue;
            }
            ASSERT_TRUE(std::holds_alternative<std::string>(checked));
            const std::string& problem = std::get<std::string>(checked);
            // rfind with position 0 can only match at the start, so the result is 0 exactly when
            // the message begins with the prefix.
            EXPECT_EQ(problem.rfind(english ? "Wrong resolution: " : "Résolution incorrecte : ", 0), 0u) << problem;
            EXPECT_NE(problem.find(english ? c.english : c.french), std::string::npos) << problem;
        }
    }
}

}  // namespace
}  // namespace pagimo::app
