// The message box: it grows with its text up to two thirds of the work
// area and scrolls beyond, so that every line can be reached; it belongs to
// the window that opened it (kept above it by the desktop); its title is its
// caption; Enter, Space and Escape answer it as on every desktop.
#include "ControlsHarness.h"

#include "toolkit/controls/SScrollView.h"
#include "toolkit/controls/STabCtrl.h"
#include "toolkit/host/SHostDialog.h"
#include "toolkit/host/WorkArea.h"
#include "toolkit/shell/SMessageBox.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <vector>
#include <string>

using namespace pd7;
using namespace pd7::test;

namespace {

// Eight refused files, as a drop of eight wrong files reports them.
std::string Refusals(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (text.empty() ? "" : "\n") + std::string("“notes-") + std::to_string(i) + ".txt”不是支持的声音文件，没有添加";
    return text;
}

class MessageBox : public Ui {
protected:
    // Opens a box over an owner window of the test's; look runs while the
    // box's modal loop does and answers it. The box's answer.
    int Run(const std::string& text, unsigned type, const std::function<void(SHostDialog&)>& look)
    {
        m_owner = MakeHost("", 357, 500);
        bool looked = false;
        QTimer::singleShot(0, [&] {
            SHostDialog* box = SHostDialog::Current();
            EXPECT_NE(box, nullptr);
            if (!box) return;
            looked = true;
            look(*box);
            // A case that did not answer it must not hang the test.
            if (box->IsRunning() && SHostDialog::Current() == box) box->EndDialog(-2);
        });
        const int answer = SMessageBox(m_owner->Handle(), text, "提示", type);
        EXPECT_TRUE(looked);
        return answer;
    }
    std::unique_ptr<SHostWnd> m_owner;
};

TEST_F(MessageBox, GrowsWithItsTextAndScrollsSoThatEveryLineIsReached)
{
    struct Case {
        int lines;
        bool fillsTwoThirds;
        const char* shot;
    };
    const Case cases[] = {
        {1, false, nullptr},
        {8, false, "message_box_eight_refusals.png"},
        {200, true, "message_box_scrolled_to_the_end.png"},
    };
    int oneLineHeight = 0;
    int eightLinesHeight = 0;
    for (const Case& c : cases) {
        const std::string text = Refusals(c.lines);
        Run(text, MB_OK, [&](SHostDialog& box) {
            const Rect r = box.ScreenRect();
            const Rect work = WorkArea(Point{r.left + r.Width() / 2, r.top + r.Height() / 2});
            auto* scroll = box.FindChildByName2<SScrollView>("msgscroll");
            SWindow* shown = box.FindChildByName("msgtext");
            SWindow* caption = box.FindChildByName("caption");
            ASSERT_TRUE(scroll && shown && caption);
            EXPECT_EQ(shown->GetWindowText(), text);
            // Clear of the caption strip.
            EXPECT_GE(scroll->GetWindowRect().top, caption->GetWindowRect().bottom + 4) << c.lines;
            const int tallest = work.Height() * 2 / 3;
            EXPECT_LE(r.Height(), tallest) << c.lines;
            EXPECT_EQ(r.Height() == tallest, c.fillsTwoThirds) << c.lines;
            // The text's whole height, at the width it is drawn at.
            const int needed = SRenderTarget::MeasureText(text, shown->GetFont(), shown->GetWindowRect().Width()).cy;
            EXPECT_GE(shown->GetWindowRect().Height(), needed) << c.lines;
            // Only a box at its tallest scrolls.
            EXPECT_EQ(scroll->ViewHeight() > scroll->GetWindowRect().Height(), c.fillsTwoThirds) << c.lines;
            // Scrolled to the end, the text's last pixel row is inside the view.
            scroll->SetScrollPos(1 << 30);
            box.UpdateLayoutNow();
            EXPECT_LE(shown->GetWindowRect().bottom, scroll->GetWindowRect().bottom) << c.lines;
            EXPECT_GE(shown->GetWindowRect().bottom, scroll->GetWindowRect().bottom - 8) << c.lines;
            if (c.lines == 1) oneLineHeight = r.Height();
            if (c.lines == 8) eightLinesHeight = r.Height();
            if (c.shot) {
                EXPECT_TRUE(box.SaveSnapshot(Artifact(c.shot)));
            }
            box.EndDialog(IDOK);
        });
    }
    EXPECT_EQ(oneLineHeight, 132) << "a short text keeps the box's own size";
    EXPECT_GT(eightLinesHeight, oneLineHeight + 7 * 12) << "eight lines make it taller";
}

TEST_F(MessageBox, BelongsToItsOwnerAndIsTitledWithItsCaption)
{
    Run("文件没有添加。", MB_OK, [&](SHostDialog& box) {
        QWidget* widget = box.NativeWidget();
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->windowTitle().toStdString(), "提示");
        ASSERT_NE(widget->windowHandle(), nullptr);
        EXPECT_EQ(widget->windowHandle()->transientParent(), m_owner->NativeWidget()->windowHandle());
        EXPECT_TRUE(m_owner->IsInputBlocked());
        box.EndDialog(IDOK);
    });
    EXPECT_FALSE(m_owner->IsInputBlocked());
}

TEST_F(MessageBox, EnterAndSpacePressTheDefaultButtonAndEscapeCloses)
{
    struct Case {
        unsigned type;
        int key;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, Qt::Key_Return, IDOK},     {MB_OK, Qt::Key_Enter, IDOK},         {MB_OK, Qt::Key_Space, IDOK},
        {MB_OK, Qt::Key_Escape, IDCANCEL}, {MB_OKCANCEL, Qt::Key_Return, IDOK},  {MB_OKCANCEL, Qt::Key_Space, IDOK},
        {MB_OKCANCEL, Qt::Key_Escape, IDCANCEL},
    };
    for (const Case& c : cases) {
        const int answer = Run("删除这个声音？", c.type, [&](SHostDialog& box) { Input(box).Key(c.key); });
        EXPECT_EQ(answer, c.answer) << "type " << c.type << " key " << std::hex << c.key;
    }
}

TEST_F(MessageBox, AQuestionHasCancelLeftOfOkAsTheProgramsDialogs)
{
    struct Case {
        unsigned type;
        std::vector<std::string> leftToRight;
        std::vector<int> answers;
    };
    const Case cases[] = {
        {MB_OK, {"确定"}, {IDOK}},
        {MB_OKCANCEL, {"取消", "确定"}, {IDCANCEL, IDOK}},
    };
    for (const Case& c : cases) {
        for (std::size_t clicked = 0; clicked < c.answers.size(); ++clicked) {
            const int answer = Run("删除这个声音？", c.type, [&](SHostDialog& box) {
                auto* pages = box.FindChildByName2<STabCtrl>("btnSwitch");
                ASSERT_NE(pages, nullptr);
                SWindow* page = pages->Children()[static_cast<std::size_t>(pages->GetCurSel())].get();
                std::vector<SWindow*> buttons;
                for (const auto& child : page->Children()) buttons.push_back(child.get());
                std::sort(buttons.begin(), buttons.end(), [](SWindow* a, SWindow* b) {
                    return a->GetWindowRect().left < b->GetWindowRect().left;
                });
                ASSERT_EQ(buttons.size(), c.leftToRight.size());
                for (std::size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(buttons[i]->GetWindowText(), c.leftToRight[i]);
                const Rect r = buttons[clicked]->GetWindowRect();
                Input(box).Click({r.left + r.Width() / 2, r.top + r.Height() / 2});
            });
            EXPECT_EQ(answer, c.answers[clicked]) << c.leftToRight[clicked];
        }
    }
}

} // namespace
