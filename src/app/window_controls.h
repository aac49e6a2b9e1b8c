#pragma once
// The controls of the main window as plain data: name, class, caption, hint, items, checked
// state, tag, and the look a toolkit needs to draw them. A control tells its owner about every
// change, so a front end can follow; clicks run the handler the window bound to them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pagimo::app {

class TControlOwner;

// A colour as red, green, blue.
struct TColor {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    bool operator==(const TColor&) const = default;
};

inline constexpr TColor clWhite{255, 255, 255};
inline constexpr TColor clBlack{0, 0, 0};
inline constexpr TColor clNavy{0, 0, 128};

struct TFont {
    std::string Name = "Arial";
    int Size = 8;  // points
    bool Bold = false;
    TColor Color = clBlack;
    bool operator==(const TFont&) const = default;
};

// What changed, so a front end refreshes only that.
enum class TChange {
    Caption,
    Hint,
    Enabled,
    Visible,
    Items,
    ItemIndex,
    Checked,
    Lines,
    ActivePage,
    Position,
    Timer,
    Image,   // the image of a view or the pages of the strip
    Zoom,
    Selection,
    WindowState,
    Look,    // style settings (strip look after activation)
};

class TControl {
public:
    TControl(TControlOwner* owner, std::string name, std::string className);
    virtual ~TControl() = default;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const std::string& Name() const { return m_name; }
    const std::string& ClassName() const { return m_className; }

    const std::string& Caption() const { return m_caption; }
    void SetCaption(std::string text);
    const std::string& Hint() const { return m_hint; }
    void SetHint(std::string text);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    bool Visible() const { return m_visible; }
    void SetVisible(bool value);

    std::int32_t Tag = 0;
    TFont Font;
    TColor Color = clWhite;  // background, where the control has one

    // Runs the click handler (when bound); exceptions go to the caller.
    std::function<void(TControl& sender)> OnClick;
    virtual void Click();

protected:
    void changed(TChange what);

private:
    TControlOwner* m_owner;
    std::string m_name;
    std::string m_className;
    std::string m_caption;
    std::string m_hint;
    bool m_enabled = true;
    bool m_visible = true;
};

// Receives every change of the controls it owns.
class TControlOwner {
public:
    virtual ~TControlOwner() = default;
    virtual void ControlChanged(const TControl& control, TChange what) = 0;
};

class TLabel final : public TControl {
public:
    TLabel(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TLabel") {}
};

// A picture button; shows an icon, its caption normally empty.
class TSpeedButton final : public TControl {
public:
    TSpeedButton(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TSpeedButton") {}
    bool Flat = true;
};

class TGlowButton final : public TControl {
public:
    TGlowButton(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TGlowButton") {}
};

class TButton final : public TControl {
public:
    TButton(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TButton") {}
};

// A button that counts something: its caption is its label and the count ("Pages vides : 3").
// The language file sets the label.
class TCountButton final : public TControl {
public:
    TCountButton(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TCountButton") {}
    const std::string& Label() const { return m_label; }
    void SetLabel(std::string text);
    int Count() const { return m_count; }
    void SetCount(int count);

private:
    void showCount();
    std::string m_label;
    int m_count = 0;
};

// A check box whose caption stands left of the box. A click toggles it, then runs the handler.
class TOfficeCheckBox final : public TControl {
public:
    TOfficeCheckBox(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TOfficeCheckBox") {}
    bool Checked() const { return m_checked; }
    void SetChecked(bool value);  // no click event
    void Click() override;
    bool CaptionLeft = true;

private:
    bool m_checked = false;
};

// A drop-down list that cannot be edited: its text is the selected item, or empty.
class TComboBox final : public TControl {
public:
    TComboBox(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TComboBox") {}

    const std::vector<std::string>& Items() const { return m_items; }
    std::int32_t ItemCount() const { return static_cast<std::int32_t>(m_items.size()); }
    // Replaces the items; the selection is cleared.
    void SetItems(std::vector<std::string> items);
    void AddItem(std::string item);
    void ClearItems();  // no items, no selection

    std::int32_t ItemIndex() const { return m_itemIndex; }
    // An index outside the items leaves no item selected (-1).
    void SetItemIndex(std::int32_t index);
    std::string Text() const;

    // Runs when the list is opened (before it shows its items).
    std::function<void(TControl& sender)> OnDropDown;
    void DropDown();

private:
    std::vector<std::string> m_items;
    std::int32_t m_itemIndex = -1;
};

// A multi-line text box. Added text holding line breaks becomes several lines.
class TMemo final : public TControl {
public:
    TMemo(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TMemo") {}
    const std::vector<std::string>& Lines() const { return m_lines; }
    void Add(const std::string& text);
    void Clear();
    bool VerticalScrollBar = true;

private:
    std::vector<std::string> m_lines;
};

class TTabSheet final : public TControl {
public:
    TTabSheet(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TTabSheet") {}
};

class TPageControl final : public TControl {
public:
    TPageControl(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TPageControl") {}
    std::vector<TTabSheet*> Pages;
    int Width = 0;
    std::int32_t ActivePageIndex() const { return m_activePageIndex; }
    void SetActivePageIndex(std::int32_t index);  // ignored outside the pages
    TTabSheet* ActivePage() const;

private:
    std::int32_t m_activePageIndex = 0;
};

class TPanel final : public TControl {
public:
    TPanel(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TPanel") {}
    int Width = 0;   // 0: the width the layout gives it
    int Height = 0;  // 0: the height the layout gives it
};

class TShape final : public TControl {
public:
    TShape(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TShape") {}
    int Height = 0;
};

class TProgressBar final : public TControl {
public:
    TProgressBar(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TProgressBar") {}
    int Min = 0;
    int Max = 100;
    int Width = 0;
    int Position() const { return m_position; }
    void SetPosition(int value);  // kept within Min..Max

private:
    int m_position = 0;
};

// A one-shot or repeating timer; the host runs OnTimer once Interval has passed while enabled.
class TTimer final : public TControl {
public:
    TTimer(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TTimer") {}
    bool TimerEnabled() const { return m_timerEnabled; }
    void SetTimerEnabled(bool value);
    int Interval = 1000;  // milliseconds
    std::function<void(TControl& sender)> OnTimer;
    void Fire();  // what the host calls when the interval has passed

private:
    bool m_timerEnabled = false;
};

// Save-file dialog settings; the toolkit shows it.
class TSaveDialog final : public TControl {
public:
    TSaveDialog(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TSaveDialog") {}
    std::string DefaultExt;
    std::string Filter;    // "Description|*.ext"
    std::string FileName;  // proposed, then chosen
};

// Image open-file dialog: every format the image readers know, with a preview.
class TOpenImageDialog final : public TControl {
public:
    TOpenImageDialog(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TOpenImageDialog") {}
    std::string Filter;    // empty: every readable image format
    std::string FileName;  // the first file chosen
    std::vector<std::string> Files;  // every file chosen, in the dialog's order
    bool Preview = true;
};

// Letters a-z and A-Z compared without case; every other byte as it stands.
bool SameTextAscii(const std::string& a, const std::string& b);
std::string UpperCaseAscii(std::string text);

}  // namespace pagimo::app
