// Any text as the values a layout carries: position and size (and the pass
// that places a window from them), numbers, number lists, colours, fonts.
// Lines of the input feed the fields in turn.
#include "tests/fuzz/FuzzCheck.h"
#include "toolkit/core/Attr.h"
#include "toolkit/layout/LayoutRule.h"

#include <cstdio>
#include <string>
#include <string_view>

using namespace pd7;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto lines = Split(input, '\n', false);
    auto line = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::string_view(); };

    LayoutRule layout;
    const auto oldPos = layout.Pos();
    if (!layout.SetPos(line(0))) FUZZ_CHECK(layout.Pos() == oldPos);
    else FUZZ_CHECK(layout.Pos().size() == 2 || layout.Pos().size() == 4);
    const int oldWidth = layout.Width();
    if (!layout.SetSize(line(1))) FUZZ_CHECK(layout.Width() == oldWidth);

    const Rect parent{10, 20, 357, 500};
    const Rect prev{30, 40, 80, 90};
    for (const std::optional<Rect>& sibling : {std::optional<Rect>(), std::optional<Rect>(prev)}) {
        const Rect r = layout.Compute(parent, sibling, [] { return Size{64, 24}; });
        if (layout.Pos().size() == 4) FUZZ_CHECK(r.right >= r.left && r.bottom >= r.top);
    }

    for (std::size_t i = 0; i < lines.size() && i < 8; ++i) {
        const std::string_view text = lines[i];
        if (auto value = ParseInt(text)) {
            // A number that reads, written in decimal, reads as itself.
            FUZZ_CHECK(ParseInt(std::to_string(*value)) == value);
        }
        (void)ParseIntPrefix(text);
        (void)ParseIntList(text);
        (void)ParsePosItem(text, true);
        if (auto color = ParseColor(text)) {
            char again[16];
            std::snprintf(again, sizeof again, "#%02x%02x%02x%02x", color->Red(), color->Green(), color->Blue(),
                          color->Alpha());
            FUZZ_CHECK(ParseColor(again) == color);
        }
        const FontSpec font = ParseFont(text, FontSpec{"base", 12});
        (void)font;
    }
    return 0;
}
