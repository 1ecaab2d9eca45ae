#pragma once
// The button of one mood in the mood panel: an image button with a
// "current" mark. The panel marks the button of the mood that plays, and a
// marked button keeps its mark under whatever the mouse does, so the user
// sees which mood is playing. The mark is the class's "markSkin" where it
// has one, drawn so that it never looks like the hover; without one it is
// the highlight frame. A left click fires the command event
// (10000) with the button's id; pressing the right button fires the
// context-menu event (10001) with the press point in host client
// coordinates.
#include "toolkit/controls/SButton.h"

namespace pd7 {

class CPd7Button : public SImageButton {
public:
    CPd7Button();

    // Sets or clears the mark; repaints even when the value is the same.
    void SetCurrent(bool current);
    bool IsCurrent() const { return m_current; }
    bool IsMarkedOn() const override { return m_current; }

    bool SetAttribute(std::string_view name, std::string_view value) override;
    void OnPaint(SRenderTarget& rt) override;
    void OnRButtonDown(Point pt) override;
    // Return plays the mood; Space keeps its meaning in the panel (it stops
    // playback while the hotkeys are on) and is not taken here.
    bool OnKeyDown(int vk) override;
    int SkinStateIndex() const override;

private:
    bool m_current = false;
    SSkinObj* m_markSkin = nullptr; // owned by the application's skin pool
};

} // namespace pd7
