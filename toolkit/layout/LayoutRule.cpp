/*
 * Parses position and size texts into a rule and resolves that rule against a parent rectangle and
 * the previous sibling. Parsing fills local values first and stores them only when every field is
 * valid. Compute then takes one of two paths: four position fields fix all edges and the size is
 * ignored, while two or none fix only the top-left corner and the size supplies the rest.
 */
#include "toolkit/layout/LayoutRule.h"

#include "toolkit/core/Attr.h"

#include <algorithm>

namespace pd7 {

std::optional<PosItem> ParsePosItem(std::string_view text, bool extentAllowed)
{
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    PosItem item;
    switch (text.front()) {
    case '[': item.kind = PosItem::Kind::AfterPrev; text.remove_prefix(1); break;
    case '{': item.kind = PosItem::Kind::WithPrev; text.remove_prefix(1); break;
    case '@':
        if (!extentAllowed) return std::nullopt;
        item.kind = PosItem::Kind::Extent;
        text.remove_prefix(1);
        break;
    case '-':
        // "-0" is the far edge itself, which is why the sign is a kind and
        // not part of the number.
        item.kind = PosItem::Kind::Far;
        text.remove_prefix(1);
        // The sign has already been taken off, so without this check "--5" could be parsed as a
        // far offset of -5.
        if (!text.empty() && text.front() == '-') return std::nullopt;
        break;
    default: break;
    }
    auto value = ParseInt(text);
    if (!value) return std::nullopt;
    item.value = *value;
    // The prefix does not rule out a signed number, so "@-5" has to be refused here.
    if (item.kind == PosItem::Kind::Extent && item.value < 0) return std::nullopt;
    return item;
}

bool LayoutRule::SetPos(std::string_view text)
{
    auto fields = Split(text, ',', false);
    if (fields.size() != 2 && fields.size() != 4) return false;
    std::vector<PosItem> items;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Only the third and fourth fields may be extents, since an extent is measured from the
        // left or top edge that the first two set.
        auto item = ParsePosItem(fields[i], i >= 2);
        if (!item) return false;
        items.push_back(*item);
    }
    m_pos = std::move(items);
    return true;
}

bool LayoutRule::SetSize(std::string_view text)
{
    auto fields = Split(text, ',', false);
    if (fields.size() != 2) return false;
    auto w = ParseInt(fields[0]);
    auto h = ParseInt(fields[1]);
    // Zero and positive sizes pass, as do the two special values -1 and -2; anything lower is
    // refused.
    if (!w || !h || *w < kSizeParent || *h < kSizeParent) return false;
    m_width = *w;
    m_height = *h;
    return true;
}

bool LayoutRule::NeedsContentSize() const
{
    if (m_pos.size() == 4) return false;
    return m_width == kSizeContent || m_height == kSizeContent;
}

namespace {

// Edges are summed in 64 bits and kept within a range far beyond any
// screen, so that offsets and sizes near the int limits, which a layout may
// carry, overflow neither here nor in the widths and heights taken later.
constexpr long long kMaxCoordinate = 1 << 24;

// The clamp limits each edge to 16777216 either way, so the difference of two edges still fits an
// int.
int Sum(long long a, long long b)
{
    return static_cast<int>(std::clamp(a + b, -kMaxCoordinate, kMaxCoordinate));
}

// horizontal: left/right edges, otherwise top/bottom.
int Resolve(const PosItem& item, const Rect& parent, const Rect* prev, bool horizontal)
{
    int parentNear = horizontal ? parent.left : parent.top;
    int parentFar = horizontal ? parent.right : parent.bottom;
    switch (item.kind) {
    case PosItem::Kind::Near: return Sum(parentNear, item.value);
    // Widened before negating, because the lowest int has no positive counterpart. With a parent
    // right edge of 200, "-10" gives 190.
    case PosItem::Kind::Far: return Sum(parentFar, -static_cast<long long>(item.value));
    case PosItem::Kind::AfterPrev: return Sum(prev ? (horizontal ? prev->right : prev->bottom) : parentNear, item.value);
    case PosItem::Kind::WithPrev: return Sum(prev ? (horizontal ? prev->left : prev->top) : parentNear, item.value);
    case PosItem::Kind::Extent: return Sum(parentNear, item.value);
    }
    return parentNear;
}

int Extent(int wanted, int parentExtent, int content)
{
    if (wanted == kSizeParent) return parentExtent;
    if (wanted == kSizeContent) return content;
    return wanted;
}

} // namespace

Rect LayoutRule::Compute(const Rect& parent, const std::optional<Rect>& prev,
                         const std::function<Size()>& content) const
{
    const Rect* p = prev ? &*prev : nullptr;
    Rect r;
    if (m_pos.size() == 4) {
        r.left = Resolve(m_pos[0], parent, p, true);
        r.top = Resolve(m_pos[1], parent, p, false);
        // An extent counts from this window's own edge, not the parent's: in a parent starting at
        // 0, "10,5,@50,@20" gives left 10, right 60, top 5 and bottom 25.
        r.right = m_pos[2].kind == PosItem::Kind::Extent ? Sum(r.left, m_pos[2].value)
                                                         : Resolve(m_pos[2], parent, p, true);
        r.bottom = m_pos[3].kind == PosItem::Kind::Extent ? Sum(r.top, m_pos[3].value)
                                                          : Resolve(m_pos[3], parent, p, false);
        // Edges that cross, as when the parent is narrower than both margins, collapse to zero
        // width at the left edge; height does the same at the top.
        if (r.right < r.left) r.right = r.left;
        if (r.bottom < r.top) r.bottom = r.top;
        return r;
    }
    if (m_pos.size() == 2) {
        r.left = Resolve(m_pos[0], parent, p, true);
        r.top = Resolve(m_pos[1], parent, p, false);
    } else {
        r.left = parent.left;
        r.top = parent.top;
    }
    // The content callback runs only when a dimension depends on it, and once for both. An empty
    // callback leaves the default Size.
    Size natural = NeedsContentSize() && content ? content() : Size{};
    // A size of -2 takes the parent's full extent whatever the offset: at left 10 in a parent from
    // 0 to 100, the right edge is 110, past the parent.
    r.right = Sum(r.left, Extent(m_width, parent.Width(), natural.cx));
    r.bottom = Sum(r.top, Extent(m_height, parent.Height(), natural.cy));
    return r;
}

} // namespace pd7
