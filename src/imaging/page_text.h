#pragma once
// What recognition found on a page: its words with their boxes and confidence, grouped in lines,
// and the direction the text runs. Boxes are in pixels of the page as it was recognised, origin
// at the top left, right and bottom exclusive.

#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::imaging {

struct TTextBox {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    bool operator==(const TTextBox&) const = default;
};

struct TTextWord {
    std::string Text;  // UTF-8
    TTextBox Box;
    float Confidence = 0;  // 0 to 100

    bool operator==(const TTextWord&) const = default;
};

struct TTextLine {
    TTextBox Box;
    std::int32_t Baseline = 0;  // the row the letters stand on
    std::vector<TTextWord> Words;

    bool operator==(const TTextLine&) const = default;
};

enum class TTextDirection { LeftToRight, RightToLeft, TopToBottom };

struct TPageText {
    std::int32_t Width = 0;  // the page as recognised
    std::int32_t Height = 0;
    TTextDirection Direction = TTextDirection::LeftToRight;
    std::vector<TTextLine> Lines;

    bool operator==(const TPageText&) const = default;
};

// How recognition of a page went.
struct TPageRecognition {
    enum class State { Done, Failed };
    State Outcome = State::Done;
    TPageText Text;       // when Done
    std::string Failure;  // when Failed: why, for the journal
};

}  // namespace pagimo::imaging
