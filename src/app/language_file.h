#pragma once
// Class_lang.txt: for any control of the window a French and an English caption and hint, and
// for the window itself a French and an English caption. The window's `language` method applies
// it; these are its rules for cutting an entry's value into fields.

#include "platform/error.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pagimo::app {

class TControl;
class TForm1;

// At most this many characters of an entry's value are used.
inline constexpr std::size_t kLanguageValueLimit = 1000;
// The entry that names the window caption (letters A-Z without case).
inline constexpr const char* kWindowCaptionEntry = "Kapi.caption";
// Stands for a line break in a caption or hint.
inline constexpr char kLineBreakMark = '~';

// An entry lacks the field its language needs; ends the language step and start-up.
class TLanguageFileError : public platform::Error {
public:
    using platform::Error::Error;
};

// Without "|": the pieces between ";" (an empty one after a final ";" counts), then four empty
// fields. With "|": the pieces between "|" and ";", one more empty field in front when the
// value begins with "|", and no empty piece after a final "|".
std::vector<std::string> CutLanguageFields(const std::string& value);
// The pieces between ";" only (the window caption entry).
std::vector<std::string> CutAtSemicolons(const std::string& value);
// "~" becomes a line break.
std::string ExpandLineBreaks(std::string text);
// A caption with line breaks as list items: one per line, no item after a final break.
std::vector<std::string> CaptionLines(const std::string& text);

// Whether the file relabels the control: labels, lists, picture buttons, check boxes and glow
// buttons do; other classes keep their texts.
bool TakesLanguageTexts(const TControl& control);

// What follows Langue whether or not the file is there: the capability tab's buttons, whose
// class the file does not relabel, and the toolkit's own texts.
void FollowLanguageSetting(TForm1& form);

}  // namespace pagimo::app
