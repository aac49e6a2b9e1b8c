/*
 * Gives each control its setters and events. Each setter stores the value and, only when it
 * differs, reports the kind of change to the owner through changed, so a front end refreshes just
 * that; Click, DropDown and Fire run the bound handler if there is one. TCountButton builds its
 * caption from label and count, TOfficeCheckBox toggles before its handler runs, and the ASCII
 * helpers fold only a to z.
 */
#include "app/window_controls.h"

#include <algorithm>

namespace pagimo::app {

TControl::TControl(TControlOwner* owner, std::string name, std::string className)
    : m_owner(owner), m_name(std::move(name)), m_className(std::move(className)) {}

void TControl::changed(TChange what) {
    // A control without an owner still keeps its state; it just tells nobody.
    if (m_owner != nullptr) m_owner->ControlChanged(*this, what);
}

void TControl::SetCaption(std::string text) {
    // Equal values return early, so setting the same caption twice sends one notification.
    if (text == m_caption) return;
    m_caption = std::move(text);
    changed(TChange::Caption);
}

void TControl::SetHint(std::string text) {
    if (text == m_hint) return;
    m_hint = std::move(text);
    changed(TChange::Hint);
}

void TControl::SetEnabled(bool value) {
    if (value == m_enabled) return;
    m_enabled = value;
    changed(TChange::Enabled);
}

void TControl::SetVisible(bool value) {
    if (value == m_visible) return;
    m_visible = value;
    changed(TChange::Visible);
}

void TControl::Click() {
    if (OnClick) OnClick(*this);
}

void TCountButton::SetLabel(std::string text) {
    m_label = std::move(text);
    showCount();
}

void TCountButton::SetCount(int count) {
    m_count = count;
    showCount();
}

void TCountButton::showCount() {
    // Label "Pages vides :" with count 3 gives "Pages vides : 3"; SetCaption is skipped when the
    // caption already reads so.
    const std::string caption = m_label + " " + std::to_string(m_count);
    if (caption != Caption()) SetCaption(caption);
}

void TOfficeCheckBox::SetChecked(bool value) {
    if (value == m_checked) return;
    m_checked = value;
    changed(TChange::Checked);
}

void TOfficeCheckBox::Click() {
    // Toggling first lets the handler read the new state.
    SetChecked(!m_checked);
    TControl::Click();
}

void TComboBox::SetItems(std::vector<std::string> items) {
    m_items = std::move(items);
    // The owner hears Items only, not ItemIndex, even when a selection was dropped.
    m_itemIndex = -1;
    changed(TChange::Items);
}

void TComboBox::AddItem(std::string item) {
    // Appending leaves the current selection valid, so the index is untouched.
    m_items.push_back(std::move(item));
    changed(TChange::Items);
}

void TComboBox::ClearItems() { SetItems({}); }

void TComboBox::SetItemIndex(std::int32_t index) {
    // With three items, 2 selects the last one, while 3 or -5 give -1.
    const std::int32_t chosen = index >= 0 && index < ItemCount() ? index : -1;
    if (chosen == m_itemIndex) return;
    m_itemIndex = chosen;
    changed(TChange::ItemIndex);
}

std::string TComboBox::Text() const {
    return m_itemIndex >= 0 ? m_items[static_cast<std::size_t>(m_itemIndex)] : std::string();
}

void TComboBox::DropDown() {
    if (OnDropDown) OnDropDown(*this);
}

void TMemo::Add(const std::string& text) {
    // CR LF, CR and LF each break the line, as the text box shows it.
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            m_lines.push_back(std::move(line));
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // The text after the last break always becomes a line, so "a\n" adds "a" and an empty line,
    // and empty text adds one empty line.
    m_lines.push_back(std::move(line));
    changed(TChange::Lines);
}

void TMemo::Clear() {
    m_lines.clear();
    changed(TChange::Lines);
}

void TPageControl::SetActivePageIndex(std::int32_t index) {
    // Out-of-range or unchanged indexes are ignored with no notification.
    if (index < 0 || static_cast<std::size_t>(index) >= Pages.size() || index == m_activePageIndex) return;
    m_activePageIndex = index;
    changed(TChange::ActivePage);
}

TTabSheet* TPageControl::ActivePage() const {
    // With no pages, the default index 0 still yields nullptr.
    if (m_activePageIndex < 0 || static_cast<std::size_t>(m_activePageIndex) >= Pages.size()) return nullptr;
    return Pages[static_cast<std::size_t>(m_activePageIndex)];
}

void TProgressBar::SetPosition(int value) {
    // Raising the upper bound to at least Min keeps std::clamp's bounds ordered. With Min 0 and
    // Max 100, 150 becomes 100; if Max is below Min, every value becomes Min.
    const int position = std::clamp(value, Min, std::max(Min, Max));
    if (position == m_position) return;
    m_position = position;
    changed(TChange::Position);
}

void TTimer::SetTimerEnabled(bool value) {
    if (value == m_timerEnabled) return;
    m_timerEnabled = value;
    changed(TChange::Timer);
}

void TTimer::Fire() {
    // A disabled timer ignores a Fire that arrives late from the host.
    if (m_timerEnabled && OnTimer) OnTimer(*this);
}

namespace {
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

// Unequal lengths differ at once, and bytes above 0x7F, as in UTF-8 letters, must match exactly.
bool SameTextAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

std::string UpperCaseAscii(std::string text) {
    for (char& c : text) c = upperAscii(c);
    return text;
}

}  // namespace pagimo::app
