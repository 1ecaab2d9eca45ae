// The mood button: its paint order with and without the playing mark, its
// click and context-menu events through the host's input, and the kinds it
// answers to.
#include "ControlsHarness.h"

#include "toolkit/SApplication.h"
#include "toolkit/core/Messages.h"
#include "toolkit/skins/SSkinObj.h"
#include "ui/CPd7Button.h"

using namespace pd7;
using namespace pd7::test;

namespace {

class Pd7Button : public Ui {
protected:
    void SetUp() override
    {
        host = MakeHost("<pd7button name=\"b\" id=\"3601\" pos=\"10,10\" size=\"94,27\" skin=\"image_btn_common_png\">"
                        "Mood</pd7button>"
                        "<pd7button name=\"bare\" id=\"3602\" pos=\"120,10\" size=\"94,27\">Bare</pd7button>"
                        "<pd7button name=\"anim\" id=\"3603\" pos=\"10,60\" size=\"94,27\" animate=\"1\" "
                        "skin=\"image_btn_common_png\">Fade</pd7button>"
                        "<pd7button name=\"playing\" id=\"3604\" pos=\"120,60\" size=\"94,27\" "
                        "skin=\"image_btn_common_png\" markSkin=\"image_mood_playing_png\">Play</pd7button>");
        button = host->FindChildByName2<CPd7Button>("b");
        ASSERT_NE(button, nullptr);
        auto* skin = dynamic_cast<SSkinImgList*>(SApplication::Get()->GetSkin("image_btn_common_png"));
        ASSERT_NE(skin, nullptr);
        image = skin->Image().Native();
        frameWidth = skin->GetSkinSize().cx;
        ASSERT_GT(frameWidth, 0);
    }

    // "f<frame>@<alpha>" for each image drawn, "text" for the caption.
    std::vector<std::string> Paint(SWindow& w) const
    {
        RecordingTarget rt;
        w.PaintTree(rt);
        std::vector<std::string> out;
        for (const auto& c : rt.calls) {
            if (c.kind == Drawn::kText) out.push_back("text:" + c.text);
            else if (c.kind == Drawn::kImage && c.image == image)
                out.push_back("f" + std::to_string(c.src.left / frameWidth) + "@" + std::to_string(c.alpha));
            else out.push_back("other");
        }
        return out;
    }

    std::unique_ptr<SHostWnd> host;
    CPd7Button* button = nullptr;
    const void* image = nullptr;
    int frameWidth = 0;
};

// The frames drawn for each mark and state. With a mark of its own
// ("playing") the playing mood shows only that mark, hovered or not, so the
// hover never passes for playing; a press still shows.
TEST_F(Pd7Button, PaintOrderFollowsMarkAndState)
{
    auto* playing = host->FindChildByName2<CPd7Button>("playing");
    ASSERT_NE(playing, nullptr);
    struct Case {
        const char* what;
        CPd7Button* target;
        bool mark;
        unsigned state;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"at rest", button, false, kStateNormal, {"f0@255", "f0@255", "text:Mood"}},
        {"hovered", button, false, kStateHover, {"f1@255", "f1@255", "text:Mood"}},
        {"pressed", button, false, kStateHover | kStatePushed, {"f2@255", "f2@255", "text:Mood"}},
        {"checked", button, false, kStateChecked, {"f2@255", "f2@255", "text:Mood"}},
        {"disabled", button, false, kStateDisabled, {"f3@255", "f3@255", "text:Mood"}},
        {"marked at rest", button, true, kStateNormal, {"f1@255", "f0@255", "text:Mood"}},
        {"marked hovered", button, true, kStateHover, {"f1@255", "f1@255", "text:Mood"}},
        {"marked pressed", button, true, kStateHover | kStatePushed, {"f1@255", "f2@255", "text:Mood"}},
        {"marked disabled", button, true, kStateDisabled, {"f1@255", "f3@255", "text:Mood"}},
        {"own mark, hovered, not playing", playing, false, kStateHover, {"f1@255", "f1@255", "text:Play"}},
        {"own mark, playing at rest", playing, true, kStateNormal, {"mark", "text:Play"}},
        {"own mark, playing hovered", playing, true, kStateHover, {"mark", "text:Play"}},
        {"own mark, playing pressed", playing, true, kStateHover | kStatePushed, {"f1@255", "f2@255", "text:Play"}},
    };
    for (const auto& c : cases) {
        c.target->ModifyState(c.state, ~c.state & (kStateHover | kStatePushed | kStateChecked | kStateDisabled));
        c.target->SetCurrent(c.mark);
        // Other images are the own mark, drawn in nine pieces: one entry.
        std::vector<std::string> drawn;
        for (const std::string& d : Paint(*c.target))
            if (d != "other") drawn.push_back(d);
            else if (drawn.empty() || drawn.back() != "mark") drawn.push_back("mark");
        EXPECT_EQ(drawn, c.expected) << c.what;
    }
}

TEST_F(Pd7Button, WithoutSkinNothingIsDrawnNotEvenTheCaption)
{
    auto* bare = host->FindChildByName2<CPd7Button>("bare");
    ASSERT_NE(bare, nullptr);
    for (bool mark : {false, true}) {
        bare->SetCurrent(mark);
        RecordingTarget rt;
        bare->PaintTree(rt);
        EXPECT_TRUE(rt.calls.empty()) << "mark " << mark;
    }
}

TEST_F(Pd7Button, HoverFadeDrawsNormalThenHoverAtTheFadeLevel)
{
    auto* anim = host->FindChildByName2<CPd7Button>("anim");
    ASSERT_NE(anim, nullptr);
    Input in(*host);
    in.Move({50, 70}); // the mouse comes in: the fade starts
    ASSERT_TRUE(anim->GetState() & kStateHover);
    for (int i = 0; i < 3; ++i) anim->OnNextFrame(); // frames of the host's timeline
    const int level = anim->HoverFade();
    ASSERT_GT(level, 0);
    ASSERT_LT(level, 255);
    const std::string l = std::to_string(level);
    const std::string rest = std::to_string(255 - level);
    // Ours (frame 0, frame 1 at the level), then the image button's own
    // cross-fade, then the caption.
    EXPECT_EQ(Paint(*anim), (std::vector<std::string>{"f0@255", "f1@" + l, "f0@" + rest, "f1@" + l, "text:Fade"}));
    anim->SetCurrent(true);
    EXPECT_EQ(Paint(*anim), (std::vector<std::string>{"f1@255", "f0@" + rest, "f1@" + l, "text:Fade"}));
    anim->SetCurrent(false);

    in.Move({250, 100}); // the mouse leaves: the fade runs back
    ASSERT_FALSE(anim->GetState() & kStateHover);
    anim->OnNextFrame();
    const int back = anim->HoverFade();
    ASSERT_LT(back, level);
    ASSERT_GT(back, 0);
    EXPECT_EQ(Paint(*anim), (std::vector<std::string>{"f0@255", "f1@" + std::to_string(back),
                                                      "f0@" + std::to_string(255 - back),
                                                      "f1@" + std::to_string(back), "text:Fade"}));
}

TEST_F(Pd7Button, MarkSurvivesHoverAndPressAndSecondMarkIsIndependent)
{
    Input in(*host);
    button->SetCurrent(true);
    in.Move({20, 20});
    in.Press({20, 20});
    EXPECT_TRUE(button->IsCurrent());
    in.Release({20, 20});
    in.Move({250, 100});
    EXPECT_TRUE(button->IsCurrent());
    auto* other = host->FindChildByName2<CPd7Button>("anim");
    other->SetCurrent(true);
    EXPECT_TRUE(button->IsCurrent());
    EXPECT_TRUE(other->IsCurrent());
}

TEST_F(Pd7Button, LeftClickFiresCommandAndRightPressFiresContextMenu)
{
    struct Seen {
        int code;
        int id;
        Point pt;
    };
    std::vector<Seen> seen;
    button->Subscribe(EVT_CMD, [&](EventArgs& e) {
        seen.push_back({e.code, e.idFrom, {}});
        return true;
    });
    button->Subscribe(EVT_CTXMENU, [&](EventArgs& e) {
        seen.push_back({e.code, e.idFrom, static_cast<EventCtxMenu&>(e).pt});
        return true;
    });
    Input in(*host);

    in.Press({30, 20});
    EXPECT_TRUE(seen.empty()) << "no command on the press";
    in.Release({30, 20});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, EVT_CMD);
    EXPECT_EQ(seen[0].id, 3601);

    // Released outside: no command.
    in.Press({30, 20});
    in.Release({250, 100});
    EXPECT_EQ(seen.size(), 1u);

    // The context menu comes on the right button's press, with the point in
    // host client coordinates.
    in.Press({41, 23}, false);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].code, EVT_CTXMENU);
    EXPECT_EQ(seen[1].id, 3601);
    EXPECT_EQ(seen[1].pt, (Point{41, 23}));
    in.Release({41, 23}, false);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Pd7Button, AnswersToItsKindsFromMarkupAndFromCode)
{
    auto made = SApplication::Get()->CreateWindowFromMarkup(
        "<pd7button id=\"3600\" class=\"cls_moodbtn_hk\">欢迎</pd7button>");
    ASSERT_NE(dynamic_cast<CPd7Button*>(made.get()), nullptr);
    CPd7Button direct;
    for (SWindow* w : {made.get(), static_cast<SWindow*>(&direct)}) {
        for (const char* kind : {"pd7button", "imgbtn", "button", "window"}) EXPECT_TRUE(w->IsClass(kind)) << kind;
        for (const char* kind : {"check", "kvslider", "progress"}) EXPECT_FALSE(w->IsClass(kind)) << kind;
    }
    EXPECT_EQ(made->GetID(), 3600);
    EXPECT_EQ(made->GetWindowText(), "欢迎");
    EXPECT_FALSE(static_cast<CPd7Button*>(made.get())->IsCurrent());
    // Tab reaches the moods; Space is not theirs (in the panel it stops
    // playback while the hotkeys are on), Return is.
    EXPECT_TRUE(made->IsFocusable());
    EXPECT_FALSE(made->OnKeyDown(VK_SPACE));
}

} // namespace
