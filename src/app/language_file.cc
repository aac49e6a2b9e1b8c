/*
 * Loads the window's texts from the language file. Each name=value line names a control (or the
 * window caption) and carries semicolon-separated fields: French caption, English caption, French
 * hint, English hint. A bar may separate the captions from the hints. Values are split into fields
 * and the chosen pair is handed to controls by class. A missing field throws TLanguageFileError
 * naming the file and line.
 */
#include "app/language_file.h"

#include "app/main_window.h"
#include "app/text_decoding.h"
#include "platform/program_folder.h"

#include <filesystem>

namespace pagimo::app {

namespace {

constexpr char kFieldSeparator = ';';
constexpr char kHintSeparator = '|';
constexpr std::size_t kPaddingFields = 4;

// Keeps empty pieces: "a;;b" gives {"a", "", "b"}, and an empty value gives {""}.
std::vector<std::string> cutAt(const std::string& value, const std::string& separators) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = value.find_first_of(separators, start);
        pieces.push_back(value.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return pieces;
        start = at + 1;
    }
}

struct LanguageTexts {
    std::string Caption;
    std::string Hint;
};

// The field of an entry, or the error that names the file, the line and what is missing.
const std::string& field(const std::vector<std::string>& fields, std::size_t index, const std::string& path,
                         std::size_t lineNumber, const std::string& name) {
    // Throws when a needed field is absent. A line that lacks the chosen language's hint field
    // throws even though its caption is present.
    if (index < fields.size()) return fields[index];
    throw TLanguageFileError("Language file \"" + path + "\", line " + std::to_string(lineNumber) + ": the entry \"" +
                             name + "\" has no field " + std::to_string(index) + " (list index out of bounds)");
}

// Gives the texts to the controls whose class takes them; others stay as they are.
void applyTexts(TControl& control, const LanguageTexts& texts) {
    if (!TakesLanguageTexts(control)) return;
    // A combo box takes the caption as its list of items, one per line. A count button takes it as
    // its label.
    if (control.ClassName() == "TComboBox")
        static_cast<TComboBox&>(control).SetItems(CaptionLines(texts.Caption));
    else if (control.ClassName() == "TCountButton")
        static_cast<TCountButton&>(control).SetLabel(texts.Caption);
    else
        control.SetCaption(texts.Caption);
    control.SetHint(texts.Hint);
}

}  // namespace

bool TakesLanguageTexts(const TControl& control) {
    const std::string& kind = control.ClassName();
    return kind == "TComboBox" || kind == "TLabel" || kind == "TSpeedButton" || kind == "TOfficeCheckBox" ||
           kind == "TGlowButton" || kind == "TCountButton";
}

std::vector<std::string> CutLanguageFields(const std::string& value) {
    if (value.find(kHintSeparator) == std::string::npos) {
        std::vector<std::string> fields = cutAt(value, std::string(1, kFieldSeparator));
        // Without a bar, four empty fields are appended so the hint indices always exist. For
        // example, "Ouvrir;Open" gets empty hints.
        fields.insert(fields.end(), kPaddingFields, std::string());
        return fields;
    }
    std::vector<std::string> fields = cutAt(value, std::string{kFieldSeparator, kHintSeparator});
    // A trailing bar would leave one empty last piece, which is dropped. "a;b|" then has no hint
    // fields, and field() throws for it.
    if (value.back() == kHintSeparator) fields.pop_back();
    // A leading bar puts an empty field in front. "|x;y" gives {"", "", "x", "y"}: empty captions,
    // hints x and y.
    if (value.front() == kHintSeparator) fields.insert(fields.begin(), std::string());
    return fields;
}

std::vector<std::string> CutAtSemicolons(const std::string& value) {
    return cutAt(value, std::string(1, kFieldSeparator));
}

std::string ExpandLineBreaks(std::string text) {
    for (char& c : text)
        if (c == kLineBreakMark) c = '\n';
    return text;
}

std::vector<std::string> CaptionLines(const std::string& text) { return SplitLines(text); }

void FollowLanguageSetting(TForm1& form) {
    const bool english = form.English();
    form.num_test.SetCaption(english ? "Start the test" : "Démarrer le test");
    form.num_arreter.SetCaption(english ? "Stop" : "Arrêter");
    form.Toolkit().ApplyLanguage(english);
}

void TForm1::language(const std::string& code) {
    const bool french = code == "F";
    const std::string path = platform::joinPath(platform::programFolder(), kLanguageFileName);
    std::error_code error;
    // A missing file is logged and leaves every text unchanged, including the two tab captions set
    // below.
    if (!std::filesystem::is_regular_file(path, error)) {
        Memo1.Add(french ? "Fichier de langages absent!" : "Languages file not found!");
        return;
    }
    const std::vector<std::string> lines = ReadTextFileLines(path);
    TabSheet3.SetCaption(french ? "Journal" : "Logs");
    TabSheet4.SetCaption(french ? "Capacités" : "Capacity");

    // Any code other than "F" selects the English fields.
    const std::size_t captionField = french ? 0 : 1;
    const std::size_t hintField = french ? 2 : 3;
    std::string name, value;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!SplitNameValue(lines[i], name, value)) continue;
        // The value is shortened to kLanguageValueLimit before being split, so fields beyond that
        // length are lost.
        value = Utf8Prefix(value, kLanguageValueLimit);
        const std::size_t lineNumber = i + 1;
        if (SameTextAscii(name, kWindowCaptionEntry)) {
            // The window caption uses CutAtSemicolons, which adds no padding and ignores bars, so
            // only a caption field is required.
            SetCaption(field(CutAtSemicolons(value), captionField, path, lineNumber, name));
            continue;
        }
        TControl* control = FindControl(name);
        // Names that match no control are skipped silently.
        if (control == nullptr) continue;
        const std::vector<std::string> fields = CutLanguageFields(value);
        const LanguageTexts texts{ExpandLineBreaks(field(fields, captionField, path, lineNumber, name)),
                                  ExpandLineBreaks(field(fields, hintField, path, lineNumber, name))};
        applyTexts(*control, texts);
    }
}

}  // namespace pagimo::app
