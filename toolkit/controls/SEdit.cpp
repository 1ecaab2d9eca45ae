/*
 * Keeps a single line of text as an array of code points with a caret index and an all-or-nothing
 * selection. Typed text and pastes meet in Replace, which filters and trims them, while keys that
 * erase or move the caret work on the array directly. Each change of the characters ends in
 * Changed, which rebuilds the UTF-8 text that painting uses. Painting and CaretRect compute the
 * same horizontal scroll, so text and caret stay aligned.
 */
#include "toolkit/controls/SEdit.h"

#include "toolkit/core/Messages.h"
#include "toolkit/host/KeyMap.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/skins/SSkinObj.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include <algorithm>

namespace pd7 {
namespace {

// Bit tested in the result of CurrentHotKeyModifiers.
constexpr unsigned kCtrl = 2;
constexpr Color kCaretColor{0xff333333};
constexpr Color kSelectionColor{0xff225cc2};
constexpr Color kSelectedTextColor{0xffffffff};

// One element per code point, so the caret index and a one-element erase can never split a UTF-8
// sequence or a surrogate pair.
std::u32string FromUtf8(std::string_view text)
{
    QList<uint> ucs4 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

std::string ToUtf8(std::u32string_view chars)
{
    return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size())).toStdString();
}

// Line breaks and other control characters have no place in one line.
std::u32string Printable(std::u32string text)
{
    // The cut comes before the filter, because the filter would remove the breaks and join the
    // lines. "ab\tc\nd" becomes "abc".
    if (auto end = text.find_first_of(U"\r\n"); end != std::u32string::npos) text.resize(end);
    std::erase_if(text, [](char32_t c) { return c < 0x20 || c == 0x7f; });
    return text;
}

} // namespace

SEdit::SEdit()
{
    m_focusable = true;
    m_textMode = kTextSingleLine | kTextVCenter;
    m_inset = {6, 0, 6, 0};
}

bool SEdit::SetAttribute(std::string_view name, std::string_view value)
{
    if (name == "maxLength") {
        // The lower bound of 1 also keeps a negative number from turning into a huge unsigned
        // limit.
        m_maxLength = static_cast<std::size_t>(std::max(1, ParseIntPrefix(value)));
        return true;
    }
    return SWindow::SetAttribute(name, value);
}

void SEdit::SetWindowText(std::string_view text)
{
    m_chars = Printable(FromUtf8(text));
    if (m_chars.size() > m_maxLength) m_chars.resize(m_maxLength);
    m_caret = m_chars.size();
    // Empty text is never marked as selected; Ctrl+A keeps the same rule.
    m_allSelected = !m_chars.empty();
    Changed();
}

void SEdit::Changed()
{
    // m_chars is the master copy and m_text is derived from it, so any code that edits m_chars has
    // to call this afterwards.
    m_text = ToUtf8(m_chars);
    Invalidate();
}

void SEdit::Replace(const std::u32string& typed)
{
    // The selection is dropped before the room is counted, so a full field still accepts text that
    // replaces its content.
    if (m_allSelected) {
        m_chars.clear();
        m_caret = 0;
        m_allSelected = false;
    }
    std::u32string text = Printable(typed);
    // The comparison guards the unsigned subtraction: the limit can be lowered below the length of
    // text already held. With a limit of 10 and 8 characters, a paste of 5 keeps its first 2.
    std::size_t room = m_maxLength > m_chars.size() ? m_maxLength - m_chars.size() : 0;
    if (text.size() > room) text.resize(room);
    m_chars.insert(m_caret, text);
    m_caret += text.size();
    Changed();
}

void SEdit::OnTextInput(std::string_view text) { Replace(FromUtf8(text)); }

bool SEdit::OnKeyDown(int vk)
{
    const bool ctrl = (CurrentHotKeyModifiers() & kCtrl) != 0;
    if (ctrl && vk == 'A') {
        m_allSelected = !m_chars.empty();
        m_caret = m_chars.size();
        Invalidate();
        return true;
    }
    if (ctrl && vk == 'V') {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) Replace(FromUtf8(clipboard->text().toStdString()));
        return true;
    }
    switch (vk) {
    case VK_BACK:
    case VK_DELETE:
        // Either key removes the whole selection. Otherwise Backspace steps the caret back and
        // erases there, while Delete erases at the caret and leaves it in place; at the ends of
        // the text nothing is removed.
        if (m_allSelected) {
            m_chars.clear();
            m_caret = 0;
            m_allSelected = false;
        } else if (vk == VK_BACK && m_caret > 0) {
            m_chars.erase(--m_caret, 1);
        } else if (vk == VK_DELETE && m_caret < m_chars.size()) {
            m_chars.erase(m_caret, 1);
        }
        Changed();
        return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
        // With everything selected, Left is held back here and jumps to the start further down,
        // while Right stays at the end, where selecting put the caret. The flag must be cleared
        // last because these tests read it.
        if (vk == VK_LEFT && m_caret > 0 && !m_allSelected) --m_caret;
        if (vk == VK_RIGHT && m_caret < m_chars.size()) ++m_caret;
        if (vk == VK_HOME) m_caret = 0;
        if (vk == VK_END) m_caret = m_chars.size();
        if (vk == VK_LEFT && m_allSelected) m_caret = 0;
        m_allSelected = false;
        Invalidate();
        return true;
    case VK_SPACE:
        // The space itself arrives as text; the key must not reach the
        // program's key handling (where Space stops the clip).
        return true;
    default:
        // Printable keys arrive as text; Enter, Escape and the rest are the
        // dialog's.
        return vk >= '0' && vk <= 'Z' && !ctrl;
    }
}

int SEdit::TextWidth(std::size_t chars) const
{
    if (chars == 0) return 0;
    return SRenderTarget::MeasureText(ToUtf8(std::u32string_view(m_chars).substr(0, chars)), GetFont(), -1).cx;
}

Rect SEdit::CaretRect() const
{
    Rect box = InsetRect();
    int x = box.left + TextWidth(m_caret);
    // A long name scrolls so that the caret stays inside the field.
    int overflow = x - (box.right - 1);
    // With a right edge of 100 and a caret at 120, the overflow is 21 and the caret lands at 99,
    // so its one-pixel width still fits inside.
    if (overflow > 0) x -= overflow;
    const int height = std::min(box.Height(), SRenderTarget::MeasureText("Ag", GetFont(), -1).cy + 2);
    int top = box.top + (box.Height() - height) / 2;
    return {x, top, x + 1, top + height};
}

void SEdit::OnPaint(SRenderTarget& rt)
{
    const bool focused = GetHost() && GetHost()->GetFocus() == this;
    if (m_skin) m_skin->Draw(rt, m_rect, focused ? kSkinHover : kSkinNormal);
    Rect box = InsetRect();
    const int width = TextWidth(m_chars.size());
    const int caretX = box.left + TextWidth(m_caret);
    // The same overflow as in CaretRect; changing one without the other would separate the caret
    // from the text.
    const int shift = std::max(0, caretX - (box.right - 1));
    // Moved left by the shift and made at least as wide as the text plus one pixel, so a long line
    // is cut by the clip and not by its own rectangle.
    Rect textRect{box.left - shift, box.top, std::max(box.right, box.left - shift + width + 1), box.bottom};
    rt.PushClip(box);
    Color color = TextColor();
    if (m_allSelected) {
        const int height = SRenderTarget::MeasureText(m_text, GetFont(), -1).cy;
        int top = box.top + (box.Height() - height) / 2;
        rt.FillRect({textRect.left, top, textRect.left + width, top + height}, kSelectionColor);
        color = kSelectedTextColor;
    }
    rt.DrawText(m_text, textRect, kTextSingleLine | kTextVCenter, GetFont(), color);
    if (focused && !m_allSelected) rt.FillRect(CaretRect(), kCaretColor);
    rt.PopClip();
}

} // namespace pd7
