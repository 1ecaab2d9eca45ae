// The mood panel as the main window builds it: pages, items, marks and the
// progress run, the hotkey text, and which events and messages it takes.
#include "app/CAppContext.h"
#include "toolkit/SApplication.h"
#include "toolkit/controls/SHotKeyCtrl.h"
#include "toolkit/controls/SProgress.h"
#include "toolkit/controls/SScrollView.h"
#include "toolkit/host/SHostDialog.h"
#include "toolkit/host/SHostWnd.h"
#include "ui/CMainDlg.h"
#include "ui/CPd7Button.h"
#include "ui/HotKeyText.h"
#include "ui/KvSlider.h"
#include "ui/MoodCatalogue.h"
#include "ui/SoundAddQueue.h"
#include "usersounds/ClipWave.h"
#include "usersounds/UserSoundStore.h"

#include "tests/support/AppUi.h"
#include "tests/support/TextContrast.h"
#include "toolkit/controls/STabCtrl.h"

#include <QApplication>
#include <QEventLoop>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>
#include <QUrl>
#include <QWidget>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace pd7;

namespace {

class Panel : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The disk driver writes into a file nobody reads; newer SDL refuses
        // a device node such as /dev/null for it.
        const auto audio = std::filesystem::temp_directory_path() / "panel-audio.raw";
        setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
        ASSERT_TRUE(test::StartAppUi("panel_test"));
        s_folder = std::filesystem::temp_directory_path() / ("pd7-panel-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_folder);
        App().m_moodConfig.LoadConfig(s_folder.string());
    }
    static void TearDownTestSuite()
    {
        App().m_moodConfig.FlushWrites(5000);
        std::filesystem::remove_all(s_folder);
    }
    void SetUp() override
    {
        m_main = std::make_unique<CMainDlg>("LAYOUT:XML_MAINWND");
        ASSERT_TRUE(m_main->CreateHost());
        m_main->UpdateLayoutNow();
    }
    void TearDown() override
    {
        m_main->Panel().ClosePanel();
        m_main.reset();
        App().m_mainDlg = nullptr;
    }
    std::vector<CPd7Button*> Buttons(const char* view) const
    {
        std::vector<CPd7Button*> buttons;
        SWindow* v = m_main->FindChildByName(view);
        for (const auto& item : v->Children())
            for (const auto& child : item->Children())
                if (auto* b = dynamic_cast<CPd7Button*>(child.get())) buttons.push_back(b);
        return buttons;
    }

    static std::filesystem::path s_folder;
    std::unique_ptr<CMainDlg> m_main;
};
std::filesystem::path Panel::s_folder;

TEST_F(Panel, ReadsTheItemLayoutOfTheMainLayout)
{
    CUIEventHandler& panel = m_main->Panel();
    EXPECT_EQ(panel.FirstColX(), 0);
    EXPECT_EQ(panel.ColCount(), 4);
    EXPECT_EQ(panel.ColOffset(), -27);
    EXPECT_EQ(panel.RowOffset(), 0);
    EXPECT_EQ(panel.ButtonClass(), "cls_moodbtn_hk");
    EXPECT_EQ(panel.TextClass(), "cls_mood_hk_txt");
}

TEST_F(Panel, EveryPageHasItsMoodsOnTheGrid)
{
    struct PageCase {
        const char* view;
        std::size_t moods;
        std::size_t rows;
        std::size_t lastRowItems;
        bool spacer;
    };
    for (PageCase c : {PageCase{"mood_hotkey", 24, 6, 4, false}, {"mood_favorite", 24, 6, 4, false},
                       {"mood_zonghe", 24, 6, 4, false}, {"mood_human", 22, 6, 2, false},
                       {"mood_animal", 29, 8, 1, true}}) {
        SCOPED_TRACE(c.view);
        auto* view = m_main->FindChildByName2<SScrollView>(c.view);
        ASSERT_NE(view, nullptr);
        // Layout with the view on its page, whichever page is shown.
        view->UpdateChildrenLayout();
        auto buttons = Buttons(c.view);
        ASSERT_EQ(buttons.size(), c.moods);
        const Rect first = buttons[0]->GetWindowRect();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            Rect r = buttons[i]->GetWindowRect();
            EXPECT_EQ(r.left - first.left, static_cast<int>(i % 4) * 74) << i;
            EXPECT_EQ(r.top - first.top, static_cast<int>(i / 4) * 55) << i;
            EXPECT_EQ(r.Width(), 101);
            EXPECT_EQ(r.Height(), 47);
        }
        EXPECT_EQ(buttons[3]->GetWindowRect().right - first.left, 323);
        // The grid stands in the middle of its page (the scroll bar is drawn
        // over the page's edge and takes no room): both margins alike.
        const Rect page = view->GetWindowRect();
        EXPECT_LE(std::abs((first.left - page.left) - (page.right - buttons[3]->GetWindowRect().right)), 1)
            << "grid at " << first.left << ".." << buttons[3]->GetWindowRect().right << " in " << page.left << ".."
            << page.right;
        EXPECT_EQ((buttons.size() + 3) / 4, c.rows);
        EXPECT_EQ(buttons.size() - (c.rows - 1) * 4, c.lastRowItems);
        std::size_t children = view->Children().size();
        EXPECT_EQ(children, c.moods + (c.spacer ? 1 : 0));
        if (c.spacer) {
            Rect spacer = view->Children().back()->GetWindowRect();
            EXPECT_EQ(spacer.Height(), 20);
            EXPECT_EQ(spacer.top, buttons.back()->GetParent()->GetWindowRect().bottom);
        }
        EXPECT_EQ(view->ViewHeight(), static_cast<int>(c.rows) * 55 + (c.spacer ? 20 : 0));
    }
}

TEST_F(Panel, TheFocusMarkRingsAMoodsBodyClearOfItsCaptionAndItsNeighbour)
{
    auto* view = m_main->FindChildByName2<SScrollView>("mood_hotkey");
    ASSERT_NE(view, nullptr);
    view->UpdateChildrenLayout();
    auto buttons = Buttons("mood_hotkey");
    ASSERT_GE(buttons.size(), 2u);
    const Rect mark = buttons[0]->FocusRect();
    const auto& cell = buttons[0]->GetParent()->Children();
    ASSERT_EQ(cell.size(), 2u);
    const Rect caption = cell[1]->GetWindowRect();
    // The mark is three pixels wide, drawn inside its rectangle.
    EXPECT_LE(mark.bottom, caption.top) << "the mark runs over the hotkey under the mood";
    // The art's glow takes 15 px on either side of a body.
    EXPECT_LE(mark.right, buttons[1]->GetWindowRect().left + 15) << "the mark runs over the next mood";
    EXPECT_GE(mark.left, buttons[0]->GetWindowRect().left + 9) << "the mark is not round the body";
    EXPECT_GT(mark.Width(), 60);
    EXPECT_GT(mark.Height(), 30);
}

// The mood that plays must never be taken for the one the pointer is on:
// the two looks differ clearly in colour, and the pointer on the playing
// mood leaves its look as it is.
TEST_F(Panel, ThePlayingMoodLooksUnlikeAHoveredOne)
{
    m_main->ShowWindow(SW_SHOWNOACTIVATE);
    m_main->UpdateLayoutNow();
    auto buttons = Buttons("mood_hotkey");
    ASSERT_GE(buttons.size(), 6u);
    // Apart from each other: a cell's glow reaches into its neighbours'.
    SWindow* marked = buttons[0];
    SWindow* hover = buttons[2];
    SWindow* rest = buttons[5];
    marked->FireCommand();
    ASSERT_TRUE(buttons[0]->IsCurrent());
    hover->OnMouseEnter();
    // The mean colour of a button's whole rectangle, glow and body.
    const auto meanColour = [&](const SWindow* button) {
        const QImage shot = m_main->Snapshot().convertToFormat(QImage::Format_ARGB32);
        const Rect r = button->GetWindowRect();
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x, ++n) {
                const QRgb px = shot.pixel(x, y);
                sum[0] += qRed(px), sum[1] += qGreen(px), sum[2] += qBlue(px);
            }
        return std::array<double, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
    };
    const auto distance = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    };
    const auto playing = meanColour(marked);
    const auto hovered = meanColour(hover);
    const auto resting = meanColour(rest);
    EXPECT_GT(distance(playing, hovered), 25) << "playing and hovered look alike";
    EXPECT_GT(distance(playing, resting), 25) << "playing and resting look alike";
    // Hue, not only brightness: the hover glows red, the playing mark not.
    EXPECT_GT(hovered[0], hovered[2]);
    EXPECT_LT(playing[0], playing[2]);

    m_main->SaveSnapshot(test::ArtifactPath("playing_and_hovered_moods.png"));
    hover->OnMouseLeave();
    marked->OnMouseEnter();
    EXPECT_LT(distance(meanColour(marked), playing), 1) << "the pointer changes the playing mood's look";
    marked->OnMouseLeave();
    m_main->Panel().OnCommand(CUIEventHandler::kStopButtonId, 0);
}

TEST_F(Panel, FirstRunShowsTheKeypadKeysUnderTheFirstEightMoods)
{
    auto buttons = Buttons("mood_hotkey");
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SWindow* item = buttons[i]->GetParent();
        const std::string& text = item->Children()[1]->GetWindowText();
        if (i < 8) EXPECT_EQ(text, "Num " + std::to_string(i + 1));
        else EXPECT_EQ(text, "") << i;
    }
    EXPECT_EQ(buttons[0]->GetWindowText(), "出场音效");
    EXPECT_EQ(buttons[0]->GetID(), 3600);
}

// Every text of the main window, on every page, with the first-run hotkey
// texts under the moods and one mood marked as playing, reaches a contrast
// ratio of 4.5:1 against what it is drawn on. Snapshots of each page are
// kept beside the layout snapshots.
TEST_F(Panel, EveryTextOnEveryPageIsReadableOnItsBackground)
{
    auto* tabs = m_main->FindChildByName2<STabCtrl>("moodwndtab");
    ASSERT_NE(tabs, nullptr);
    Buttons("mood_hotkey")[1]->FireCommand(); // a marked mood among the others
    for (int page = 0; page < tabs->GetItemCount(); ++page) {
        tabs->SetCurSel(page);
        m_main->UpdateLayoutNow();
        int hotkeyTexts = 0, seen = 0;
        for (const test::TextContrast& t : test::MeasureTextContrast(*m_main)) {
            if (!t.visible) continue; // scrolled out of sight
            ++seen;
            if (t.text.rfind("Num ", 0) == 0) ++hotkeyTexts;
            EXPECT_GE(t.ratio, 4.5) << "page " << page << ": \"" << t.text << "\" ink #" << std::hex << t.ink
                                    << " on #" << t.background;
        }
        // The user's page holds only its add button here.
        EXPECT_GT(seen, page == 5 ? 8 : 10) << "page " << page;
        if (page == 0) {
            EXPECT_EQ(hotkeyTexts, 8);
        }
        m_main->SaveSnapshot(test::ArtifactPath("mainwnd_page" + std::to_string(page) + ".png"));
    }
    m_main->Panel().OnCommand(CUIEventHandler::kStopButtonId, 0);
}

TEST_F(Panel, ClickMarksThePlayingMoodAndStopRunsTheBarOut)
{
    CUIEventHandler& panel = m_main->Panel();
    auto buttons = Buttons("mood_hotkey");
    buttons[0]->FireCommand();
    EXPECT_TRUE(buttons[0]->IsCurrent());
    EXPECT_TRUE(m_main->HasTimer(CUIEventHandler::kProgressTimer));
    EXPECT_GT(App().m_moodConfig.ClipLength(), 0u);
    // A second mood moves the mark.
    buttons[1]->FireCommand();
    EXPECT_FALSE(buttons[0]->IsCurrent());
    EXPECT_TRUE(buttons[1]->IsCurrent());

    auto* progress = m_main->FindChildByName2<SProgress>("progress_mood_play");
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(panel.OnTimer(CUIEventHandler::kProgressTimer));
    int min = 0, max = 0;
    progress->GetRange(&min, &max);
    EXPECT_EQ(static_cast<unsigned>(max), App().m_moodConfig.ClipLength());

    // Stop: full for one tick, then empty, and the mark goes.
    m_main->FindChildByID(CUIEventHandler::kStopButtonId)->FireCommand();
    ASSERT_TRUE(panel.OnTimer(CUIEventHandler::kProgressTimer));
    EXPECT_EQ(progress->GetValue(), max);
    EXPECT_TRUE(buttons[1]->IsCurrent());
    ASSERT_TRUE(panel.OnTimer(CUIEventHandler::kProgressTimer));
    EXPECT_EQ(progress->GetValue(), 0);
    EXPECT_FALSE(buttons[1]->IsCurrent());
    EXPECT_FALSE(m_main->HasTimer(CUIEventHandler::kProgressTimer));
}

TEST_F(Panel, VolumeAndHotKeySwitchSetFromOutsideMoveTheirControlsAndTheFile)
{
    CUIEventHandler& panel = m_main->Panel();
    CMoodConfig& config = App().m_moodConfig;
    auto* slider = m_main->FindChildByName2<KvSlider>("slider_mood_volume");
    SWindow* check = m_main->FindChildByName("chk_enable_hotkey");
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(check, nullptr);
    const int volumeBefore = config.Volume();
    const bool hotKeysBefore = config.HotKeysEnabled();
    for (int volume : {30, 0, 100}) {
        panel.ChangeVolume(volume);
        EXPECT_EQ(slider->GetValue(), volume);
        EXPECT_EQ(config.Volume(), volume);
    }
    for (bool on : {!hotKeysBefore, hotKeysBefore, false}) {
        panel.SwitchHotKeys(on);
        EXPECT_EQ(check->IsChecked(), on);
        EXPECT_EQ(config.HotKeysEnabled(), on);
    }
    ASSERT_TRUE(config.FlushWrites(5000));
    CMoodConfigSettings onDisk;
    onDisk.LoadConfig(s_folder.string());
    EXPECT_EQ(onDisk.Volume(), 100);
    EXPECT_FALSE(onDisk.HotKeysEnabled());
    panel.ChangeVolume(volumeBefore);
    panel.SwitchHotKeys(hotKeysBefore);
}

TEST_F(Panel, TellsItsListenerOfEveryStartAndStop)
{
    CUIEventHandler& panel = m_main->Panel();
    int told = 0;
    panel.SetPlaybackListener([&] { ++told; });
    panel.TriggerMood(3601);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(panel.LastStartedMood(), 3601u);
    m_main->FindChildByID(CUIEventHandler::kStopButtonId)->FireCommand();
    EXPECT_EQ(told, 2);
    panel.SetPlaybackListener(nullptr);
}

// Clicks item index of the pop-up menu that is open now, as a user would.
void ChooseFromOpenMenu(int index)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() != Qt::Popup) continue;
        // Items are 26 high below a 5-pixel margin.
        QPointF at(50, 5 + 26 * index + 13);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
        return;
    }
    ADD_FAILURE() << "no menu open";
}

TEST_F(Panel, AHotKeyChangeLeavesNoMarkOnAButtonOfAnotherPage)
{
    // A mood of "综合" plays and is marked; then the hotkey of a mood of
    // "主持专用" changes, which rebuilds that page only. Once the panel lets go
    // of the marked button, its mark must be gone, or it would stay after
    // the clip ended and two buttons would look as if they played.
    struct Case {
        const char* what;
        int menuItem; // of "修改热键" / "删除热键" on a mood that has a hotkey
        bool confirmDialog;
    };
    for (Case c : {Case{"change through the dialog", 1, true}, Case{"delete", 2, false}}) {
        SCOPED_TRACE(c.what);
        App().m_moodConfig.SetHotKey(3600, 0x61);
        CPd7Button* marked = Buttons("mood_zonghe")[5];
        marked->FireCommand();
        ASSERT_TRUE(marked->IsCurrent());
        CPd7Button* other = Buttons("mood_hotkey")[0];
        ASSERT_EQ(other->GetID(), 3600);
        // Once the dialog runs, F9 goes into its control and OK is pressed.
        int waits = 0;
        std::function<void()> confirm = [&] {
            if (SHostDialog* dialog = SHostDialog::Current()) {
                dialog->FindChildByName2<SHotKeyCtrl>("txt_hotkey_input")->SetHotKey(0x78, 0);
                dialog->FindChildByName("btnOK")->FireCommand();
            } else if (++waits < 1000) {
                SApplication::Get()->MessageLoop().PostTask(confirm);
            }
        };
        SApplication::Get()->MessageLoop().PostTask([&] {
            ChooseFromOpenMenu(c.menuItem);
            if (c.confirmDialog) SApplication::Get()->MessageLoop().PostTask(confirm);
        });
        EventCtxMenu menu(other, Point{other->GetWindowRect().left, other->GetWindowRect().top});
        other->FireEvent(menu);
        EXPECT_EQ(App().m_moodConfig.GetHotKey(3600), c.confirmDialog ? 0x78 : 0);
        EXPECT_FALSE(marked->IsCurrent());
        // The clip's progress run still ends as it should.
        for (int tick = 0; tick < 3 && m_main->HasTimer(CUIEventHandler::kProgressTimer); ++tick) {
            App().m_moodConfig.StopMood();
            m_main->Panel().OnTimer(CUIEventHandler::kProgressTimer);
        }
        EXPECT_FALSE(marked->IsCurrent());
    }
    App().m_moodConfig.SetHotKey(3600, 0x61);
}

TEST_F(Panel, TakesOnlyItsOwnEventsAndMessages)
{
    CUIEventHandler& panel = m_main->Panel();
    // A window of another host with a mood's id is not the panel's.
    SHostWnd other("LAYOUT:XML_HOTKEYDLG");
    ASSERT_TRUE(other.CreateHost());
    auto stranger = SApplication::Get()->CreateWindowFromMarkup("<button id=\"3600\"/>");
    SWindow* inserted = other.Root()->InsertChild(std::move(stranger));
    EventCmd fromOther(inserted);
    fromOther.idFrom = 3600;
    EXPECT_FALSE(panel.OnEvent(fromOther));

    struct MessageCase {
        UINT message;
        WPARAM wParam;
        bool hotKeysOn;
        bool consumed;
    };
    // The ids of the user's own sounds (4500-4999) are the panel's too.
    for (MessageCase c : {MessageCase{WM_HOTKEY, 3600, true, true}, {WM_HOTKEY, 4499, true, true},
                          {WM_HOTKEY, 3599, true, false}, {WM_HOTKEY, 4500, true, true},
                          {WM_HOTKEY, 4999, true, true}, {WM_HOTKEY, 5000, true, false},
                          {WM_KEYDOWN, VK_SPACE, true, true}, {WM_KEYDOWN, VK_SPACE, false, false},
                          {WM_KEYDOWN, 'A', true, false}}) {
        App().m_moodConfig.WriteEnableHotKey(c.hotKeysOn);
        MSG msg{m_main->Handle(), c.message, c.wParam, 0};
        EXPECT_EQ(panel.PreTranslateMessage(&msg), c.consumed) << c.message << " " << c.wParam;
    }
    App().m_moodConfig.WriteEnableHotKey(true);
}

TEST_F(Panel, RebuildingAPageFromInsideAButtonsOwnEventIsSafe)
{
    // The hotkey commands rebuild the page of the button whose context-menu
    // event is still being handled; the button must outlive that handling.
    // (A command event stands in here: the context menu's own handler would
    // open a real pop-up menu.)
    auto buttons = Buttons("mood_zonghe");
    CPd7Button* button = buttons[5];
    bool ran = false;
    button->Subscribe(EVT_CMD, [&](EventArgs& args) {
        const MoodPage* page = MoodCatalogue::PageOf(4005);
        m_main->Panel().BuildPage(m_main->FindChildByName("mood_zonghe"), page->baseId, page->rows);
        // The old button is detached but alive until this handler returns.
        EXPECT_EQ(args.sender->GetID(), 4005);
        ran = true;
        return true;
    });
    button->FireCommand();
    EXPECT_TRUE(ran);
    EXPECT_EQ(Buttons("mood_zonghe").size(), 24u);
}

TEST_F(Panel, ACloseRequestWaitsForAnOpenDialog)
{
    // A quit from the tray while a dialog runs must not free what the
    // dialog still uses: the close is held until the modal loop has ended.
    SMessageLoop& loop = SApplication::Get()->MessageLoop();
    SHostDialog dialog("LAYOUT:XML_HOTKEYDLG");
    bool openAfterClose = false;
    loop.PostTask([&] {
        m_main->PostMessage(WM_CLOSE);
        loop.PostTask([&] {
            openAfterClose = m_main->IsWindow();
            dialog.EndDialog(IDCANCEL);
        });
    });
    EXPECT_EQ(dialog.DoModal(m_main->Handle()), IDCANCEL);
    EXPECT_TRUE(openAfterClose);
    // The held close now runs and, the main window being gone, ends the loop.
    loop.Run();
    EXPECT_FALSE(m_main->IsWindow());
}

TEST_F(Panel, SixTabTitlesFitTheirHeaders)
{
    auto* tabs = m_main->FindChildByName2<STabCtrl>("moodwndtab");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->GetItemCount(), 6);
    EXPECT_EQ(static_cast<STabPage*>(tabs->Children()[5].get())->Title(), "自定义");
    for (int i = 0; i < tabs->GetItemCount(); ++i) {
        const std::string& title = static_cast<STabPage*>(tabs->Children()[static_cast<std::size_t>(i)].get())->Title();
        Rect header = tabs->HeaderRect(i);
        EXPECT_LE(SRenderTarget::MeasureText(title, tabs->GetFont(), -1).cx + 4, header.Width()) << title;
        EXPECT_LE(header.right, tabs->GetWindowRect().right) << title;
    }
}

namespace {
// A clip as the converter stores it: 48 kHz, one channel, 16 bits.
void WriteClip(const std::string& path, std::size_t frames)
{
    std::vector<std::int16_t> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) samples[i] = static_cast<std::int16_t>(static_cast<int>((i * 7) % 2000) - 1000);
    const std::vector<std::uint8_t> wave = ClipWaveFile(samples);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
}
} // namespace

TEST_F(Panel, TheUsersSoundsPlayLikeMoodsOnTheSixthPageWithTheAddButtonLast)
{
    CUIEventHandler& panel = m_main->Panel();
    UserSoundStore& store = App().m_userSounds;
    auto addButton = [&] { return m_main->FindChildByID(CUIEventHandler::kAddSoundButtonId); };
    ASSERT_NE(addButton(), nullptr);
    EXPECT_EQ(addButton()->GetWindowText(), "添加");
    EXPECT_TRUE(addButton()->IsDescendantOf(m_main->FindChildByName(CUIEventHandler::kUserPageView)));

    for (std::size_t i = 0; i < 5; ++i) {
        std::string clip = store.NewClipPath();
        ASSERT_FALSE(clip.empty());
        WriteClip(clip, 4800 * (i + 1));
        ASSERT_EQ(store.Commit(clip, "/music/sound " + std::to_string(i) + ".flac").error, UserSoundError::None);
    }
    panel.UserSoundsChanged();
    auto* view = m_main->FindChildByName2<SScrollView>(CUIEventHandler::kUserPageView);
    view->UpdateChildrenLayout();
    auto buttons = Buttons(CUIEventHandler::kUserPageView);
    ASSERT_EQ(buttons.size(), 5u);
    const Rect first = buttons[0]->GetWindowRect();
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(buttons[i]->GetID(), static_cast<int>(4500 + i));
        EXPECT_EQ(buttons[i]->GetWindowText(), "sound " + std::to_string(i));
    }
    // The add button takes the next cell of the grid: second row, second column.
    Rect add = addButton()->GetWindowRect();
    EXPECT_EQ(add.left - first.left, 74);
    EXPECT_EQ(add.top - first.top, 55);
    EXPECT_EQ(add.Width(), 101);

    // A click and a hotkey play like a built-in mood's.
    buttons[2]->FireCommand();
    EXPECT_EQ(panel.LastStartedMood(), 4502u);
    EXPECT_EQ(App().m_moodConfig.ClipLength(), 300u);
    EXPECT_TRUE(buttons[2]->IsCurrent());
    MSG hotkey{m_main->Handle(), WM_HOTKEY, 4503, 0};
    EXPECT_TRUE(panel.PreTranslateMessage(&hotkey));
    EXPECT_EQ(panel.LastStartedMood(), 4503u);
    EXPECT_EQ(App().m_moodConfig.ClipLength(), 400u);

    // A clip that went missing or broke keeps its button and says so.
    std::vector<std::pair<std::string, std::string>> told;
    App().m_moodConfig.SetNotifier([&](const std::string& text, const std::string& caption) { told.emplace_back(text, caption); });
    std::filesystem::remove(store.ClipPath(*store.Find(4504)));
    std::ofstream(store.ClipPath(*store.Find(4501)), std::ios::trunc) << "RIFF garbage";
    for (std::size_t i : {4u, 1u}) {
        told.clear();
        Buttons(CUIEventHandler::kUserPageView)[i]->FireCommand();
        EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{"未找到声音资源", "错误"}})) << i;
        EXPECT_EQ(panel.LastStartedMood(), 4503u);
    }
    // Asked from outside the window, the reason comes back instead.
    for (std::uint32_t id : {4504u, 4501u}) {
        told.clear();
        std::string failure;
        EXPECT_FALSE(panel.TriggerMood(id, &failure));
        EXPECT_EQ(failure, "未找到声音资源") << id;
        EXPECT_TRUE(told.empty()) << id;
        EXPECT_EQ(panel.LastStartedMood(), 4503u);
    }
    App().m_moodConfig.SetNotifier(nullptr);
    EXPECT_EQ(Buttons(CUIEventHandler::kUserPageView).size(), 5u);
    panel.OnCommand(CUIEventHandler::kStopButtonId, 0);
    App().m_moodConfig.StopMood();
    for (std::uint32_t id = 4500; id < 4505; ++id) EXPECT_EQ(store.Remove(id), UserSoundError::None);
    panel.UserSoundsChanged();
    EXPECT_TRUE(Buttons(CUIEventHandler::kUserPageView).empty());
}

// Files added through the window are converted one after another by the
// converter process while the loop runs; the owner hears once, with what
// came in and one message per refused file.
TEST_F(Panel, TheAddQueueConvertsInTheBackgroundAndReportsOnce)
{
    UserSoundStore& store = App().m_userSounds;
    const std::filesystem::path folder = s_folder / "to-add";
    std::filesystem::create_directories(folder);
    WriteClip((folder / "jingle.wav").string(), 24000);
    std::ofstream(folder / "notes.mp3") << "not a sound, only words\n";
    std::vector<SoundAddReport> reports;
    {
        SoundAddQueue queue(store, PD7_CONVERTER, [&](const SoundAddReport& r) { reports.push_back(r); });
        queue.Add({(folder / "jingle.wav").string(), (folder / "notes.mp3").string(), (folder / "gone.wav").string()});
        EXPECT_TRUE(queue.Busy());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (reports.empty() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(queue.Busy());
    }
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].added.size(), 1u);
    EXPECT_EQ(reports[0].added[0].name, "jingle");
    EXPECT_EQ(reports[0].refusals,
              (std::vector<std::string>{"“notes.mp3”不是支持的声音文件，没有添加", "无法读取“gone.wav”，没有添加"}));
    const UserSound* sound = store.Find(reports[0].added[0].id);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(store.ReadClip(sound->id).size(), 44u + 2 * 24000);
    // One clip in the folder: the refused files left nothing behind.
    std::size_t clips = 0;
    for (const auto& entry : std::filesystem::directory_iterator(store.ClipFolder())) clips += entry.is_regular_file();
    EXPECT_EQ(clips, 1u);
    EXPECT_EQ(store.Remove(sound->id), UserSoundError::None);
}

// Files dropped on the main window come in through the converter; then
// their page shows with the new buttons marked for a moment.
TEST_F(Panel, DroppedFilesShowUpOnTheirPageMarkedBriefly)
{
    CUIEventHandler& panel = m_main->Panel();
    auto* tabs = m_main->FindChildByName2<STabCtrl>("moodwndtab");
    tabs->SetCurSel(0);
    const std::filesystem::path folder = s_folder / "dropped";
    std::filesystem::create_directories(folder);
    WriteClip((folder / "intro.wav").string(), 9600);
    WriteClip((folder / "outro.wav").string(), 4800);
    m_main->ShowWindow(SW_SHOWNOACTIVATE);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder / "intro.wav").string())),
                  QUrl::fromLocalFile(QString::fromStdString((folder / "outro.wav").string()))});
    // As a file manager's drag arrives: it enters, then drops.
    QDragEnterEvent enter(QPoint(100, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_main->NativeWidget(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_main->NativeWidget(), &drop);
    ASSERT_TRUE(drop.isAccepted());
    // Before any file is converted, the page shows both on their way in,
    // greyed, and the add cell after them.
    EXPECT_EQ(tabs->GetCurSel(), 5);
    std::vector<std::pair<std::string, std::string>> adding;
    for (const auto& cell : m_main->FindChildByName(CUIEventHandler::kUserPageView)->Children())
        if (cell->GetName() == "adding_sound") {
            auto* button = dynamic_cast<CPd7Button*>(cell->Children().at(0).get());
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->IsDisabled(true));
            adding.emplace_back(button->GetWindowText(), cell->Children().at(1)->GetWindowText());
        }
    EXPECT_EQ(adding, (std::vector<std::pair<std::string, std::string>>{{"intro", CUIEventHandler::kAddingSoundText},
                                                                        {"outro", CUIEventHandler::kAddingSoundText}}));
    m_main->UpdateLayoutNow();
    m_main->SaveSnapshot(test::ArtifactPath("own_sounds_adding.png"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (panel.AddingSounds() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(panel.AddingSounds());
    EXPECT_EQ(tabs->GetCurSel(), 5);
    auto buttons = Buttons(CUIEventHandler::kUserPageView);
    ASSERT_EQ(buttons.size(), 2u) << "a cell of a file on its way in stayed";
    EXPECT_EQ(buttons[0]->GetWindowText(), "intro");
    EXPECT_EQ(buttons[1]->GetWindowText(), "outro");
    EXPECT_TRUE(buttons[0]->IsCurrent() && buttons[1]->IsCurrent());
    EXPECT_TRUE(m_main->HasTimer(CUIEventHandler::kAddedMarkTimer));
    ASSERT_TRUE(panel.OnTimer(CUIEventHandler::kAddedMarkTimer));
    EXPECT_FALSE(buttons[0]->IsCurrent() || buttons[1]->IsCurrent());
    EXPECT_FALSE(m_main->HasTimer(CUIEventHandler::kAddedMarkTimer));
    for (const UserSound& sound : std::vector<UserSound>(App().m_userSounds.Sounds().begin(), App().m_userSounds.Sounds().end()))
        EXPECT_EQ(App().m_userSounds.Remove(sound.id), UserSoundError::None);
    panel.UserSoundsChanged();
}

TEST(HotKeyText, FormatsAsTheDialogAndPanelShowIt)
{
    struct Case {
        std::int32_t value;
        const char* text;
    };
    for (Case c : {Case{0, "无"}, {0x61, "Num 1"}, {0x68, "Num 8"}, {(6 << 16) | 0x74, "Ctrl+Shift+F5"},
                   {(5 << 16) | 'A', "Shift+Alt+A"}, {(7 << 16) | 'Z', "Ctrl+Shift+Alt+Z"}, {(2 << 16) | 13, "Ctrl+Enter"},
                   {27, "ESC"}, {0x6A, "Num *"}, {0x6B, "Num +"}, {0x6E, "Num Del"}, {0xBC, ","}, {0xBD, "-"},
                   {0xDE, "'"}, {0xC0, "`"}, {(4 << 16) | '1', "Shift+1"}, {0x2E, ""}, {(1 << 16), "Alt+"},
                   // Keys named by the character the keyboard mapping gives.
                   {0x6D, "-"}, {0x6F, "/"}, {(2 << 16) | 0x6D, "Ctrl+-"}, {(4 << 16) | 0x6F, "Shift+/"},
                   {0xBF, "/"}, {0xBA, ";"}, {0xDC, "\\"}, {0x09, ""}, {0x0D, "Enter"}, {0x20, ""}})
        EXPECT_EQ(FormatHotKey(c.value), c.text) << std::hex << c.value;
}

} // namespace

namespace {
// Paints every text but one, so that a picture with and one without show
// where exactly that text's glyphs fall.
class AllTextsBut : public SRenderTarget {
public:
    AllTextsBut(QPainter& painter, std::string left) : SRenderTarget(painter), m_left(std::move(left)) {}
    void DrawText(std::string_view text, const Rect& rect, unsigned format, const FontSpec& font, Color color) override
    {
        if (text != m_left) SRenderTarget::DrawText(text, rect, format, font, color);
    }

private:
    std::string m_left;
};

void WaitForEvents(const std::function<bool()>& done, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void MovePointerTo(QWidget* widget, const Rect& rect)
{
    const QPointF at((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}
} // namespace

// A name of the user's that does not fit its button ends in "…" inside the
// button (its start shows, nothing reaches the next cell), and the whole
// name shows in the tip. With the page full, the add cell is greyed and its
// tip says why, before any chooser opens.
TEST_F(Panel, OwnSoundNamesStayInTheirButtonsAndAFullPageSaysSoOnItsAddCell)
{
    CUIEventHandler& panel = m_main->Panel();
    UserSoundStore& store = App().m_userSounds;
    auto* tabs = m_main->FindChildByName2<STabCtrl>("moodwndtab");
    const std::string longName = "info-ulaw-8klogin-list-first-xyz"; // the longest a name may be: 32 characters
    const std::string clip = store.NewClipPath();
    WriteClip(clip, 4800);
    ASSERT_EQ(store.Commit(clip, "/music/" + longName + ".wav").error, UserSoundError::None);
    panel.UserSoundsChanged();
    tabs->SetCurSel(5);
    m_main->ShowWindow(SW_SHOWNOACTIVATE);
    m_main->UpdateLayoutNow();
    auto buttons = Buttons(CUIEventHandler::kUserPageView);
    ASSERT_EQ(buttons.size(), 1u);
    ASSERT_EQ(buttons[0]->GetWindowText(), longName);

    const QImage with = m_main->Snapshot().convertToFormat(QImage::Format_ARGB32);
    const QImage without =
        m_main->Snapshot([&](QPainter& p) { return std::make_unique<AllTextsBut>(p, longName); }).convertToFormat(QImage::Format_ARGB32);
    QRect glyphs;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) glyphs |= QRect(x, y, 1, 1);
    // The button's body: its rectangle less the glow its art has around it.
    const Rect rect = buttons[0]->GetWindowRect();
    const Rect body{rect.left + 14, rect.top, rect.right - 14, rect.bottom};
    ASSERT_FALSE(glyphs.isEmpty()) << "the name is not drawn";
    EXPECT_GE(glyphs.left(), body.left) << "the name reaches past its button";
    EXPECT_LT(glyphs.right(), body.right) << "the name reaches past its button";
    EXPECT_LE(glyphs.left() - body.left, body.Width() / 6) << "the name's start is cut off";
    m_main->SaveSnapshot(test::ArtifactPath("own_sounds_long_name.png"));

    MovePointerTo(m_main->NativeWidget(), rect);
    WaitForEvents([&] { return QToolTip::isVisible() && QToolTip::text() == QString::fromStdString(longName); }, 30);
    EXPECT_EQ(QToolTip::text().toStdString(), longName);

    // The page fills up: the add cell is greyed and explains itself.
    while (!store.Full()) {
        const std::string more = store.NewClipPath();
        WriteClip(more, 480);
        ASSERT_EQ(store.Commit(more, "/music/s.wav").error, UserSoundError::None);
    }
    panel.UserSoundsChanged();
    m_main->UpdateLayoutNow();
    SWindow* add = m_main->FindChildByID(CUIEventHandler::kAddSoundButtonId);
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->IsDisabled(true));
    auto* view = m_main->FindChildByName2<SScrollView>(CUIEventHandler::kUserPageView);
    view->SetScrollPos(view->ViewHeight()); // the add cell comes last
    m_main->UpdateLayoutNow();
    MovePointerTo(m_main->NativeWidget(), add->GetWindowRect());
    WaitForEvents([&] { return QToolTip::isVisible() && QToolTip::text() == CUIEventHandler::kAddSoundFullTip; }, 30);
    EXPECT_EQ(QToolTip::text().toStdString(), CUIEventHandler::kAddSoundFullTip);
    m_main->SaveSnapshot(test::ArtifactPath("own_sounds_full_page.png"));

    for (const UserSound& sound : std::vector<UserSound>(store.Sounds().begin(), store.Sounds().end()))
        EXPECT_EQ(store.Remove(sound.id), UserSoundError::None);
    panel.UserSoundsChanged();
    EXPECT_FALSE(m_main->FindChildByID(CUIEventHandler::kAddSoundButtonId)->IsDisabled(true));
}
