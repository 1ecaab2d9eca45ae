/*
 * Checks how mood ids, catalogue pages and rows, and stored clip names fit together. Parameterised
 * cases probe ids on and just outside the page edges, a fixed table pins the page layout, and a
 * walk over the id range ties each id found to the row at its offset from the page's base id. The
 * last tests cover the naming rules and show that a clip is found whatever the letter case. The
 * tests keep no state between them, so they can run in any order.
 */
#include "ui/MoodCatalogue.h"

#include "toolkit/res/ResourceStore.h"

#include <gtest/gtest.h>

#include <set>

namespace pd7 {
namespace {

struct LookupCase {
    MoodId id;
    const char16_t* name; // null: the id names no mood
    const char16_t* resName;
    std::u16string_view pageTitle;
};

class MoodLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(MoodLookup, FindsThePageAndRowOrNothing)
{
    const LookupCase& c = GetParam();
    const auto found = MoodCatalogue::FindMood(c.id);
    const MoodPage* page = MoodCatalogue::PageOf(c.id);
    // Both lookups must agree that the id names nothing, and the case ends here because there is
    // no row to compare.
    if (!c.name) {
        EXPECT_FALSE(found.has_value());
        EXPECT_EQ(page, nullptr);
        return;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Item().name, std::u16string_view(c.name));
    EXPECT_EQ(found->Item().resName, std::u16string_view(c.resName));
    EXPECT_EQ(found->Id(), c.id);
    EXPECT_EQ(found->page, page);
    EXPECT_EQ(page->title, c.pageTitle);
}

// A page at 3600 with 24 rows ends at 3623, so 3599 and 3624 must miss. Likewise 4222 comes right
// after the 22 rows from 4200.
INSTANTIATE_TEST_SUITE_P(Edges, MoodLookup,
    testing::Values(
        LookupCase{3600, u"出场音效", u"zcr_ccyx", u"主持专用"},
        LookupCase{3623, u"做人厚道", u"zcr_zrhd", u"主持专用"},
        LookupCase{3800, u"CS音效", u"mc_csyx", u"喊麦专用"},
        LookupCase{4023, u"猪叫声", u"gx_zjs", u"搞笑类"},
        LookupCase{4221, u"婴儿笑声", u"rl_yexs", u"人物类"},
        LookupCase{4400, u"AK47开枪", u"sh_ak47kq", u"生活类"},
        LookupCase{4428, u"直升飞机", u"sh_zsfj", u"生活类"},
        LookupCase{3599, nullptr, nullptr, {}},
        LookupCase{3624, nullptr, nullptr, {}},
        LookupCase{3799, nullptr, nullptr, {}},
        LookupCase{4222, nullptr, nullptr, {}},
        LookupCase{4429, nullptr, nullptr, {}},
        LookupCase{4499, nullptr, nullptr, {}},
        LookupCase{0, nullptr, nullptr, {}},
        LookupCase{0xFFFFFFFFu, nullptr, nullptr, {}}));

struct PageCase {
    std::u16string_view title;
    std::u16string_view viewName;
    MoodId baseId;
    std::size_t rows;
};

TEST(MoodCatalogue, HasTheFivePagesInTabOrder)
{
    const PageCase expected[] = {
        {u"主持专用", u"mood_hotkey", 3600, 24}, {u"喊麦专用", u"mood_favorite", 3800, 24},
        {u"搞笑类", u"mood_zonghe", 4000, 24},   {u"人物类", u"mood_human", 4200, 22},
        {u"生活类", u"mood_animal", 4400, 29},
    };
    const auto pages = MoodCatalogue::Pages();
    ASSERT_EQ(pages.size(), std::size(expected));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].title, expected[i].title);
        EXPECT_EQ(pages[i].viewName, expected[i].viewName);
        EXPECT_EQ(pages[i].baseId, expected[i].baseId);
        EXPECT_EQ(pages[i].rows.size(), expected[i].rows);
        // LastId is inclusive: 3600 with 24 rows gives 3623.
        EXPECT_EQ(pages[i].LastId(), expected[i].baseId + expected[i].rows - 1);
    }
    // The sum of the row counts above: 24 + 24 + 24 + 22 + 29.
    EXPECT_EQ(MoodCatalogue::MoodCount(), 123u);
}

TEST(MoodCatalogue, EveryIdInTheMoodSpaceMapsBackToItsRow)
{
    std::size_t moods = 0;
    for (MoodId id = kMoodIdFirst; id <= kMoodIdLast; ++id) {
        const auto found = MoodCatalogue::FindMood(id);
        // Ids between pages, such as 3624 to 3799, have no row.
        if (!found) continue;
        ++moods;
        // Compares addresses, not contents: the lookup must refer to the catalogue's own row, so
        // id 4023 on the page at 4000 is its rows[23].
        EXPECT_EQ(&found->page->rows[id - found->page->baseId], &found->Item()) << id;
    }
    EXPECT_EQ(moods, 123u);
}

TEST(MoodCatalogue, NamesAreUniqueAndResourceNamesAreShortLowerCaseAscii)
{
    std::set<std::u16string_view> names, resNames;
    for (const MoodPage& page : MoodCatalogue::Pages()) {
        for (const MoodItem& item : page.rows) {
            EXPECT_TRUE(names.insert(item.name).second);
            EXPECT_TRUE(resNames.insert(item.resName).second);
            EXPECT_GE(item.name.size(), 1u);
            EXPECT_LE(item.name.size(), 6u);
            EXPECT_LE(item.resName.size(), 9u);
            for (char16_t c : item.resName)
                EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_');
        }
    }
}

TEST(MoodCatalogue, ResourceNameConvertsAsciiAndRefusesTheRest)
{
    EXPECT_EQ(MoodCatalogue::ResourceName(u"zcr_ccyx"), "zcr_ccyx");
    EXPECT_EQ(MoodCatalogue::ResourceName(u"出场"), "");
    // The explicit length keeps the embedded NUL in the view; without it the view would end after
    // "a" and the case would test a plain name.
    EXPECT_EQ(MoodCatalogue::ResourceName(std::u16string_view(u"a\0b", 3)), "");
}

TEST(MoodCatalogue, LowerCaseNameFindsTheUpperCaseResource)
{
    const auto lower = ResourceStore::Find("WAVE", "zcr_ccyx");
    const auto upper = ResourceStore::Find("wave", "ZCR_CCYX");
    ASSERT_TRUE(lower.has_value());
    ASSERT_TRUE(upper.has_value());
    // Equal pointers show that both spellings reach the same stored bytes, not two equal copies.
    EXPECT_EQ(lower->data(), upper->data());
    EXPECT_EQ(lower->size(), upper->size());
}

} // namespace
} // namespace pd7
