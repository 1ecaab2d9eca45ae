// The tip bubble and the value tip: one bubble at a time with its tail on
// the anchor however its text resizes it, gone after its time; the value
// tip kept inside the work area on the right and the bottom only.
#include "ControlsHarness.h"

#include "toolkit/host/WorkArea.h"
#include "ui/CTipWnd.h"
#include "ui/SSimpleToolTip.h"

using namespace pd7;
using namespace pd7::test;

namespace {

// CTipWnd reaches its bubble through static calls, so one left open would carry over into the next
// test. TearDown closes it and checks that Current() is null again.
class TipBubble : public Ui {
protected:
    void TearDown() override
    {
        CTipWnd::CloseTip();
        EXPECT_EQ(CTipWnd::Current(), nullptr);
    }
    // The corner that has to match the anchor. While it stays put, a larger bubble can extend only
    // upward and to the right.
    static Point BottomLeft(const Rect& r) { return {r.left, r.bottom}; }
};

TEST_F(TipBubble, BottomLeftStaysOnTheAnchorAsTheTextGrows)
{
    struct Case {
        Point anchor;
        const char* text;
    };
    // The order matters: a short text comes before each text whose height is compared, at index 1
    // and at index 3.
    const std::vector<Case> cases = {
        {{300, 300}, "热键已被占用"},
        {{320, 280}, "热键 Ctrl+1 已被其他特效使用，请换一个热键。这段说明很长，需要折成好几行才能放进气泡里，"
                     "所以气泡会向上长高。"},
        {{200, 400}, "short"},
        {{200, 400}, "a\nb\nc\nd\ne\nf"},
    };
    // The window from the first round. Later rounds compare addresses with it, so closing and
    // recreating the bubble for a new text would fail.
    CTipWnd* first = nullptr;
    int lastHeight = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        ASSERT_NE(CTipWnd::ShowTip(c.anchor.x, c.anchor.y, c.text, 10000), 0);
        CTipWnd* tip = CTipWnd::Current();
        ASSERT_NE(tip, nullptr);
        if (!first) first = tip;
        EXPECT_EQ(tip, first) << "one bubble, reused";
        const Rect r = tip->ScreenRect();
        EXPECT_EQ(BottomLeft(r), c.anchor) << c.text;
        EXPECT_TRUE(tip->IsVisible());
        EXPECT_TRUE(tip->IsTopMost());
        EXPECT_TRUE(tip->HasTimer(CTipWnd::kTimerClose));
        EXPECT_EQ(tip->FindChildByName("txt_tip")->GetWindowText(), c.text);
        if (i == 1) {
            EXPECT_GT(r.Height(), lastHeight) << "a longer text makes the bubble taller";
            // The 40 is room for what surrounds the wrapped text; as an upper bound it does not
            // pin the exact margins.
            EXPECT_LE(r.Width(), 300 + 40) << "the text wraps at 300 pixels";
            ASSERT_TRUE(tip->SaveSnapshot(Artifact("tip_bubble.png")));
        }
        if (i == 3) {
            EXPECT_GT(r.Height(), lastHeight) << "more lines, taller";
        }
        lastHeight = r.Height();
    }
}

TEST_F(TipBubble, GoesAwayAfterItsTime)
{
    ASSERT_NE(CTipWnd::ShowTip(250, 250, "一会儿就消失", 60), 0);
    ASSERT_NE(CTipWnd::Current(), nullptr);
    // Running out must also clear Current(), or the next ShowTip could pick up a bubble that is
    // gone.
    EXPECT_TRUE(WaitFor([] { return CTipWnd::Current() == nullptr; }));
    // A new tip after that is a new bubble that works the same way.
    ASSERT_NE(CTipWnd::ShowTip(260, 260, "again", 10000), 0);
    EXPECT_EQ(BottomLeft(CTipWnd::Current()->ScreenRect()), (Point{260, 260}));
}

TEST_F(TipBubble, ShowingAgainRestartsTheCountdown)
{
    ASSERT_NE(CTipWnd::ShowTip(250, 250, "first", 150), 0);
    // Replaced before it runs out, with a long time: it must stay.
    ASSERT_NE(CTipWnd::ShowTip(250, 250, "second", 10000), 0);
    CTipWnd* tip = CTipWnd::Current();
    // The wait of 400 outlasts the first time of 150. A countdown left over from "first" would
    // close the bubble within it, while the second time of 10000 is far off.
    EXPECT_FALSE(WaitFor([] { return CTipWnd::Current() == nullptr; }, 400));
    EXPECT_EQ(CTipWnd::Current(), tip);
}

TEST_F(TipBubble, CloseTipDestroysIt)
{
    CTipWnd::CloseTip(); // nothing to close: no harm
    ASSERT_NE(CTipWnd::ShowTip(250, 250, "closing", 10000), 0);
    CTipWnd::CloseTip();
    EXPECT_EQ(CTipWnd::Current(), nullptr);
}

// The fixture holds one counted reference for the whole test, so a body that takes none of its own
// sees a count of 1.
class ValueTip : public Ui {
protected:
    void SetUp() override { ref = SSimpleToolTip::Acquire(); }
    void TearDown() override
    {
        // Released by hand because the member would otherwise live until after TearDown, and the
        // check below would still find the tip.
        ref.Reset();
        EXPECT_FALSE(SSimpleToolTip::Exists());
    }
    SSimpleToolTip::Ref ref;
};

TEST_F(ValueTip, KeptInsideTheWorkAreaOnTheRightAndBottomOnly)
{
    const Rect area = WorkArea({100, 100});
    ASSERT_FALSE(area.IsEmpty());
    // Shown well inside the area first, to learn the size from which the expected corners are
    // computed.
    ref->ShowTip("100", area.left + 50, area.top + 50);
    const Size size{ref->ScreenRect().Width(), ref->ScreenRect().Height()};
    ASSERT_GT(size.cx, 10);
    ASSERT_GT(size.cy, 10);
    struct Case {
        const char* what;
        Point at;
        Point expected;
    };
    // The clamp puts the far edge on the area's edge. With a right edge of 1920 and a tip 30 wide,
    // x 1917 becomes 1890, while 1890 itself fits and stays. Points left of or above the area come
    // back unchanged.
    const std::vector<Case> cases = {
        {"inside", {area.left + 50, area.top + 60}, {area.left + 50, area.top + 60}},
        {"past the right", {area.right - 3, area.top + 60}, {area.right - size.cx, area.top + 60}},
        {"past the bottom", {area.left + 50, area.bottom - 2}, {area.left + 50, area.bottom - size.cy}},
        {"past both", {area.right + 40, area.bottom + 40}, {area.right - size.cx, area.bottom - size.cy}},
        {"left of the area", {area.left - 30, area.top + 60}, {area.left - 30, area.top + 60}},
        {"above the area", {area.left + 50, area.top - 30}, {area.left + 50, area.top - 30}},
        {"exactly fits", {area.right - size.cx, area.bottom - size.cy}, {area.right - size.cx, area.bottom - size.cy}},
    };
    for (const auto& c : cases) {
        ref->ShowTip("100", c.at.x, c.at.y);
        const Rect r = ref->ScreenRect();
        EXPECT_EQ((Point{r.left, r.top}), c.expected) << c.what;
        // The clamp must move the tip, not shrink it.
        EXPECT_EQ((Size{r.Width(), r.Height()}), size) << c.what;
        EXPECT_TRUE(ref->IsShown()) << c.what;
    }
}

TEST_F(ValueTip, TextInsetFiveInsideABlackBorder)
{
    ref->ShowTip("88", 100, 100);
    const Rect r = ref->ScreenRect();
    const Size text = SRenderTarget::MeasureText("88", FontSpec{"宋体", 12}, 500);
    // Five pixels on either side: a text 12 wide gives a tip 22 wide.
    EXPECT_EQ(r.Width(), text.cx + 10);
    EXPECT_EQ(r.Height(), text.cy + 10);
    ASSERT_TRUE(ref->SaveSnapshot(Artifact("value_tip.png")));
}

TEST_F(ValueTip, EmptyTextOnlyMovesAndNoTextHides)
{
    ref->ShowTip("42", 100, 100);
    const Rect before = ref->ScreenRect();
    // An empty string replaces the text and the position but leaves size and visibility alone,
    // unlike std::nullopt below, which hides the tip.
    ref->ShowTip("", 150, 120);
    const Rect moved = ref->ScreenRect();
    EXPECT_EQ((Point{moved.left, moved.top}), (Point{150, 120}));
    EXPECT_EQ(moved.Width(), before.Width());
    EXPECT_EQ(moved.Height(), before.Height());
    EXPECT_TRUE(ref->IsShown()) << "keeps its visibility";
    EXPECT_EQ(ref->Text(), "");

    ref->ShowTip(std::nullopt, 10, 10);
    EXPECT_FALSE(ref->IsShown());
    // The hiding call ignores its coordinates: the tip is still at 150, 120, not at 10, 10.
    EXPECT_EQ((Point{ref->ScreenRect().left, ref->ScreenRect().top}), (Point{150, 120}));

    ref->HideTip();
    ref->ShowTip("", 30, 30);
    EXPECT_FALSE(ref->IsShown()) << "an empty text does not show a hidden tip";

    ref->ShowTip("7", 30, 30);
    EXPECT_TRUE(ref->IsShown());
    ref->HideTip();
    EXPECT_FALSE(ref->IsShown());
    // Hiding also drops the text, here the "7".
    EXPECT_EQ(ref->Text(), "");
}

TEST_F(ValueTip, CountedReferencesShareOneTip)
{
    EXPECT_EQ(ref->RefCount(), 1);
    {
        auto second = SSimpleToolTip::Acquire();
        // Compares addresses: a second Acquire hands out the same tip, not a copy.
        EXPECT_EQ(&*second, &*ref);
        EXPECT_EQ(ref->RefCount(), 2);
        second->ShowTip("1", 50, 50);
        EXPECT_TRUE(ref->IsShown());
    }
    // Leaving the scope took the count from 2 to 1, which must neither destroy nor hide the tip.
    EXPECT_TRUE(SSimpleToolTip::Exists());
    EXPECT_EQ(ref->RefCount(), 1);
    EXPECT_TRUE(ref->IsShown());
}

} // namespace
