// The volume slider: its part rectangles and value mapping, its events
// from clicks, drags, the wheel and keys through the host's input, its
// painting with the three skins in step, and its value tip.
#include "ControlsHarness.h"

#include "toolkit/SApplication.h"
#include "toolkit/controls/SSliderBar.h"
#include "toolkit/skins/SSkinObj.h"
#include "ui/KvSlider.h"
#include "ui/SSimpleToolTip.h"

#include <QImage>
#include <QPainter>
#include <Qt>

using namespace pd7;
using namespace pd7::test;

namespace {

// cls_slider2: background 20x8, position 17x8, thumb 15x15, four frames each.
constexpr const char* kSliders =
    "<kvslider name=\"main\" pos=\"10,20\" class=\"cls_slider2\" size=\"184,14\" showPercent=\"1\" focusable=\"1\" "
    "drawFocusRect=\"0\"/>"
    "<kvslider name=\"inrail\" pos=\"10,40\" class=\"cls_slider2\" size=\"184,14\" thumbInRail=\"1\"/>"
    "<kvslider name=\"vert\" pos=\"230,0\" class=\"cls_slider2\" size=\"14,184\" vertical=\"1\" showPercent=\"1\"/>"
    // A rail exactly 200 long (214 - 2 * 7) makes the arithmetic plain.
    "<kvslider name=\"wide\" pos=\"0,80\" class=\"cls_slider2\" size=\"214,14\" focusable=\"1\"/>"
    "<kvslider name=\"quiet\" pos=\"0,110\" class=\"cls_slider2\" size=\"214,14\"/>"
    "<sliderbar name=\"plain\" pos=\"0,140\" class=\"cls_slider2\" size=\"214,14\"/>";

// Hosts six sliders with different settings and gathers the position events of the five KvSliders
// in one list, in the order they fire. A test typically sets a start value, clears the list, acts
// through Input and compares both the value and the events. The sixth slider, "plain", is the
// toolkit's own and is looked up by the painting test that needs it.
class Slider : public Ui {
protected:
    void SetUp() override
    {
        host = MakeHost(kSliders, 300, 200);
        for (auto* s : {&main, &inrail, &vert, &wide, &quiet}) *s = nullptr;
        main = host->FindChildByName2<KvSlider>("main");
        inrail = host->FindChildByName2<KvSlider>("inrail");
        vert = host->FindChildByName2<KvSlider>("vert");
        wide = host->FindChildByName2<KvSlider>("wide");
        quiet = host->FindChildByName2<KvSlider>("quiet");
        ASSERT_TRUE(main && inrail && vert && wide && quiet);
        // Each handler carries its own slider pointer, so an event fired by the wrong slider would
        // show up under that slider's name.
        for (KvSlider* s : {main, inrail, vert, wide, quiet})
            s->Subscribe(EVT_SLIDER_POS, [this, s](EventArgs& e) {
                events.push_back({s->GetName(), static_cast<EventSliderPos&>(e).pos, e.idFrom});
                return true;
            });
    }
    void TearDown() override
    {
        // The host is destroyed here rather than with the fixture, so that the check sees the
        // state after the sliders are gone.
        host.reset();
        EXPECT_FALSE(SSimpleToolTip::Exists()) << "the last slider took the value tip with it";
    }

    struct Fired {
        std::string name;
        int pos;
        int id;
        // Lets EXPECT_EQ compare whole event lists, so an extra or missing event fails as well as
        // a wrong one.
        bool operator==(const Fired&) const = default;
    };
    std::vector<int> Positions() const
    {
        std::vector<int> out;
        for (const auto& f : events) out.push_back(f.pos);
        return out;
    }

    std::unique_ptr<SHostWnd> host;
    // Point into host's tree and dangle once it is reset. They have no initialisers, so SetUp
    // clears them before it looks them up.
    KvSlider *main, *inrail, *vert, *wide, *quiet;
    std::vector<Fired> events;
};

TEST_F(Slider, MainWindowLayoutMakesAKvSliderWithItsSettings)
{
    SHostWnd mainWnd("LAYOUT:XML_MAINWND");
    ASSERT_TRUE(mainWnd.CreateHost());
    auto* slider = mainWnd.FindChildByName2<KvSlider>("slider_mood_volume");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetID(), 3325);
    for (const char* kind : {"kvslider", "sliderbar", "progress", "window"}) EXPECT_TRUE(slider->IsClass(kind)) << kind;
    int lo = -1, hi = -1;
    slider->GetRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    EXPECT_TRUE(slider->ShowsValue());
    EXPECT_TRUE(slider->IsFocusable());
    EXPECT_EQ(slider->GetAlpha(), 200);
    EXPECT_EQ(slider->GetWindowRect().Width(), 184);
    EXPECT_EQ(slider->GetWindowRect().Height(), 14);
}

TEST_F(Slider, PartRectangles)
{
    struct Case {
        const char* slider;
        int value;
        Rect rail, filled, thumb, background;
    };
    // Horizontal 184x14 at (10,20): thumb 15, half 7, r = 169 * v / 100;
    // band 15 high from the top, the other parts 8 high, 3 down.
    // Vertical 14x184 at (230,0): band 20 wide centred (-3), the value
    // parts measured up from the bottom (184).
    const std::vector<Case> cases = {
        {"main", 0, {17, 23, 187, 31}, {17, 23, 17, 31}, {10, 20, 25, 35}, {17, 23, 187, 31}},
        {"main", 50, {17, 23, 187, 31}, {17, 23, 101, 31}, {94, 20, 109, 35}, {17, 23, 187, 31}},
        {"main", 100, {17, 23, 187, 31}, {17, 23, 186, 31}, {179, 20, 194, 35}, {17, 23, 187, 31}},
        {"inrail", 50, {17, 43, 187, 51}, {10, 43, 101, 51}, {94, 40, 109, 55}, {10, 43, 194, 51}},
        {"vert", 0, {227, 7, 247, 177}, {227, 177, 247, 177}, {227, 169, 247, 184}, {227, 7, 247, 177}},
        {"vert", 50, {227, 7, 247, 177}, {227, 93, 247, 177}, {227, 85, 247, 100}, {227, 7, 247, 177}},
        {"vert", 100, {227, 7, 247, 177}, {227, 8, 247, 177}, {227, 0, 247, 15}, {227, 7, 247, 177}},
    };
    // Worked for main at 50: r = 169 * 50 / 100 = 84, so the thumb starts at 10 + 84 = 94 and the
    // fill ends half a thumb later, at 101. At 100 r is 169 and the fill ends at 186, one short of
    // the rail, because twice the half of 7 is less than the thumb's 15. With thumbInRail the fill
    // and the background start at the slider's own left edge instead of the rail's.
    for (const auto& c : cases) {
        auto* s = host->FindChildByName2<KvSlider>(c.slider);
        s->SetValue(c.value);
        std::string what = std::string(c.slider) + " at " + std::to_string(c.value);
        EXPECT_EQ(s->GetPartRect(SSliderBar::kPartRail), c.rail) << what;
        EXPECT_EQ(s->GetPartRect(SSliderBar::kPartFilled), c.filled) << what;
        EXPECT_EQ(s->GetPartRect(SSliderBar::kPartThumb), c.thumb) << what;
        EXPECT_EQ(s->GetPartRect(SSliderBar::kPartBackground), c.background) << what;
    }
    // The toolkit's own vertical slider measures from the top.
    auto plainVert = SApplication::Get()->CreateWindowFromMarkup(
        "<sliderbar class=\"cls_slider2\" vertical=\"1\" pos=\"0,0\" size=\"14,184\" value=\"50\"/>");
    auto* pv = dynamic_cast<SSliderBar*>(plainVert.get());
    ASSERT_NE(pv, nullptr);
    pv->Move({230, 0, 244, 184});
    // r is 84 here too, but counted from the top: 84..99, where the KvSlider above has 85..100.
    EXPECT_EQ(pv->GetPartRect(SSliderBar::kPartThumb), (Rect{227, 84, 247, 99}));
}

TEST_F(Slider, HitTestOfPoints)
{
    main->SetValue(50); // thumb 94..109, filled 17..101, rail 17..187
    struct Case {
        Point pt;
        int part;
    };
    // Left and top edges belong to a part, right and bottom edges do not: 94 is still the thumb,
    // 109 already the rail. Where parts overlap, the thumb wins over the fill and the fill over
    // the rail. Points within the slider but outside the rail's band, such as y 21 above its 23,
    // hit nothing.
    const std::vector<Case> cases = {
        {{100, 27}, SSliderBar::kPartThumb},  {{94, 20}, SSliderBar::kPartThumb}, {{108, 34}, SSliderBar::kPartThumb},
        {{50, 27}, SSliderBar::kPartFilled},  {{17, 23}, SSliderBar::kPartFilled}, {{150, 27}, SSliderBar::kPartRail},
        {{186, 30}, SSliderBar::kPartRail},   {{187, 27}, SSliderBar::kPartNone}, {{12, 27}, SSliderBar::kPartNone},
        {{50, 21}, SSliderBar::kPartNone},    {{109, 27}, SSliderBar::kPartRail},
    };
    for (const auto& c : cases)
        EXPECT_EQ(main->HitTestPart(c.pt), c.part) << c.pt.x << "," << c.pt.y;
}

TEST_F(Slider, ClickOnTheRailSetsTheValueAndFiresOnce)
{
    // Rail of "wide": x 7..207 (200 long), y 83..91 in the host.
    struct Case {
        // Chosen so that the thumb is away from the click, which would otherwise start a drag: at
        // 100 it covers 199..214, at 0 it covers 0..15.
        int start;
        int x;
        int expected;
    };
    // The value is 101 * (x - 7) / 200, rounded down and clamped, since 0..100 has 101 values. One
    // pixel into the rail gives 101 / 200 = 0, two give 1, and x 207 would give 101 and is held to
    // 100.
    const std::vector<Case> cases = {
        {100, 57, 25},  // a quarter of the rail: 101 * 50 / 200
        {100, 7, 0},    {100, 107, 50}, {100, 8, 0},    {100, 9, 1},
        {0, 206, 100},  {0, 207, 100},  {0, 157, 75},   {100, 2, 0}, // left of the rail clamps
        {0, 211, 100},  // right of the rail clamps
    };
    Input in(*host);
    for (const auto& c : cases) {
        wide->SetValue(c.start);
        events.clear();
        in.Press({c.x, 87});
        in.Release({c.x, 87});
        EXPECT_EQ(wide->GetValue(), c.expected) << "x " << c.x;
        // One event for press and release together. The id is 0 because the markup gives this
        // slider none.
        EXPECT_EQ(events, (std::vector<Fired>{{"wide", c.expected, 0}})) << "x " << c.x;
    }
}

TEST_F(Slider, ClickOnTheThumbStartsADragWithoutChange)
{
    Input in(*host);
    wide->SetValue(50); // thumb at 99..114
    // 106 lies on the thumb. Taken as a rail click it would give 101 * 99 / 200 = 49, so the
    // unchanged 50 shows that the thumb was hit first.
    in.Press({106, 87});
    EXPECT_TRUE(wide->IsDragging());
    EXPECT_EQ(wide->GetValue(), 50);
    EXPECT_TRUE(events.empty());
    in.Release({106, 87});
    EXPECT_FALSE(wide->IsDragging());
    EXPECT_TRUE(events.empty());
}

TEST_F(Slider, DragClampsAndFiresOnlyOnChange)
{
    Input in(*host);
    wide->SetValue(50);
    in.Press({106, 87});
    struct Step {
        int x;
        int value;
        bool fires;
    };
    // value = 50 + (x - 106) * 101 / 200, clamped
    const std::vector<Step> steps = {
        {146, 70, true},  {147, 70, false}, {148, 71, true},  {400, 100, true}, {600, 100, false},
        {-300, 0, true},  {-500, 0, false}, {106, 50, true},  {104, 49, true},  {105, 50, true},
    };
    // The value is reckoned from where the drag began, not from the previous move, so small steps
    // lose nothing to rounding and returning to 106 gives 50 again after the clamped ends. The
    // quotient is cut toward zero: 41 * 101 / 200 = 20 leaves 70 unchanged, 42 makes it 71, and at
    // 105 the -0.5 becomes 0.
    for (const auto& s : steps) {
        events.clear();
        in.Move({s.x, 300}); // captured: the slider follows outside its rectangle too
        EXPECT_EQ(wide->GetValue(), s.value) << "x " << s.x;
        EXPECT_EQ(events.size(), s.fires ? 1u : 0u) << "x " << s.x;
        if (s.fires && !events.empty()) {
            EXPECT_EQ(events.back().pos, s.value);
        }
    }
    in.Release({105, 300});
    EXPECT_FALSE(wide->IsDragging());
}

TEST_F(Slider, WheelMovesByTwoAndFiresEvenAtTheLimits)
{
    Input in(*host);
    struct Case {
        int start;
        int delta;
        int expected;
    };
    // The sign of the delta decides, not its size: 1 and 960 both move by 2. At a limit the value
    // stays but the event still comes, unlike in a drag.
    const std::vector<Case> cases = {
        {50, 120, 52}, {50, -120, 48}, {50, 1, 52},   {50, -1, 48},   {50, 960, 52},
        {99, 120, 100}, {100, 120, 100}, {1, -120, 0}, {0, -120, 0},
    };
    for (const auto& c : cases) {
        wide->SetValue(c.start);
        events.clear();
        in.Wheel({60, 87}, c.delta);
        EXPECT_EQ(wide->GetValue(), c.expected) << c.start << " " << c.delta;
        EXPECT_EQ(Positions(), std::vector<int>{c.expected}) << c.start << " " << c.delta;
    }
    EXPECT_EQ(host->GetFocus(), wide) << "a focusable slider takes the focus on the wheel";
}

TEST_F(Slider, KeysMoveTheValueAndFireEvenWhenUnchanged)
{
    Input in(*host);
    host->SetFocus(wide);
    struct Case {
        int start;
        int key;
        int expected;
    };
    // Page keys move by 20 and arrows by 1, clamped at the ends. Home goes to the maximum and End
    // to the minimum, also on this horizontal slider.
    const std::vector<Case> cases = {
        {50, Qt::Key_PageUp, 70}, {50, Qt::Key_PageDown, 30}, {90, Qt::Key_PageUp, 100}, {10, Qt::Key_PageDown, 0},
        {50, Qt::Key_End, 0},     {50, Qt::Key_Home, 100},    {50, Qt::Key_Left, 49},    {50, Qt::Key_Down, 49},
        {50, Qt::Key_Up, 51},     {50, Qt::Key_Right, 51},    {100, Qt::Key_Right, 100}, {0, Qt::Key_Left, 0},
        {0, Qt::Key_End, 0},      {100, Qt::Key_Home, 100},
    };
    for (const auto& c : cases) {
        wide->SetValue(c.start);
        events.clear();
        in.Key(c.key);
        EXPECT_EQ(wide->GetValue(), c.expected) << c.start << " key " << c.key;
        EXPECT_EQ(Positions(), std::vector<int>{c.expected}) << c.start << " key " << c.key;
    }
    // A key the slider has no use for fires nothing, which sets it apart from a known key at a
    // limit.
    wide->SetValue(50);
    events.clear();
    in.Key(Qt::Key_A);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(wide->GetValue(), 50);
}

TEST_F(Slider, VerticalSliderGrowsFromTheBottom)
{
    Input in(*host);
    // Rail y 7..177 (170 long) at x 227..247 in the host.
    vert->SetValue(100); // thumb at the top, out of the way
    in.Press({237, 176});
    in.Release({237, 176});
    EXPECT_EQ(vert->GetValue(), 0); // 101 * 1 / 170
    vert->SetValue(100);
    in.Press({237, 92});
    in.Release({237, 92});
    EXPECT_EQ(vert->GetValue(), 50); // 101 * 85 / 170

    // Dragging upward increases the value; the filled part keeps its foot.
    const Rect thumb = vert->GetPartRect(SSliderBar::kPartThumb);
    const Point grip{237, (thumb.top + thumb.bottom) / 2};
    events.clear();
    in.Press(grip);
    in.Move({grip.x, grip.y - 34}); // 34 * 101 / 170 = 20
    EXPECT_EQ(vert->GetValue(), 70);
    // Far below the rail the value is held at 0, and with the press itself firing nothing the
    // whole drag makes two events.
    in.Move({grip.x, grip.y + 1000});
    EXPECT_EQ(vert->GetValue(), 0);
    in.Release({grip.x, grip.y + 1000});
    EXPECT_EQ(Positions(), (std::vector<int>{70, 0}));
    vert->SetValue(70);
    EXPECT_EQ(vert->GetPartRect(SSliderBar::kPartFilled).bottom, 177);
    // At 70 r is 169 * 70 / 100 = 118, so the fill's top is 177 - 118 = 59.
    EXPECT_LT(vert->GetPartRect(SSliderBar::kPartFilled).top, 177 - 100);
}

TEST_F(Slider, SetValueFromCodeClampsWithoutEvent)
{
    struct Case {
        int set;
        int expected;
    };
    for (const auto& c : std::vector<Case>{{40, 40}, {-5, 0}, {250, 100}, {100, 100}, {0, 0}}) {
        main->SetValue(c.set);
        EXPECT_EQ(main->GetValue(), c.expected) << c.set;
    }
    EXPECT_TRUE(events.empty());
}

// The three skins change frame together; the toolkit's slider keeps
// background and position at frame 0.
TEST_F(Slider, PaintsAllThreeSkinsInTheStateFrame)
{
    // Gives a skin's image pointer, by which a drawn piece is recognised, and its frame width, by
    // which the piece's source x is turned into a frame number.
    auto frameOf = [](const char* skinName) {
        auto* skin = dynamic_cast<SSkinImgList*>(SApplication::Get()->GetSkin(skinName));
        return std::make_pair(static_cast<const void*>(skin->Image().Native()), skin->GetSkinSize().cx);
    };
    const auto bg = frameOf("image_slider_bg_png");
    const auto pos = frameOf("image_slider_pos_png");
    const auto thumb = frameOf("image_slider_thumb_png");
    // "bg1 pos1 thumb1": which skins, in order, with which frame (an image
    // frame skin draws several pieces of one frame; they count once).
    auto paint = [&](SWindow& w) {
        RecordingTarget rt;
        w.PaintTree(rt);
        std::string out;
        const void* last = nullptr;
        for (const auto& c : rt.calls) {
            if (c.kind != Drawn::kImage) continue;
            // An image from none of the three skins appears as a question mark and so fails the
            // comparison.
            const char* name = c.image == bg.first ? "bg" : c.image == pos.first ? "pos" : c.image == thumb.first ? "thumb" : "?";
            int width = c.image == bg.first ? bg.second : c.image == pos.first ? pos.second : thumb.second;
            if (c.image == last) continue;
            last = c.image;
            out += std::string(out.empty() ? "" : " ") + name + std::to_string(c.src.left / width);
        }
        return out;
    };
    Input in(*host);
    wide->SetValue(50);
    EXPECT_EQ(paint(*wide), "bg0 pos0 thumb0");
    in.Move({106, 87}); // over the thumb
    EXPECT_EQ(wide->HoveredPart(), SSliderBar::kPartThumb);
    EXPECT_EQ(paint(*wide), "bg1 pos1 thumb1");
    in.Press({106, 87});
    EXPECT_EQ(paint(*wide), "bg2 pos2 thumb2");
    in.Release({106, 87});
    // Still over the slider but off its thumb: the hovered part decides the frame, not the slider
    // as a whole.
    in.Move({60, 87}); // off the thumb
    EXPECT_EQ(paint(*wide), "bg0 pos0 thumb0");
    wide->EnableWindow(false);
    EXPECT_EQ(paint(*wide), "bg3 pos3 thumb3");
    wide->EnableWindow(true);
    wide->SetValue(0);
    EXPECT_EQ(paint(*wide), "bg0 thumb0") << "at the minimum no position skin";

    auto* plain = host->FindChildByName2<SSliderBar>("plain");
    ASSERT_NE(plain, nullptr);
    plain->SetValue(50);
    in.Move({106, 147});
    EXPECT_EQ(paint(*plain), "bg0 pos0 thumb1");
}

TEST_F(Slider, ValueTipShowsThePlainNumberBesideTheThumb)
{
    Input in(*host);
    wide->SetValue(50);
    quiet->SetValue(50);
    // showPercent 0: never a tip, neither on hover nor while dragging.
    in.Move({106, 117});
    in.Press({106, 117});
    in.Move({150, 117});
    in.Release({150, 117});
    EXPECT_FALSE(SSimpleToolTip::Exists());

    main->SetValue(50); // thumb 94..109 x 20..35
    in.Move({100, 27});
    ASSERT_TRUE(SSimpleToolTip::Exists());
    // One shared tip serves the sliders; this reference stays good as long as a slider holds the
    // tip, which main does to the end of the test.
    SSimpleToolTip& tip = SSimpleToolTip::Instance();
    EXPECT_TRUE(tip.IsShown());
    EXPECT_EQ(tip.Text(), "50");
    // Below the thumb, roughly centred: x = 94 + (109 - 12 - 94 - 10) / 2,
    // y = 35 + 10, in screen coordinates.
    const Point expected = host->ClientToScreen({94 + (109 - 12 - 94 - 10) / 2, 45});
    // -7 / 2 is cut to -3 in C++, so the tip's left edge is at 91 in the host, three pixels left
    // of the thumb.
    EXPECT_EQ(tip.ScreenRect().left, expected.x);
    EXPECT_EQ(tip.ScreenRect().top, expected.y);
    // quiet was hovered and dragged as well but took no reference.
    EXPECT_EQ(tip.RefCount(), 1);

    // Screenshot: the slider with its tip where it stands on the screen.
    {
        ASSERT_TRUE(host->SaveSnapshot(Artifact("slider_host.png")));
        ASSERT_TRUE(tip.SaveSnapshot(Artifact("slider_tip.png")));
        QImage hostImage(QString::fromStdString(Artifact("slider_host.png")));
        QImage tipImage(QString::fromStdString(Artifact("slider_tip.png")));
        const Rect hr = host->ScreenRect();
        const Rect tr = tip.ScreenRect();
        // Tall enough for the tip's bottom as well, as a tip may hang below the host's edge.
        QImage shot(hostImage.width(), std::max(hostImage.height(), tr.bottom - hr.top), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        QPainter painter(&shot);
        painter.drawImage(0, 0, hostImage);
        painter.drawImage(tr.left - hr.left, tr.top - hr.top, tipImage);
        // Drawing has to be ended before the image is saved.
        painter.end();
        EXPECT_TRUE(shot.save(QString::fromStdString(Artifact("slider_with_value_tip.png"))));
    }

    // Dragging moves the tip with the thumb and shows the new number.
    in.Press({100, 27});
    in.Move({134, 27}); // 34 * 101 / 170 = 20
    EXPECT_EQ(main->GetValue(), 70);
    EXPECT_EQ(tip.Text(), "70");
    const Rect r = main->GetPartRect(SSliderBar::kPartThumb);
    const Point moved = host->ClientToScreen({r.left + (r.right - 12 - r.left - 10) / 2, r.bottom + 10});
    EXPECT_EQ(tip.ScreenRect().left, moved.x);
    EXPECT_EQ(tip.ScreenRect().top, moved.y);
    in.Release({134, 27});
    EXPECT_FALSE(tip.IsShown()) << "the drag's end hides the tip";
    // 135 is on the thumb, now at 128..143. Showing the tip needs a change of hovered part, so the
    // pointer has to leave and come back first.
    in.Move({135, 27}); // still the thumb: the hovered part did not change
    EXPECT_FALSE(tip.IsShown());
    in.Move({60, 27});
    in.Move({135, 27}); // off the thumb and back
    EXPECT_TRUE(tip.IsShown());
    in.Leave();
    EXPECT_FALSE(tip.IsShown());

    // A vertical slider puts it left of the thumb.
    vert->SetValue(5);
    const Rect vt = vert->GetPartRect(SSliderBar::kPartThumb);
    in.Move({237, (vt.top + vt.bottom) / 2});
    EXPECT_EQ(tip.Text(), "5");
    // At 5 the thumb covers y 161..176, so the tip goes to x 227 - 21 = 206 and y 161 + 7 - 11 =
    // 157.
    const Point left = host->ClientToScreen({vt.left - 6 - 15, vt.top + (vt.bottom - vt.top) / 2 - 11});
    EXPECT_EQ(tip.ScreenRect().left, left.x);
    EXPECT_EQ(tip.ScreenRect().top, left.y);
    EXPECT_EQ(tip.RefCount(), 2) << "each slider holds one reference";
}

TEST_F(Slider, DestroyingTheLastHolderTakesTheTipAway)
{
    Input in(*host);
    main->SetValue(50);
    in.Move({100, 27});
    ASSERT_TRUE(SSimpleToolTip::Exists());
    ASSERT_TRUE(SSimpleToolTip::Instance().IsShown());
    // main is the sole slider that has shown the tip here, so its end takes the last reference.
    // The pointer dangles after this line.
    main->GetParent()->DestroyChild(main);
    EXPECT_FALSE(SSimpleToolTip::Exists());
}

} // namespace
