/*
 * Keeps one tip window that its users share by counting references. Acquire creates the object if
 * needed, and the first reference creates the window; the last Release destroys both, so the next
 * Acquire starts afresh. ShowTip stores the text, sizes and places the window, and the face inside
 * it reads that text back when it paints.
 */
#include "ui/SSimpleToolTip.h"

#include "toolkit/controls/SWindow.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/host/WorkArea.h"

#include <algorithm>
#include <pugixml.hpp>

namespace pd7 {
namespace {

// Owns the shared object. Instance fills it and Release empties it.
std::unique_ptr<SSimpleToolTip>& Shared()
{
    static std::unique_ptr<SSimpleToolTip> tip;
    return tip;
}

const FontSpec kTipFont{"宋体", 12};
constexpr int kTextInset = 5;
constexpr int kWrapWidth = 500;
// Limits the text alone; with the insets the window can be 1010 pixels high.
constexpr int kMaxHeight = 1000;

// The tip's face: tooltip yellow inside a 1-pixel black border, the text
// 5 pixels in.
class TipFace : public SWindow {
public:
    // The face keeps only a reference to the tip. That holds because the tip owns the window, and
    // the window owns the face.
    explicit TipFace(const SSimpleToolTip& tip) : m_tip(tip) { m_layout.SetPos("0,0,-0,-0"); }
    void OnPaint(SRenderTarget& rt) override
    {
        rt.FillRect(m_rect, Color{0xFFFFFFE1u});
        rt.FrameRect(m_rect, Color{0xFF000000u});
        rt.DrawText(m_tip.Text(), m_rect.Deflate(kTextInset, kTextInset, kTextInset, kTextInset), kTextWordBreak,
                    kTipFont, Color{0xFF000000u});
    }

private:
    const SSimpleToolTip& m_tip;
};

} // namespace

SSimpleToolTip::Ref& SSimpleToolTip::Ref::operator=(Ref&& other) noexcept
{
    // Assigning a Ref to itself must not drop the reference it holds. Otherwise the old reference
    // goes first and the other one is taken over without touching the count.
    if (this != &other) {
        Reset();
        m_tip = other.m_tip;
        other.m_tip = nullptr;
    }
    return *this;
}

void SSimpleToolTip::Ref::Reset()
{
    if (!m_tip) return;
    SSimpleToolTip* tip = m_tip;
    // Cleared before Release, which may delete the tip, so that this Ref never points at a deleted
    // object.
    m_tip = nullptr;
    tip->Release();
}

SSimpleToolTip::~SSimpleToolTip() = default;

SSimpleToolTip& SSimpleToolTip::Instance()
{
    auto& shared = Shared();
    if (!shared) shared.reset(new SSimpleToolTip());
    return *shared;
}

bool SSimpleToolTip::Exists() { return Shared() != nullptr; }

SSimpleToolTip::Ref SSimpleToolTip::Acquire()
{
    SSimpleToolTip& tip = Instance();
    tip.AddRef();
    return Ref(&tip);
}

void SSimpleToolTip::AddRef()
{
    // Only the step from 0 to 1 makes the window. If that fails, later holders share a tip without
    // a window until the count has dropped to 0 again.
    if (++m_refs == 1) CreateTipWindow();
}

void SSimpleToolTip::Release()
{
    if (--m_refs > 0) return;
    // The last holder takes the window and the shared object with it.
    auto owned = std::move(Shared());
    // By now Shared() is empty, so Exists() already says false while the window is being
    // destroyed.
    if (m_wnd) m_wnd->DestroyWindow();
    // Deletes the object this method runs on; no member may be touched after it.
    owned.reset();
}

void SSimpleToolTip::CreateTipWindow()
{
    pugi::xml_document doc;
    auto soui = doc.append_child("SOUI");
    soui.append_attribute("name") = "simpletip";
    soui.append_attribute("title") = "simple tooltip";
    soui.append_attribute("toolWindow") = "1";
    soui.append_attribute("width") = "1";
    soui.append_attribute("height") = "1";
    auto wnd = std::make_unique<SHostWnd>("");
    wnd->MakeTipWindow();
    // On failure m_wnd stays null, which the other methods check for.
    if (!wnd->CreateHostFromXml(soui)) return;
    wnd->Root()->InsertChild(std::make_unique<TipFace>(*this));
    wnd->SetTopMost(true);
    m_wnd = std::move(wnd);
}

void SSimpleToolTip::ShowTip(std::optional<std::string_view> text, int x, int y)
{
    if (!text) {
        HideTip();
        return;
    }
    m_text = std::string(*text);
    // Without a window the text is still kept, so Text() reports it.
    if (!m_wnd) return;
    m_wnd->SetWindowPos(x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_text.empty()) return;

    Size text_size = SRenderTarget::MeasureText(m_text, kTipFont, kWrapWidth);
    text_size.cy = std::min(text_size.cy, kMaxHeight);
    Rect r{x, y, x + text_size.cx + 2 * kTextInset, y + text_size.cy + 2 * kTextInset};
    // Kept inside the work area on the right and at the bottom only.
    const Rect area = WorkArea({x, y});
    // A text 100 pixels wide shown at x 1900 needs 110 with its insets and ends at 2010. With the
    // work area ending at 1920 it moves left by 90, to 1810.
    if (r.right > area.right) r = r.Offset(area.right - r.right, 0);
    if (r.bottom > area.bottom) r = r.Offset(0, area.bottom - r.bottom);
    m_wnd->SetWindowPos(r.left, r.top, r.Width(), r.Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // A new text of the same size would leave the window as it was, so the repaint is asked for
    // explicitly.
    m_wnd->Root()->Invalidate();
}

void SSimpleToolTip::HideTip()
{
    if (m_wnd) m_wnd->ShowWindow(SW_HIDE);
    m_text.clear();
}

bool SSimpleToolTip::IsShown() const { return m_wnd && m_wnd->IsVisible(); }

Rect SSimpleToolTip::ScreenRect() const { return m_wnd ? m_wnd->ScreenRect() : Rect{}; }

bool SSimpleToolTip::SaveSnapshot(const std::string& pngPath) const
{
    return m_wnd && m_wnd->SaveSnapshot(pngPath);
}

} // namespace pd7
