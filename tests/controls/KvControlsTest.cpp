// The smaller Kv controls: the progress bar's fill, the meter group fed
// from a level source, and the check button's toggling and state looks.
#include "ControlsHarness.h"

#include "toolkit/SApplication.h"
#include "toolkit/skins/SSkinObj.h"
#include "ui/KvCheckButton.h"
#include "ui/KvProgress.h"
#include "ui/KvVuGroup.h"
#include "ui/KvVumeter.h"

#include <Qt>

using namespace pd7;
using namespace pd7::test;

namespace {

// Adds nothing to the shared fixture; each test builds the layout it needs.
class KvControls : public Ui {};

TEST_F(KvControls, ProgressFillsFromTheStartEdgeWithoutText)
{
    auto host = MakeHost("<kvprogress name=\"h\" pos=\"0,0\" size=\"200,7\" bkgndSkin=\"image_progress_bg2_png\" "
                         "posSkin=\"image_progress_bar2_png\" showPercent=\"1\"/>"
                         "<kvprogress name=\"v\" pos=\"250,0\" size=\"2,110\" vertical=\"1\" "
                         "bkgndSkin=\"image_progress_vertical_bg_png\" posSkin=\"image_progress_vertical_bar_png\"/>");
    auto* h = host->FindChildByName2<KvProgress>("h");
    auto* v = host->FindChildByName2<KvProgress>("v");
    ASSERT_TRUE(h && v);
    EXPECT_TRUE(h->IsClass("kvprogress") && h->IsClass("progress") && h->IsClass("window"));
    struct Case {
        KvProgress* bar;
        int min, max, value;
        // In host coordinates, which is why the vertical bar's rectangles start at x 250.
        Rect filled;
    };
    // The fill is the bar's length times (value - min) / (max - min), rounded down: for 20 in
    // 10..40 it is 200 * 10 / 30 = 66. The vertical bar fills from the bottom, so half of 110
    // gives a top of 55, and 999999 of a million gives 109 pixels and a top of 1, not a full bar.
    const std::vector<Case> cases = {
        {h, 0, 100, 25, {0, 0, 50, 7}},      {h, 0, 100, 100, {0, 0, 200, 7}}, {h, 10, 40, 20, {0, 0, 66, 7}},
        {h, 0, 3, 1, {0, 0, 66, 7}},         {v, 0, 100, 50, {250, 55, 252, 110}},
        {v, 0, 100, 1, {250, 109, 252, 110}}, {v, 0, 1000000, 999999, {250, 1, 252, 110}},
    };
    for (const auto& c : cases) {
        // The range goes first, so that the value is set against the limits it was written for.
        c.bar->SetRange(c.min, c.max);
        c.bar->SetValue(c.value);
        EXPECT_EQ(c.bar->FilledRect(), c.filled) << c.bar->GetName() << " " << c.value;
        RecordingTarget rt;
        c.bar->PaintTree(rt);
        int texts = 0;
        for (const auto& d : rt.calls) {
            if (d.kind == Drawn::kText) ++texts;
        }
        EXPECT_EQ(texts, 0) << "no percentage";
        ASSERT_FALSE(rt.calls.empty());
        // The last piece drawn belongs to the bar and lies inside the fill.
        const Rect last = rt.calls.back().dst;
        // A rectangle equal to its own intersection with the fill lies wholly inside it.
        EXPECT_EQ(last.Intersect(c.filled), last) << c.bar->GetName() << " " << c.value;
    }
    // At the minimum only the background is drawn.
    h->SetRange(0, 100);
    h->SetValue(0);
    RecordingTarget rt;
    h->PaintTree(rt);
    // The skin's image pointer tells which skin a piece was drawn from, so a single call with the
    // bar's image would fail the check.
    auto* bg = dynamic_cast<SSkinImgList*>(SApplication::Get()->GetSkin("image_progress_bg2_png"));
    ASSERT_NE(bg, nullptr);
    ASSERT_FALSE(rt.calls.empty());
    for (const auto& d : rt.calls) EXPECT_EQ(d.image, bg->Image().Native());
}

// A level source whose numbers tell where they came from: the tens give the meter and the units
// the call, so 22 is the second meter on the second call. The test steers it through running and
// give, and calls counts the requests for levels, not the questions whether it runs.
class FakeLevels : public IVuLevelSource {
public:
    bool IsRunning() const override { return running; }
    // Fills at most give entries from the front, returns how many and leaves the rest as they
    // were.
    int FillLevels(std::span<int> levels) override
    {
        ++calls;
        int n = 0;
        for (int& l : levels) {
            if (n >= give) break;
            l = 10 * (n + 1) + calls;
            ++n;
        }
        return n;
    }
    bool running = true;
    int give = 100;
    int calls = 0;
};

TEST_F(KvControls, VuGroupFeedsItsMetersFromTheSource)
{
    auto host = MakeHost("<kvvugroup name=\"g\" pos=\"0,0\" size=\"100,100\">"
                         "<kvvumeter pos=\"0,0\" size=\"4,100\" vertical=\"1\"/>"
                         "<text pos=\"10,0\">not a meter</text>"
                         "<kvvumeter pos=\"20,0\" size=\"4,100\" vertical=\"1\"/>"
                         "<kvprogress pos=\"30,0\" size=\"4,100\"/>"
                         "<kvvumeter pos=\"40,0\" size=\"4,100\" vertical=\"1\"/>"
                         "</kvvugroup>");
    auto* group = host->FindChildByName2<KvVuGroup>("g");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Meters().size(), 3u) << "only the kvvumeter children, in order";
    auto source = std::make_shared<FakeLevels>();
    // Two levels for three meters, so the last meter shows what happens to one that gets nothing.
    source->give = 2;
    group->SetSource(source);
    group->Start();
    auto values = [&] {
        std::vector<int> out;
        for (auto* m : group->Meters()) out.push_back(m->GetValue());
        return out;
    };
    // Ten frames make up the 100 ms, so nine must not yet ask the source.
    for (int i = 0; i < 9; ++i) group->OnNextFrame();
    EXPECT_EQ(source->calls, 0) << "100 ms have not passed";
    group->OnNextFrame();
    EXPECT_EQ(source->calls, 1);
    EXPECT_EQ(values(), (std::vector<int>{11, 21, 0})) << "only the filled meters change";
    for (int i = 0; i < 10; ++i) group->OnNextFrame();
    EXPECT_EQ(values(), (std::vector<int>{12, 22, 0}));

    source->running = false;
    // At the next interval the group finds the source stopped and clears the meters without asking
    // for levels, which is why calls is still 2 below.
    for (int i = 0; i < 10; ++i) group->OnNextFrame();
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 0}));
    source->running = true;
    // The source runs again at once, but the group notices it after 200 idle frames of 10 ms.
    for (int i = 0; i < 199; ++i) group->OnNextFrame();
    EXPECT_EQ(source->calls, 2) << "idle: asks again after 2 s";
    group->OnNextFrame();
    EXPECT_EQ(source->calls, 3);
    EXPECT_NE(values(), (std::vector<int>{0, 0, 0}));
    group->Stop();
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(group->IsStarted());
}

TEST_F(KvControls, CheckButtonTogglesWithAutoCheckAndSwitchesItsLooks)
{
    auto host = MakeHost(
        "<kvcheckbtn name=\"auto\" id=\"71\" pos=\"0,0\" skin=\"image_btn_check_white_blue_png\" autoCheck=\"1\" "
        "multitext=\"1\" text1=\"关\" text2=\"开\" multitip=\"1\" tip1=\"off\" tip2=\"on\" multicolor=\"1\" "
        "colortext1=\"#808080\" colortext2=\"#ffffff\"/>"
        "<kvcheckbtn name=\"manual\" id=\"72\" pos=\"0,50\" skin=\"image_btn_check_white_blue_png\">固定</kvcheckbtn>");
    auto* a = host->FindChildByName2<KvCheckButton>("auto");
    auto* m = host->FindChildByName2<KvCheckButton>("manual");
    ASSERT_TRUE(a && m);
    EXPECT_TRUE(a->IsClass("kvcheckbtn") && a->IsClass("check"));
    EXPECT_EQ(a->GetWindowRect().Width(), 58) << "sized by its skin (464 / 8)";
    EXPECT_EQ(a->GetWindowText(), "关");
    EXPECT_EQ(a->GetToolTipText(), "off");
    int commands = 0;
    for (auto* w : {a, m})
        w->Subscribe(EVT_CMD, [&](EventArgs&) {
            ++commands;
            return true;
        });
    Input in(*host);
    in.Click({10, 10});
    EXPECT_TRUE(a->IsChecked());
    EXPECT_EQ(a->GetWindowText(), "开");
    EXPECT_EQ(a->GetToolTipText(), "on");
    EXPECT_EQ(a->TextColor(), (Color{0xFFFFFFFFu}));
    // The mouse still rests on the button after the click, so the hovered look is due.
    EXPECT_EQ(a->CheckFrame(), 5) << "checked and hovered";
    EXPECT_EQ(commands, 1);
    host->SetFocus(a);
    in.Key(Qt::Key_Space);
    EXPECT_FALSE(a->IsChecked());
    EXPECT_EQ(a->GetWindowText(), "关");
    EXPECT_EQ(commands, 2);
    in.Key(Qt::Key_A); // swallowed, nothing happens
    EXPECT_FALSE(a->IsChecked());
    EXPECT_EQ(commands, 2);

    // Without autoCheck: commands, no toggling.
    in.Click({10, 60});
    host->SetFocus(m);
    in.Key(Qt::Key_Space);
    EXPECT_FALSE(m->IsChecked());
    // Two from the first button, then one for the click and one for the Space on this one.
    EXPECT_EQ(commands, 4);
    EXPECT_EQ(m->GetWindowText(), "固定");
}

} // namespace
