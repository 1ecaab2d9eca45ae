// The upload's progress dialog, drawn offscreen, running a real upload to
// the simulated card through the program's device link.
#include "../device/DeviceTestSupport.h"
#include "HidDevice/CHidDeviceBuilder.h"
#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "HidDevice/HidDeviceChange.h"
#include "HidDevice/Protocol/CParameterController.h"
#include "app/CAppContext.h"
#include "settings/DeviceIds.h"
#include "toolkit/SApplication.h"
#include "toolkit/controls/SProgress.h"
#include "toolkit/host/SMessageLoop.h"
#include "tools/cardsim/CardTestbed.h"
#include "tools/cardsim/SimulatedCard.h"
#include "toolkit/shell/SMenu.h"
#include "ui/CMainDlg.h"
#include "ui/CTipWnd.h"
#include "ui/SendWindow.h"

#include "tests/support/AppUi.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

using namespace pd7;

namespace {

// The bytes come from a xorshift generator, so the same size and seed give the same sound on each
// run. The start value has to be nonzero, since xorshift never leaves zero; the small seeds used
// here keep it so. Different seeds keep the sounds of different tests from matching by chance.
std::vector<std::uint8_t> Sound(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> sound(size);
    std::uint32_t x = 2463534242u ^ seed;
    for (auto& b : sound) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Setting the low bit makes each byte odd and so never zero. A part of the card's memory
        // that was left at zero can then not pass for sound data.
        b = static_cast<std::uint8_t>(x | 1);
    }
    return sound;
}

// Sees every upload message before the dialog handles it, together with
// what the dialog showed at that moment (the effect of the messages before).
class UploadWatch : public IMessageFilter {
public:
    // One upload message with the state of the dialog just before it. The three bar fields are -1
    // when no progress bar was found, a value that no expected count or range end equals.
    struct Seen {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int valueBefore;
        int minBefore;
        int maxBefore;
        bool running;
    };

    // The filter is registered for as long as this object lives and keeps a reference to the
    // dialog. Declare it after the dialog, or in an inner scope, so that it is unregistered before
    // the dialog is destroyed.
    explicit UploadWatch(SendWindow& dialog) : m_dialog(dialog)
    {
        SApplication::Get()->MessageLoop().AddMessageFilter(this);
    }
    ~UploadWatch() override { SApplication::Get()->MessageLoop().RemoveMessageFilter(this); }

    // It returns false on every path, so watching never swallows a message and the dialog still
    // gets it. Reading the bar here shows the result of the message before: when the count 64
    // arrives, the bar still stands at 32.
    bool PreTranslateMessage(MSG* msg) override
    {
        // The loop also carries messages of other windows, such as a message box that is up at the
        // same time; those are not recorded.
        if (msg->hwnd != m_dialog.Handle()) return false;
        if (msg->message != UM_SENDDATA_START && msg->message != UM_SENDDATA_PROGRESS && msg->message != UM_SENDDATA_DONE)
            return false;
        Seen seen{msg->message, msg->wParam, msg->lParam, -1, -1, -1, m_dialog.IsRunning()};
        if (auto* progress = m_dialog.FindChildByName2<SProgress>("mood_effect")) {
            seen.valueBefore = progress->GetValue();
            progress->GetRange(&seen.minBefore, &seen.maxBefore);
        }
        // The record is stored before the callback runs, so a message handled from inside the
        // callback would still be listed after this one.
        seen_.push_back(seen);
        if (onMessage) onMessage(seen);
        return false;
    }

    std::vector<Seen> seen_;
    std::function<void(const Seen&)> onMessage;

private:
    SendWindow& m_dialog;
};

// Ends a modal run that overstays, so that a fault fails the test instead of
// hanging it.
class Deadline {
public:
    // The timer is a member, so a Deadline that goes out of scope in time never fires. Its
    // callback holds a reference to the dialog, which therefore has to outlive it. The code -77
    // differs from the results the tests expect from DoModal, 2 and 9, so the comparison fails as
    // well as the check of the flag.
    Deadline(SHostDialog& dialog, int ms)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &dialog] {
            expired = true;
            dialog.EndDialog(-77);
        });
        m_timer.start(ms);
    }
    bool expired = false;

private:
    QTimer m_timer;
};

std::string Artifact(const std::string& file)
{
    const char* dir = std::getenv("PD7_ARTIFACTS");
    // A variable that is set but empty counts as unset; otherwise the path would begin at the root
    // of the file system.
    std::string folder = dir && *dir ? dir : std::string(PD7_BINARY_DIR) + "/artifacts";
    // Directories that exist already are no error, so this can be called again for the same file,
    // once to write a picture and once to read it back.
    std::filesystem::create_directories(folder);
    return folder + "/" + file;
}

// Answers every message box that comes up (with OK) and keeps what it said.
class MessageBoxCatcher {
public:
    struct Box {
        std::string text;
        std::string caption;
    };
    // A message box blocks its caller in a modal loop, so the test cannot answer it in sequence.
    // The timer runs inside that loop and looks every 20 ms for a dialog on top. Keep the catcher
    // in scope around any call that may raise a box.
    MessageBoxCatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            SHostDialog* box = SHostDialog::Current();
            if (!box || !box->IsRunning()) return;
            SWindow* text = box->FindChildByName("msgtext");
            SWindow* caption = box->FindChildByName("msgtitle");
            if (!text || !caption) return; // another dialog, not a message box
            // The texts are copied before the box is ended, while its controls are still there.
            boxes.push_back({text->GetWindowText(), caption->GetWindowText()});
            box->EndDialog(IDOK);
        });
        m_timer.start(20);
    }
    std::vector<Box> boxes;

private:
    QTimer m_timer;
};

// Tries every way a user could dismiss the dialog.
void TryToDismiss(SendWindow& dialog)
{
    // The window manager's close button: Qt's close event, which the host
    // turns into a posted close request.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == "SENDDATA") widget->close();
    // This is posted, so it is handled after the message now in progress. Whether the dialog
    // withstood it shows in the running flag of the later progress messages, not on return from
    // here.
    dialog.PostMessage(WM_CLOSE);
    // Commands with the ids of OK and Cancel, and from a "btn_close".
    SWindow* root = dialog.Root();
    // The tree takes ownership of the button; the raw pointer is good until DestroyChild below.
    SWindow* button = root->InsertChild(std::make_unique<SWindow>());
    for (int id : {IDOK, IDCANCEL}) {
        button->SetID(id);
        button->FireCommand();
    }
    // This id is neither OK nor Cancel, so the name alone could mark the button as one that closes
    // the dialog.
    button->SetID(65536);
    button->SetAttribute("name", "btn_close");
    button->FireCommand();
    // Without this the extra child would stay in the dialog for the rest of the upload.
    root->DestroyChild(button);
}

// Each test gets its own simulated card and an open link to it. The members are destroyed in
// reverse order, so the builder goes before the protocol it was initialised with, and the testbed
// goes last.
class SendWindowTest : public ::testing::Test {
protected:
    // This runs once for a suite, not for each test. MainWindowTest inherits it, so a process that
    // runs both suites calls it once for each.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(test::StartAppUi("upload_dialog_test"));
    }
    // The card has to be plugged in and simulated before the search, which must find exactly one
    // device. The first failed step ends the setup, and the test body is then skipped.
    void SetUp() override
    {
        ASSERT_TRUE(m_builder.Init(m_protocol));
        m_node = m_bed.AddCard(kDefaultVendorId, kDefaultProductId);
        m_card = std::make_unique<cardsim::SimulatedCard>(m_bed.MasterFd(m_node));
        ASSERT_EQ(m_builder.Enumerate(kDefaultVendorId, kDefaultProductId), 1);
        ASSERT_TRUE(m_builder.OpenFirst());
    }
    void TearDown() override
    {
        // Some tests point the application at this fixture's manager. The pointer is cleared
        // before the link closes, so that nothing reaches the manager through it afterwards.
        App().m_deviceManager = nullptr;
        // The link is closed while the simulated card still exists, and only then is the card
        // removed.
        m_builder.Close();
        m_card.reset();
    }

    cardsim::CardTestbed m_bed;
    CParameterController m_protocol;
    CHidDeviceBuilder m_builder;
    std::string m_node;
    std::unique_ptr<cardsim::SimulatedCard> m_card;
};

// The 100000 bytes make exactly 3125 chunks of 32, so each progress count is a multiple of 32 and
// the last one equals the length. The sound is declared before the dialog, so the pointer handed
// over stays valid for the dialog's whole life.
TEST_F(SendWindowTest, ProgressFollowsTheUploadAndTheDialogEndsItself)
{
    const auto sound = Sound(100000, 11);
    SendWindow dialog(sound.data(), static_cast<std::uint32_t>(sound.size()), 2);
    dialog.SetDeviceManager(m_builder.Manager());
    UploadWatch watch(dialog);
    MessageBoxCatcher boxes;
    bool dismissTried = false;
    bool snapshot = false;
    watch.onMessage = [&](const UploadWatch::Seen& seen) {
        if (seen.message != UM_SENDDATA_PROGRESS) return;
        if (!dismissTried) {
            // Set before the attempts, so that they are made once, at the first progress message.
            dismissTried = true;
            TryToDismiss(dialog);
        }
        // The first count to pass this test is 50016, after 1563 chunks. The watch runs ahead of
        // the dialog, so the picture shows the bar at 49984, just under half.
        if (!snapshot && seen.wParam >= 50000) {
            snapshot = true;
            EXPECT_TRUE(dialog.SaveSnapshot(Artifact("senddata_mid_upload.png")));
        }
    };
    Deadline deadline(dialog, 120000);
    const auto start = test::Clock::now();
    // The dialog returns 2 after a failed upload as well; the outcome itself is in Result().
    EXPECT_EQ(dialog.DoModal(0), 2);
    const long long ms = test::MsSince(start);
    ASSERT_FALSE(deadline.expired);
    EXPECT_TRUE(dismissTried);
    EXPECT_TRUE(snapshot);
    {
        // Half way, the bar is filled on its left and empty on its right.
        QImage mid(QString::fromStdString(Artifact("senddata_mid_upload.png")));
        ASSERT_FALSE(mid.isNull());
        EXPECT_EQ(mid.size(), QSize(352, 152));
        // A pixel counts as filled when its blue exceeds its red by more than 40, which leaves
        // room for shading. The two points lie well to either side of the middle of the 352 pixel
        // wide picture, so the exact edge of the bar does not matter.
        auto blue = [&](int x, int y) {
            const QColor c = mid.pixelColor(x, y);
            return c.blue() > c.red() + 40;
        };
        EXPECT_TRUE(blue(60, 83));
        EXPECT_FALSE(blue(290, 83));
    }
    EXPECT_EQ(dialog.Result(), 0);
    EXPECT_TRUE(boxes.boxes.empty()) << "success is silent";
    std::printf("dialog upload of 100000 bytes: %lld ms\n", ms);

    // START (0, n), then each acknowledged count in turn, then DONE (0).
    const auto& seen = watch.seen_;
    // If a count were merged or sent twice, the total would differ from 3127. The size is asserted
    // because the loop below indexes up to 3125.
    ASSERT_EQ(seen.size(), 1u + 3125u + 1u);
    EXPECT_EQ(seen.front().message, UM_SENDDATA_START);
    EXPECT_EQ(seen.front().wParam, 0u);
    EXPECT_EQ(seen.front().lParam, 100000);
    for (std::size_t i = 1; i <= 3125; ++i) {
        ASSERT_EQ(seen[i].message, UM_SENDDATA_PROGRESS) << i;
        ASSERT_EQ(seen[i].wParam, i * 32) << i;
        ASSERT_TRUE(seen[i].running) << "still up after the attempts to dismiss it, message " << i;
        ASSERT_EQ(seen[i].minBefore, 0);
        ASSERT_EQ(seen[i].maxBefore, 100000);
        // At i = 1 the bar is still at 0, and at i = 3125 it is at 99968. The full 100000 is seen
        // only when the done message arrives.
        ASSERT_EQ(seen[i].valueBefore, static_cast<int>((i - 1) * 32)) << "the bar shows the previous count";
    }
    EXPECT_EQ(seen.back().message, UM_SENDDATA_DONE);
    EXPECT_EQ(seen.back().wParam, 0u);
    EXPECT_TRUE(seen.back().running);
    EXPECT_EQ(seen.back().valueBefore, 100000);

    // The controls outlive the modal run, so the final value can still be read from the hidden
    // dialog.
    auto* progress = dialog.FindChildByName2<SProgress>("mood_effect");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetValue(), 100000);
    EXPECT_TRUE(dialog.SaveSnapshot(Artifact("senddata_done.png")));
    EXPECT_FALSE(dialog.IsVisible());

    const auto upload = m_card->UploadOf(2);
    EXPECT_EQ(upload.announcedChunks, 3125);
    EXPECT_EQ(upload.length, 100000u);
    EXPECT_TRUE(upload.data == sound);
}

// The count 640 is the signal to silence the card. The worker does not wait for the dialog to
// handle its messages, so some further chunks may be acknowledged first. The exact stopping point
// is therefore read from the messages rather than fixed in advance.
TEST_F(SendWindowTest, AnUnansweredChunkClosesTheDialogAndTellsTheUser)
{
    const auto sound = Sound(32 * 400, 12);
    SendWindow dialog(sound.data(), static_cast<std::uint32_t>(sound.size()), 1);
    dialog.SetDeviceManager(m_builder.Manager());
    UploadWatch watch(dialog);
    MessageBoxCatcher boxes;
    watch.onMessage = [&](const UploadWatch::Seen& seen) {
        if (seen.message == UM_SENDDATA_PROGRESS && seen.wParam == 32 * 20) m_card->SetSilent(true);
    };
    Deadline deadline(dialog, 60000);
    EXPECT_EQ(dialog.DoModal(0), 2);
    ASSERT_FALSE(deadline.expired);
    EXPECT_EQ(dialog.Result(), 1);
    // Start, at least one progress count and done. This also makes the access to the last but one
    // message below valid.
    ASSERT_GE(watch.seen_.size(), 3u);
    EXPECT_EQ(watch.seen_.back().message, UM_SENDDATA_DONE);
    EXPECT_EQ(watch.seen_.back().wParam, 1u);
    // The message before done carries the last count that the card acknowledged.
    const WPARAM last = watch.seen_[watch.seen_.size() - 2].wParam;
    EXPECT_GE(last, 32u * 20);
    EXPECT_LT(last, sound.size());
    // After a failure the bar stays where the upload stopped; it neither fills up nor goes back to
    // zero.
    EXPECT_EQ(dialog.FindChildByName2<SProgress>("mood_effect")->GetValue(), static_cast<int>(last));
    ASSERT_EQ(boxes.boxes.size(), 1u) << "a failure must not look like a success";
    EXPECT_EQ(boxes.boxes[0].caption, "错误");
    EXPECT_EQ(boxes.boxes[0].text, SendWindow::kUploadFailedText);

    // The card saw the chunk after the last acknowledged one three times,
    // and nothing after it.
    const auto requests = m_card->Requests();
    // The begin request and three tries of one chunk are the least that can have arrived, and the
    // loop below needs the last three.
    ASSERT_GE(requests.size(), 4u);
    for (std::size_t i = requests.size() - 3; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i][0], 0x94);
        // Chunks are numbered from 0, so the acknowledged bytes divided by 32 give the number of
        // the next chunk. With 640 bytes acknowledged, chunks 0 to 19 are done and chunk 20 is the
        // one repeated.
        EXPECT_EQ(requests[i][1] | (requests[i][2] << 8), static_cast<int>(last / 32));
    }
}

// SetDeviceManager is left out on purpose, so success here depends on the application's own
// pointer. TearDown clears that pointer again.
TEST_F(SendWindowTest, WithoutAChoiceTheApplicationsManagerIsUsed)
{
    App().m_deviceManager = m_builder.Manager();
    const auto sound = Sound(3000, 13);
    SendWindow dialog(sound.data(), static_cast<std::uint32_t>(sound.size()), 3);
    Deadline deadline(dialog, 60000);
    EXPECT_EQ(dialog.DoModal(0), 2);
    ASSERT_FALSE(deadline.expired);
    EXPECT_EQ(dialog.Result(), 0);
    const auto upload = m_card->UploadOf(3);
    EXPECT_EQ(upload.length, 3000u);
    // The last of the 94 chunks carries only 24 bytes of sound, so the card's buffer may be longer
    // than the sound. Only the sound's own length is compared.
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), upload.data.begin()));
}

TEST_F(SendWindowTest, AnUploadThatCannotStartIsReported)
{
    // No device manager at all: no task can be made for the upload.
    App().m_deviceManager = nullptr;
    std::string text, caption;
    QTimer poll;
    // Unlike MessageBoxCatcher, this ends whichever dialog is on top, even one without the two
    // texts. Had it ended the upload dialog itself, DoModal would return IDOK and fail the
    // comparison with 2.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        SHostDialog* box = SHostDialog::Current();
        if (!box || !box->IsRunning()) return;
        if (SWindow* t = box->FindChildByName("msgtext")) text = t->GetWindowText();
        if (SWindow* c = box->FindChildByName("msgtitle")) caption = c->GetWindowText();
        box->EndDialog(IDOK);
    });
    poll.start(20);
    const std::uint8_t bytes[64] = {1, 2, 3};
    SendWindow dialog(bytes, sizeof bytes, 1);
    const auto start = test::Clock::now();
    EXPECT_EQ(dialog.DoModal(0), 2);
    poll.stop();
    EXPECT_LT(test::MsSince(start), 30000);
    EXPECT_EQ(text, "创建线程失败");
    EXPECT_EQ(caption, "错误");
    // The result keeps -1 because no worker ever reported an outcome, which sets this case apart
    // from 1, an upload that began and failed.
    EXPECT_EQ(dialog.Result(), -1);
    EXPECT_EQ(m_card->RequestCount(), 0u);
}

// The dialog is on the heap so that the test can choose the moment of its destruction and time it.
// The sound is declared first and so outlives the worker that reads it.
TEST_F(SendWindowTest, ADialogEndedFromOutsideWaitsForItsWorker)
{
    // The program quitting ends every modal loop; the dialog is then
    // destroyed while its worker may still be sending.
    const auto sound = Sound(32 * 3000, 14);
    auto dialog = std::make_unique<SendWindow>(sound.data(), static_cast<std::uint32_t>(sound.size()), 2);
    dialog->SetDeviceManager(m_builder.Manager());
    {
        // The watch and the deadline both refer to the dialog, so this inner scope ends them
        // before the dialog is reset.
        UploadWatch watch(*dialog);
        watch.onMessage = [&](const UploadWatch::Seen& seen) {
            // It ends the dialog after 100 of 3000 chunks, with a code of its own that differs
            // from the usual 2.
            if (seen.message == UM_SENDDATA_PROGRESS && seen.wParam == 32 * 100) dialog->EndDialog(9);
        };
        Deadline deadline(*dialog, 60000);
        EXPECT_EQ(dialog->DoModal(0), 9);
    }
    EXPECT_EQ(dialog->Result(), -1) << "the worker had not reported done";
    const auto start = test::Clock::now();
    dialog.reset();
    // The destructor may wait for an exchange in progress but not for the rest of the upload. The
    // chunk count below shows that the worker really stopped early.
    EXPECT_LT(test::MsSince(start), 5000);
    EXPECT_LT(m_card->UploadOf(2).chunksReceived, 3000u) << "the upload stopped early";

    // Messages still queued for the gone dialog are dropped, and the link
    // serves the next upload.
    QCoreApplication::processEvents();
    // The second upload goes to key 1, so the bytes checked at the end cannot be left over from
    // the first, which went to key 2.
    const auto again = Sound(32 * 10, 15);
    SendWindow next(again.data(), static_cast<std::uint32_t>(again.size()), 1);
    next.SetDeviceManager(m_builder.Manager());
    Deadline deadline(next, 60000);
    EXPECT_EQ(next.DoModal(0), 2);
    EXPECT_EQ(next.Result(), 0);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), m_card->UploadOf(1).data.begin()));
}

// The context menu of a mood in the real main window: which of the key
// items it offers, read while the menu is up.
struct KeyItems {
    // Without this flag, a menu that never came up would look like one with all its items greyed.
    bool shown = false;
    bool enabled[3] = {};
    bool hotKeyEnabled = false;
};

// FireEvent returns only after the menu is gone, so the timer has to read and dismiss it from
// inside the menu's own loop. The result is complete when the call comes back.
KeyItems OpenMoodMenu(CMainDlg& main, std::uint32_t moodId)
{
    KeyItems seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        SMenu* menu = SMenu::Current();
        if (!menu) return;
        seen.shown = true;
        // The key items have the ids 100 to 102. An item that is missing from the menu is reported
        // as not enabled.
        for (int i = 0; i < 3; ++i)
            if (const MenuItem* item = menu->FindItem(100 + i)) seen.enabled[i] = !item->disabled;
        if (const MenuItem* item = menu->FindItem(5222)) seen.hotKeyEnabled = !item->disabled;
        menu->Dismiss();
    });
    poll.start(20);
    SWindow* button = main.FindChildByID(static_cast<int>(moodId));
    // No menu is opened in this case and shown stays false, which the callers assert on.
    if (!button) return seen;
    EventCtxMenu args(button, {5, 5});
    button->FireEvent(args);
    return seen;
}

class MainWindowTest : public SendWindowTest {
protected:
    void SetUp() override
    {
        SendWindowTest::SetUp();
        m_main = std::make_unique<CMainDlg>("LAYOUT:XML_MAINWND");
        ASSERT_TRUE(m_main->CreateHost());
        m_main->UpdateLayoutNow();
    }
    void TearDown() override
    {
        // Device notifications stop first, so that none reaches a window being taken down. The
        // window goes next, and the application's pointers to it and to the manager are cleared
        // before the builders behind them are closed.
        m_main->RegisterHidNotification(false);
        m_main->Panel().ClosePanel();
        m_main.reset();
        App().m_mainDlg = nullptr;
        CTipWnd::CloseTip();
        App().m_deviceManager = nullptr;
        App().m_deviceBuilder.reset();
        SendWindowTest::TearDown();
    }
    std::unique_ptr<CMainDlg> m_main;
};

TEST_F(MainWindowTest, TheKeyItemsAreGreyedWhileNoCardIsOpen)
{
    struct Case {
        const char* name;
        bool link;     // the program has a device link at all
        bool cardOpen;
    };
    // The order matters: closing the card is not undone between cases, so the open case has to
    // come first.
    const Case cases[] = {{"card open", true, true}, {"card closed", true, false}, {"no device link", false, false}};
    for (const Case& c : cases) {
        App().m_deviceManager = c.link ? m_builder.Manager() : nullptr;
        if (!c.cardOpen) m_builder.Close();
        const KeyItems items = OpenMoodMenu(*m_main, 3600);
        ASSERT_TRUE(items.shown) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(items.enabled[i], c.cardOpen) << c.name << " key " << i;
        EXPECT_TRUE(items.hotKeyEnabled) << c.name << ": the hotkey item is not the card's business";
    }
    // Chosen anyway (a command with the id), key A still does nothing.
    MessageBoxCatcher boxes;
    // Sent rather than posted, so the command has been handled when the checks below run. The
    // application has no device manager at this point, left so by the last case.
    m_main->SendMessage(WM_COMMAND, 100, 0);
    EXPECT_EQ(SHostDialog::Current(), nullptr);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(m_card->RequestCount(), 0u);
}

TEST_F(MainWindowTest, ACardWithoutAccessIsToldOncePerPlugInAndOpensOnceAccessible)
{
    // The fixture's card goes; the application's own builder takes over, as
    // at start-up, with a card this user may not open.
    m_builder.Close();
    m_card.reset();
    m_bed.Unplug(m_node);
    // Permission bits do not stop a process that may override them, as root may. With that right
    // in force, the mode 0 set below would lock nothing.
    test::WithoutFileAccessOverride asAUser;
    ASSERT_TRUE(asAUser.Ok());
    App().m_vid = kDefaultVendorId;
    App().m_pid = kDefaultProductId;
    App().m_deviceBuilder = std::make_unique<CHidDeviceBuilder>();
    CHidDeviceBuilder& builder = *App().m_deviceBuilder;
    const std::string locked = m_bed.AddCard(kDefaultVendorId, kDefaultProductId);
    // The node is locked before the link starts, so the first attempt to open it already fails.
    ASSERT_TRUE(m_bed.SetNodeMode(locked, 0));
    // The start succeeds although the card cannot be opened; the check of IsOpen below shows the
    // difference.
    ASSERT_TRUE(StartHidDeviceLink(builder, m_protocol, kDefaultVendorId, kDefaultProductId));
    App().m_deviceManager = builder.Manager();
    EXPECT_FALSE(builder.Manager()->IsOpen());

    MessageBoxCatcher boxes;
    // Hidden window: a message box, once.
    m_main->ShowWindow(SW_HIDE);
    m_main->RegisterHidNotification(true);
    ASSERT_TRUE(test::WaitFor([&] { return !boxes.boxes.empty(); }, 10000));
    EXPECT_EQ(boxes.boxes[0].caption, "提示");
    // A reference into the list of boxes. It holds only while no second box is added, since growth
    // would move the strings.
    const std::string& text = boxes.boxes[0].text;
    // The rule text needs the ids as four lower-case hex digits, the form in which udev matches
    // them. The device change further down carries the same ids as eight upper-case digits.
    for (const char* part : {"3f57:0d07", "ATTRS{idVendor}==\"3f57\"", "ATTRS{idProduct}==\"0d07\"",
                             "70-holvena-pd7.rules", "README"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    m_main->PostMessage(CMainDlg::kCardAccessMessage);
    // The condition is never true, so this just lets 300 ms pass, long enough for a second box to
    // come up and be caught.
    test::WaitFor([] { return false; }, 300);
    EXPECT_EQ(boxes.boxes.size(), 1u) << "once per plug-in";
    const KeyItems items = OpenMoodMenu(*m_main, 3601);
    ASSERT_TRUE(items.shown);
    for (bool enabled : items.enabled) EXPECT_FALSE(enabled);

    // Plugged in again, still locked, with the window shown: the tip
    // bubble says it.
    m_main->ShowWindow(SW_SHOWNORMAL);
    // An arrival at the same node counts as a new plug-in, so the user is told again.
    HidDeviceChange replug{HidDeviceChange::Action::Arrival, locked, "00003F57", "00000D07"};
    // The pointer leads to a local variable, so the message has to be sent, not posted: it is
    // handled before this call returns.
    m_main->SendMessage(WM_DEVICECHANGE, 0, reinterpret_cast<LPARAM>(&replug));
    ASSERT_TRUE(test::WaitFor([] { return CTipWnd::Current() != nullptr; }, 10000));
    SWindow* tip = CTipWnd::Current()->FindChildByName("txt_tip");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetWindowText(), text);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    CTipWnd::CloseTip();

    // The rule fixed: the card plugged in again opens as usual.
    m_bed.Unplug(locked);
    HidDeviceChange removal{HidDeviceChange::Action::Removal, locked, "", ""};
    m_main->SendMessage(WM_DEVICECHANGE, 0, reinterpret_cast<LPARAM>(&removal));
    const std::string fixed = m_bed.AddCard(kDefaultVendorId, kDefaultProductId);
    // The simulated card has to be answering before the arrival is announced, because the link is
    // opened while that message is handled.
    cardsim::SimulatedCard card(m_bed.MasterFd(fixed));
    HidDeviceChange arrival{HidDeviceChange::Action::Arrival, fixed, "00003F57", "00000D07"};
    m_main->SendMessage(WM_DEVICECHANGE, 0, reinterpret_cast<LPARAM>(&arrival));
    EXPECT_TRUE(builder.Manager()->IsOpen());
    // This gives a late tip or box time to appear, so that the two checks below mean something.
    test::WaitFor([] { return false; }, 300);
    EXPECT_EQ(CTipWnd::Current(), nullptr);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    const KeyItems open = OpenMoodMenu(*m_main, 3601);
    for (bool enabled : open.enabled) EXPECT_TRUE(enabled);
}

} // namespace
