#pragma once
// Pop-up menus from SMENU resources: a skinned frame, items with an item
// skin on hover, submenus with an arrow. The chosen item's command reaches
// the owner as WM_COMMAND before TrackPopupMenu returns.
#include "toolkit/core/Attr.h"
#include "toolkit/core/Geometry.h"
#include "toolkit/host/SMessageLoop.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_node;
}

namespace pd7 {

class SSkinObj;
class SRenderTarget;

struct MenuItem {
    int id = 0;
    std::string text;
    bool separator = false;
    bool disabled = false; // shown greyed, cannot be chosen
    bool checked = false;  // a check mark in the icon bar (check="1")
    std::vector<MenuItem> children;
};

struct MenuStyle {
    SSkinObj* frameSkin = nullptr;
    SSkinObj* itemSkin = nullptr;
    SSkinObj* arrowSkin = nullptr;
    int itemHeight = 26;
    int iconBarWidth = 24;
    int minWidth = 100;
    int maxWidth = 180;
    int margin = 5;
    Color colorText{0xFF333333u};
    Color colorTextHover{0xFFFFFFFFu};
    Color colorTextDisabled{0xFFA8A8A8u};
    FontSpec font;
};

class SMenu {
public:
    // "smenu:menu_tray"
    bool LoadMenu(std::string_view typeColonName);
    bool LoadMenu(const pugi::xml_node& menu);
    const std::vector<MenuItem>& Items() const { return m_items; }
    // Greys out (or restores) the item with the command id, at any depth.
    // False when there is no such item.
    bool EnableMenuItem(int id, bool enable);
    // The item with the command id at any depth, or null.
    const MenuItem* FindItem(int id) const;
    const MenuStyle& Style() const { return m_style; }

    // Shows the menu at a screen point; returns the chosen command (0 when
    // dismissed) after posting nothing: the command is sent to the owner.
    int TrackPopupMenu(Point screenPt, HWND owner, int scalePercent = 100);

    // The menu that is open now, if any.
    static SMenu* Current();

    // One level of a menu as it is drawn: its size, where each item lies,
    // and its painting (frame, items with the hot one marked, submenu
    // arrows). The open menu draws itself with these; tests measure what
    // they draw.
    static Size LevelSize(const std::vector<MenuItem>& items, const MenuStyle& style);
    static Rect LevelItemRect(const std::vector<MenuItem>& items, const MenuStyle& style, int width,
                              std::size_t index);
    static void PaintLevel(SRenderTarget& rt, const std::vector<MenuItem>& items, const MenuStyle& style,
                           Size size, int hot);
    // Ends the menu that is open without a choice, as a click elsewhere
    // would.
    void Dismiss();

    // One open level (a native pop-up window); defined where it is used.
    class Popup;

private:
    static MenuItem ParseItem(const pugi::xml_node& node);
    std::vector<MenuItem> m_items;
    MenuStyle m_style;
    Popup* m_open = nullptr;
};

} // namespace pd7
