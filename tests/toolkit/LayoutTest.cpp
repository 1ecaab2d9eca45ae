// The position and size syntax and the pass that places windows.
#include "toolkit/core/Attr.h"
#include "toolkit/layout/LayoutRule.h"

#include <gtest/gtest.h>

using namespace pd7;

namespace {

struct PlaceCase {
    const char* pos;
    const char* size; // nullptr: none given
    Rect parent;
    std::optional<Rect> prev;
    Size content;
    Rect expected;
};

class Placement : public testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, LandsWhereTheSyntaxSays)
{
    const PlaceCase& c = GetParam();
    LayoutRule layout;
    ASSERT_TRUE(layout.SetPos(c.pos)) << c.pos;
    if (c.size) {
        ASSERT_TRUE(layout.SetSize(c.size)) << c.size;
    }
    Rect r = layout.Compute(c.parent, c.prev, [&] { return c.content; });
    EXPECT_EQ(r, c.expected) << "pos " << c.pos << " -> " << r.left << "," << r.top << "," << r.right << ","
                             << r.bottom;
}

const Rect kParent{10, 20, 357, 500};

INSTANTIATE_TEST_SUITE_P(
    Syntax, Placement,
    testing::Values(
        // Plain offsets from the parent's near edges, size from content.
        PlaceCase{"0,0", nullptr, kParent, std::nullopt, {30, 12}, {10, 20, 40, 32}},
        // "-0" is the far edge itself, not 0: the caption spans the width.
        PlaceCase{"0,0,-0,54", nullptr, kParent, std::nullopt, {}, {10, 20, 357, 74}},
        // Negative numbers count from the far edge (the close button).
        PlaceCase{"-44,13", nullptr, kParent, std::nullopt, {30, 30}, {313, 33, 343, 63}},
        // "[" after the previous sibling's far edge, with four fields.
        PlaceCase{"6,[9,-6,-2", nullptr, kParent, Rect{10, 20, 357, 74}, {}, {16, 83, 351, 498}},
        // "[" without a previous sibling counts from the parent's near edge.
        PlaceCase{"[5,[7", "4,4", kParent, std::nullopt, {}, {15, 27, 19, 31}},
        // "{" keeps the previous sibling's near edge.
        PlaceCase{"{3,{0", "10,10", kParent, Rect{100, 200, 150, 250}, {}, {103, 200, 113, 210}},
        // "@" gives width and height in the third and fourth field.
        PlaceCase{"0,39,@101,@16", nullptr, Rect{0, 0, 101, 55}, std::nullopt, {}, {0, 39, 101, 55}},
        // Size -2 is the parent's size (the spacer after long pages).
        PlaceCase{"0,[0", "-2,20", Rect{0, 0, 335, 1000}, Rect{0, 0, 101, 440}, {}, {0, 440, 335, 460}},
        // Explicit size beats content.
        PlaceCase{"5,3", "347,490", Rect{0, 0, 357, 500}, std::nullopt, {1, 1}, {5, 3, 352, 493}}));

TEST(Placement, MoodItemGridIsSeventyFourByFiftyFive)
{
    // Four items a row: the first at " 0,[0", the others at "[-27,{0", each
    // 101 x 55; the next row starts below the last item of the previous one.
    LayoutRule first, next;
    ASSERT_TRUE(first.SetPos(" 0,[0"));
    ASSERT_TRUE(next.SetPos("[-27,{0"));
    Rect view{0, 0, 335, 100000};
    auto item = [] { return Size{101, 55}; };
    std::optional<Rect> prev;
    std::vector<Rect> placed;
    for (int i = 0; i < 22; ++i) {
        Rect r = (i % 4 == 0 ? first : next).Compute(view, prev, item);
        placed.push_back(r);
        prev = r;
    }
    EXPECT_EQ(placed[1].left - placed[0].left, 74);
    EXPECT_EQ(placed[3].right, 323);
    EXPECT_EQ(placed[4].top - placed[0].top, 55);
    EXPECT_EQ(placed[4].left, 0);
    EXPECT_EQ(placed[21].top, 5 * 55); // 22 moods: six rows, the last holding two
    EXPECT_EQ(placed[21].left, 74);
}

TEST(Placement, BadTextIsRefusedAndLeavesTheSpecAlone)
{
    LayoutRule layout;
    ASSERT_TRUE(layout.SetPos("1,2"));
    for (const char* bad : {"", "1", "1,2,3", "a,b", "--1,0", "@3,4", "1,2,@-3,4", "0,[x"}) {
        EXPECT_FALSE(layout.SetPos(bad)) << bad;
    }
    EXPECT_EQ(layout.Pos().size(), 2u);
    for (const char* bad : {"", "1", "-3,4", "x,y"}) EXPECT_FALSE(layout.SetSize(bad)) << bad;
}

TEST(Attributes, ColoursPutAlphaLast)
{
    EXPECT_EQ(ParseColor("#c0c0c0ff")->argb, 0xFFC0C0C0u);
    EXPECT_EQ(ParseColor("#385e8b")->argb, 0xFF385E8Bu);
    EXPECT_EQ(ParseColor("#ffffff80")->argb, 0x80FFFFFFu);
    for (const char* bad : {"", "red", "#12345", "#1234567", "#gggggg"}) EXPECT_FALSE(ParseColor(bad)) << bad;
}

TEST(Attributes, NumbersAndFonts)
{
    EXPECT_EQ(ParseInt("26dp"), 26);
    EXPECT_EQ(ParseInt("0x25"), 0x25);
    EXPECT_FALSE(ParseInt("12px"));
    EXPECT_EQ(ParseIntPrefix("-27abc"), -27);
    EXPECT_EQ(ParseIntPrefix("cls"), 0);
    FontSpec base{"宋体", 12};
    FontSpec f = ParseFont("size:14,italic:1,underline:1,bold:1", base);
    EXPECT_EQ(f.size, 14);
    EXPECT_TRUE(f.italic && f.underline && f.bold);
    EXPECT_EQ(f.face, "宋体");
}

} // namespace
