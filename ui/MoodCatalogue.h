#pragma once
// The built-in moods: five tab pages of rows, each row a display name and the
// name of the WAVE resource that holds its clip. A mood is named everywhere by
// its mood id, the page's base id plus the row's index; because those ids are
// written to the settings file, the page order, base ids and row order are
// part of the file format and must never change.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pd7 {

using MoodId = std::uint32_t;

// The span the panel, the hotkeys and the context menus treat as mood ids.
constexpr MoodId kMoodIdFirst = 3600;
constexpr MoodId kMoodIdLast = 4499;

// The resource type under which every mood's clip is stored.
constexpr std::string_view kMoodResourceType = "WAVE";

struct MoodItem {
    std::u16string_view name;    // button caption
    std::u16string_view resName; // lower-case ASCII; the clip is stored upper-case
};

struct MoodPage {
    std::u16string_view title;    // tab title
    std::u16string_view viewName; // the page's scroll view in the main layout
    MoodId baseId;
    std::span<const MoodItem> rows;

    MoodId LastId() const { return baseId + static_cast<MoodId>(rows.size()) - 1; }
    bool Contains(MoodId id) const { return id >= baseId && id - baseId < rows.size(); }
    MoodId IdOf(std::size_t row) const { return baseId + static_cast<MoodId>(row); }
};

// Where a mood id leads: its page and row.
struct MoodRef {
    const MoodPage* page;
    std::size_t row;

    const MoodItem& Item() const { return page->rows[row]; }
    MoodId Id() const { return page->IdOf(row); }
};

class MoodCatalogue {
public:
    // The five pages in tab order.
    static std::span<const MoodPage> Pages();

    // The page and row of a mood, or nothing when the id names no mood.
    static std::optional<MoodRef> FindMood(MoodId id);

    // The page that holds a mood id, or null.
    static const MoodPage* PageOf(MoodId id);

    // Every mood in id order: 123 rows.
    static std::size_t MoodCount();

    // A resource name as the resource store takes it ("zcr_ccyx"); names in
    // the catalogue are plain ASCII, anything else yields an empty string.
    static std::string ResourceName(std::u16string_view resName);
};

} // namespace pd7
