// The embedded resources, the UI definition and the layouts, built and
// drawn offscreen the way the program builds them.
#include "app/CAppContext.h"
#include "toolkit/SApplication.h"
#include "toolkit/controls/SWindow.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/res/ResourceStore.h"
#include "toolkit/skins/SSkinObj.h"

#include "tests/support/AppUi.h"
#include "tests/support/TextContrast.h"
#include "toolkit/shell/SMenu.h"
#include "toolkit/controls/STabCtrl.h"

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace pd7;

namespace {

// Loads the embedded resources, skin table, layouts and menus through the running application and
// checks what comes out, from raw bytes up to drawn pixels. The fixture starts the application
// once for the suite, and the tests then share it through SApplication::Get(). Layout tests build
// an SHostWnd from a resource name, call CreateHost before they look up any control, and set texts
// before they lay out again and measure. The nine-grid test works on bare rectangles, so it does
// without the fixture.
class Ui : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once before the first test of the suite, not before each one, so whatever a test
        // changes in the application stays changed for those after it.
        ASSERT_TRUE(test::StartAppUi("toolkit_resources_test"));
    }
    static std::string Artifact(const std::string& file) { return test::ArtifactPath(file); }
};

TEST_F(Ui, ResourcesAreFoundWithoutRegardToCase)
{
    // Both forms of the lookup are used: type and name joined by a colon, and the two given
    // separately.
    auto upper = ResourceStore::Find("UIDEF:XML_INIT");
    auto lower = ResourceStore::Find("uidef", "xml_init");
    ASSERT_TRUE(upper && lower);
    // Equal addresses, not just equal bytes, show that both spellings reach the same stored data.
    EXPECT_EQ(upper->data(), lower->data());
    EXPECT_TRUE(ResourceStore::Find("layout:xml_mainwnd"));
    EXPECT_TRUE(ResourceStore::Find("img:IMAGE_SHADOW_PNG"));
    // The address must be a multiple of 16: one ending in hex 40 passes, one ending in hex 48
    // leaves 8 and fails.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(upper->data()) % 16, 0u);
}

TEST_F(Ui, MissingResourcesFailCleanly)
{
    // Covers an unknown name in a real type, a picture that a skin is named after but that does
    // not exist, a key without a separator, a bare separator, an empty name and an empty key.
    for (const char* missing : {"LAYOUT:NOPE", "IMG:image_combobox_png", "nocolon", ":", "LAYOUT:", ""})
        EXPECT_FALSE(ResourceStore::Find(missing)) << missing;
}

TEST_F(Ui, NamedIdsOfTheLayoutsResolve)
{
    SApplication& app = *SApplication::Get();
    struct Expect {
        const char* name;
        int id;
    };
    for (Expect e : {Expect{"btnOK", 1}, {"btn_mood_stop", 5101}, {"chk_enable_hotkey", 5102},
                     {"slider_mood_volume", 3325}, {"_name_start", 65535}, {"txt_title", 65545}})
        EXPECT_EQ(app.NameToID(e.name), e.id) << e.name;
    // Zero is the answer for an unknown name, which the loop below relies on to tell names outside
    // the table.
    EXPECT_EQ(app.NameToID("no_such_name"), 0);

    // Every named control of every layout carries its table id.
    for (const char* layout : {"LAYOUT:XML_MAINWND", "LAYOUT:XML_HOTKEYDLG", "LAYOUT:XML_SENDDATA",
                               "LAYOUT:XML_MSGBOX", "LAYOUT:XML_TOOLTIP", "LAYOUT:XML_ABOUT", "LAYOUT:XML_INPUTDLG"}) {
        SHostWnd host(layout);
        ASSERT_TRUE(host.CreateHost()) << layout;
        pugi::xml_document doc;
        ASSERT_TRUE(LoadXmlResource(layout, doc));
        // The XPath takes elements at any depth that have a name attribute, so nested controls are
        // checked too.
        for (const auto& node : doc.select_nodes("//*[@name]")) {
            const char* name = node.node().attribute("name").value();
            int tableId = app.NameToID(name);
            // Names outside the table have no id to compare with, and an id written in the markup
            // itself need not match the table's.
            if (tableId == 0 || node.node().attribute("id")) continue;
            SWindow* w = host.FindChildByName(name);
            ASSERT_NE(w, nullptr) << layout << " " << name;
            EXPECT_EQ(w->GetID(), tableId) << layout << " " << name;
        }
    }
}

TEST_F(Ui, SkinTableHasItsFortySevenSkinsAndThePlayingMark)
{
    pugi::xml_document doc;
    ASSERT_TRUE(LoadXmlResource("values:skin", doc));
    int count = 0;
    for (const auto& skin : doc.first_child().children()) {
        ++count;
        std::string name = skin.attribute("name").value();
        SSkinObj* obj = SApplication::Get()->GetSkin(name);
        ASSERT_NE(obj, nullptr) << name;
        // The element's tag is the class the skin must have: a scrollbar element has to yield an
        // object that answers to "scrollbar".
        EXPECT_TRUE(obj->IsClass(skin.name())) << name;
        // This skin has no picture behind it, as the missing-resources test confirms, so no width
        // is asked of it.
        if (name != "image_combobox_png") {
            EXPECT_GT(obj->GetSkinSize().cx, 0) << name;
        }
    }
    // The window's forty-seven, and the mark of the mood that plays.
    EXPECT_EQ(count, 47 + 1);
    EXPECT_NE(SApplication::Get()->GetSkin("image_mood_playing_png"), nullptr);
    EXPECT_TRUE(SApplication::Get()->GetSkin("image_vscrollbar_png")->IsClass("scrollbar"));
}

// One call of NineGrid with its expected result. Margins run left, top, right, bottom; the centre
// rectangles are what the margins leave over, and cornerWidth is the drawn width of the first
// piece.
struct GridCase {
    Rect src;
    Rect dst;
    Rect margin;
    Rect centreSrc;
    Rect centreDst;
    int cornerWidth;
};

TEST(NineGrid, KeepsMarginsAndStretchesTheMiddle)
{
    // In the first case the source centre ends at 210 - 5 = 205 and 143 - 7 = 136, the target
    // centre at 357 - 5 = 352 and 500 - 7 = 493. In the last, margins of 2 + 2 do not fit a width
    // of 2, so each becomes 1 and the centre is empty at x = 1; the height of 7 still holds both,
    // so the vertical margins stay 2.
    const GridCase cases[] = {
        // The window shadow: 210 x 143 with borders 5, 3, 5, 7 around 357 x 500.
        {{0, 0, 210, 143}, {0, 0, 357, 500}, {5, 3, 5, 7}, {5, 3, 205, 136}, {5, 3, 352, 493}, 5},
        // The mood button's second frame with 1-pixel borders at 101 x 47.
        {{94, 0, 188, 50}, {10, 10, 111, 57}, {1, 1, 1, 1}, {95, 1, 187, 49}, {11, 11, 110, 56}, 1},
        // A target smaller than the margins shrinks them in proportion.
        {{0, 0, 28, 7}, {0, 0, 2, 7}, {2, 2, 2, 2}, {2, 2, 26, 5}, {1, 2, 1, 5}, 1},
    };
    for (const GridCase& c : cases) {
        // Piece 4 is the centre and piece 8 must end exactly on the target's right and bottom
        // edges, so that rounding leaves no uncovered strip.
        SSkinImgFrame::Piece pieces[9];
        SSkinImgFrame::NineGrid(c.src, c.dst, c.margin, pieces);
        EXPECT_EQ(pieces[4].src, c.centreSrc);
        EXPECT_EQ(pieces[4].dst, c.centreDst);
        EXPECT_EQ(pieces[0].dst.Width(), c.cornerWidth);
        EXPECT_EQ(pieces[8].dst.right, c.dst.right);
        EXPECT_EQ(pieces[8].dst.bottom, c.dst.bottom);
    }
}

TEST_F(Ui, BadMarkupGivesACleanResult)
{
    SApplication& app = *SApplication::Get();
    // The closing tag does not match the open text element, so the markup does not parse and no
    // window is made.
    EXPECT_EQ(app.CreateWindowFromMarkup("<window pos=\"0,0\"><text>unclosed</window>"), nullptr);
    EXPECT_EQ(app.CreateWindowFromMarkup(""), nullptr);
    // An unknown element falls back to a plain window, and an unknown skin or class does not
    // prevent it.
    auto unknown = app.CreateWindowFromMarkup("<nosuchcontrol pos=\"1,2\" skin=\"no_such_skin\" class=\"nope\"/>");
    ASSERT_NE(unknown, nullptr);
    EXPECT_TRUE(unknown->IsClass("window"));
    // Position and size text that cannot be used costs the window its placement, not its
    // existence.
    auto badPos = app.CreateWindowFromMarkup("<window pos=\"x,[\" size=\"-9,-9\"/>");
    ASSERT_NE(badPos, nullptr);
}

TEST_F(Ui, EveryLayoutRendersAtItsSize)
{
    struct LayoutSize {
        const char* layout;
        const char* file;
        int width;
        int height;
    };
    for (LayoutSize l : {LayoutSize{"LAYOUT:XML_MAINWND", "layout_mainwnd.png", 357, 500},
                         {"LAYOUT:XML_HOTKEYDLG", "layout_hotkeydlg.png", 340, 146},
                         {"LAYOUT:XML_SENDDATA", "layout_senddata.png", 352, 152},
                         {"LAYOUT:XML_MSGBOX", "layout_msgbox.png", 300, 132},
                         {"LAYOUT:XML_ABOUT", "layout_about.png", 352, 152},
                         {"LAYOUT:XML_INPUTDLG", "layout_inputdlg.png", 340, 146}}) {
        SHostWnd host(l.layout);
        ASSERT_TRUE(host.CreateHost()) << l.layout;
        std::string path = Artifact(l.file);
        ASSERT_TRUE(host.SaveSnapshot(path));
        // The picture is read back from disk; a file that cannot be loaded gives a null image of
        // width 0 and fails the size checks.
        QImage image(QString::fromStdString(path));
        EXPECT_EQ(image.width(), l.width) << l.layout;
        EXPECT_EQ(image.height(), l.height) << l.layout;
        // The middle of every window is drawn, not left transparent.
        EXPECT_GT(qAlpha(image.pixel(l.width / 2, l.height / 2)), 200) << l.layout;
    }
    // The tooltip sizes itself to its text and keeps its padding around it.
    SHostWnd tip("LAYOUT:XML_TOOLTIP");
    ASSERT_TRUE(tip.CreateHost());
    tip.FindChildByName("txt_tip")->SetWindowText("热键已经被其他特效占用，设置热键失败！");
    // The text set above changes the content size, so layout has to run again before the picture
    // is taken.
    tip.UpdateLayoutNow();
    ASSERT_TRUE(tip.SaveSnapshot(Artifact("layout_tooltip.png")));
}

// Every text of every dialog reaches a contrast ratio of 4.5:1 against what
// it is drawn on, with the texts the program puts in at run time.
TEST_F(Ui, EveryDialogTextIsReadableOnItsBackground)
{
    struct Case {
        const char* layout;
        std::vector<std::pair<const char*, const char*>> texts; // window name, text
        // Without a minimum, a dialog in which no text was found would pass, since the ratio loop
        // would have nothing to check.
        int minTexts;
    };
    const std::vector<Case> cases = {
        {"LAYOUT:XML_HOTKEYDLG", {}, 3},
        {"LAYOUT:XML_SENDDATA", {}, 1},
        {"LAYOUT:XML_MSGBOX",
         {{"msgtitle", "错误"}, {"msgtext", "未找到声音资源"}, {"button1st", "确定"}, {"button2nd", "取消"}},
         4},
        {"LAYOUT:XML_ABOUT", {}, 4},
        {"LAYOUT:XML_INPUTDLG", {}, 3},
        {"LAYOUT:XML_TOOLTIP", {{"txt_tip", "热键已经被其他特效占用，设置热键失败！"}}, 1},
    };
    for (const Case& c : cases) {
        SHostWnd host(c.layout);
        ASSERT_TRUE(host.CreateHost()) << c.layout;
        // Has to come before the texts are set, because the search below only finds windows on the
        // page that is showing. Layouts without this control skip the step.
        if (auto* buttons = host.FindChildByName2<STabCtrl>("btnSwitch")) buttons->SetCurSel(1);
        // Names repeat on the message box's button pages: take the one shown.
        std::function<SWindow*(SWindow&, std::string_view)> shown = [&](SWindow& w, std::string_view name) {
            // A hidden window ends the search of its whole subtree. The cast is needed because the
            // lambda states no return type: a bare nullptr would deduce a different type from the
            // SWindow pointer returned below.
            if (!w.IsVisible()) return static_cast<SWindow*>(nullptr);
            if (w.GetName() == name) return &w;
            for (const auto& child : w.Children())
                if (SWindow* found = shown(*child, name)) return found;
            return static_cast<SWindow*>(nullptr);
        };
        for (const auto& [name, text] : c.texts) {
            SWindow* w = shown(*host.Root(), name);
            ASSERT_NE(w, nullptr) << c.layout << " " << name;
            w->SetWindowText(text);
        }
        host.UpdateLayoutNow();
        int seen = 0;
        for (const test::TextContrast& t : test::MeasureTextContrast(host)) {
            if (!t.visible) continue;
            ++seen;
            EXPECT_GE(t.ratio, 4.5) << c.layout << ": \"" << t.text << "\" ink #" << std::hex << t.ink
                                    << " on #" << t.background;
        }
        EXPECT_GE(seen, c.minTexts) << c.layout;
    }
}

// Every text of every menu, on every level, reaches 4.5:1 as it is drawn
// normally and as it is drawn under the pointer (hot). Greyed items are
// left out: like any inactive control, they are meant to recede.
TEST_F(Ui, EveryMenuTextIsReadableInEveryState)
{
    const char* menus[] = {"smenu:menu_tray",         "smenu:menu_mood_hotkey", "smenu:menu_mood_hotkey2",
                           "smenu:menu_usersound",    "smenu:menu_usersound2",  "smenu:menu_mood_add",
                           "smenu:menu_mood_diy",     "smenu:menu_mood_fav"};
    for (const char* name : menus) {
        SMenu menu;
        ASSERT_TRUE(menu.LoadMenu(name)) << name;
        // Checks one level and calls itself for each submenu. A fatal assertion inside leaves only
        // the current call, which is also why it returns void.
        std::function<void(const std::vector<MenuItem>&, const std::string&)> level =
            [&](const std::vector<MenuItem>& items, const std::string& where) {
                const Size size = SMenu::LevelSize(items, menu.Style());
                // -1 paints the level with no item hot, so three items give four paintings. The
                // cast matters: compared with an unsigned size, -1 would become a huge number and
                // the loop would never run.
                for (int hot = -1; hot < static_cast<int>(items.size()); ++hot) {
                    int seen = 0;
                    for (const test::TextContrast& t : test::MeasureTextContrast(size, [&](SRenderTarget& rt) {
                             SMenu::PaintLevel(rt, items, menu.Style(), size, hot);
                         })) {
                        // A measured text is matched to its item by the text itself, to learn
                        // whether that item is disabled; among equal texts the first item counts.
                        const auto item = std::find_if(items.begin(), items.end(),
                                                       [&](const MenuItem& i) { return i.text == t.text; });
                        ASSERT_NE(item, items.end()) << where << ": \"" << t.text << "\"";
                        if (item->disabled) continue;
                        // Stricter than the dialog test, which skips texts that are not visible:
                        // here an enabled item that is not drawn is a failure.
                        ASSERT_TRUE(t.visible) << where << ": \"" << t.text << "\" is not drawn";
                        ++seen;
                        EXPECT_GE(t.ratio, 4.5) << where << (hot >= 0 ? " (item " + std::to_string(hot) + " hot)" : "")
                                                << ": \"" << t.text << "\" ink #" << std::hex << t.ink << " on #"
                                                << t.background;
                    }
                    // Disabled items are not counted, so each level needs at least one enabled
                    // text in each painting.
                    EXPECT_GT(seen, 0) << where;
                }
                for (const MenuItem& item : items)
                    if (!item.children.empty()) level(item.children, where + " > " + item.text);
            };
        level(menu.Items(), name);
    }
}

TEST_F(Ui, MainWindowGeometry)
{
    SHostWnd host("LAYOUT:XML_MAINWND");
    ASSERT_TRUE(host.CreateHost());
    host.UpdateLayoutNow();
    EXPECT_EQ(host.Root()->GetWindowRect(), (Rect{0, 0, 357, 500}));
    SWindow* caption = host.FindChildByName("caption");
    ASSERT_NE(caption, nullptr);
    // The caption is 352 - 5 = 347 wide and 57 - 3 = 54 high, inside the window's 5 and 3 pixel
    // left and top borders.
    EXPECT_EQ(caption->GetWindowRect(), (Rect{5, 3, 352, 57}));
    SWindow* close = host.FindChildByName("btn_close");
    ASSERT_NE(close, nullptr);
    // Counted from the caption's right edge, not the window's: 352 - 44 = 308.
    EXPECT_EQ(close->GetWindowRect().left, 352 - 44);
    EXPECT_EQ(close->GetToolTipText(), "关闭");
    SWindow* moodwnd = host.FindChildByName("moodwnd");
    ASSERT_NE(moodwnd, nullptr);
    // The width is 346 - 11 = 335, the same width the mood grid test in the layout tests places
    // its items in.
    EXPECT_EQ(moodwnd->GetWindowRect(), (Rect{11, 66, 346, 491}));
    SWindow* slider = host.FindChildByName("slider_mood_volume");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetWindowRect().Width(), 184);
    EXPECT_EQ(slider->GetWindowRect().Height(), 14);
    for (const char* view : {"mood_hotkey", "mood_favorite", "mood_zonghe", "mood_human", "mood_animal"})
        EXPECT_NE(host.FindChildByName(view), nullptr) << view;
}

} // namespace
