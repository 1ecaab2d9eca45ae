#pragma once
// "tabctrl": a row of headers on top (tabHeight high, tabWidth wide, from
// tabPos on) and one "page" child shown at a time below them.
#include "toolkit/controls/SWindow.h"

namespace pd7 {

class STabPage : public SWindow {
public:
    bool SetAttribute(std::string_view name, std::string_view value) override;
    const std::string& Title() const { return m_title; }

private:
    std::string m_title;
};

class STabCtrl : public SWindow {
public:
    STabCtrl();
    bool SetAttribute(std::string_view name, std::string_view value) override;
    void UpdateChildrenLayout() override;
    void OnPaint(SRenderTarget& rt) override;
    SWindow* HitTest(Point pt) override;
    void OnLButtonDown(Point pt) override;
    void OnMouseMove(Point pt) override;
    void OnMouseLeave() override;
    // The strip is one stop for Tab; Left, Right, Home and End turn pages.
    bool IsFocusable() const override;
    bool OnKeyDown(int vk) override;

    int GetCurSel() const { return m_curSel; }
    bool SetCurSel(int index);
    int GetItemCount() const { return static_cast<int>(m_children.size()); }
    Rect HeaderRect(int index) const;
    int TabHeight() const { return m_tabHeight; }

private:
    int HeaderAt(Point pt) const;

    int m_curSel = 0;
    int m_hoverHeader = -1;
    int m_tabHeight = 38;
    int m_tabWidth = 70;
    int m_tabInterSize = 0;
    int m_tabPos = 10;
    SSkinObj* m_tabSkin = nullptr;
};

} // namespace pd7
