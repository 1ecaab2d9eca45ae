/*
 * Builds a QFont for each distinct description once and from then on hands out copies of it.
 */
#include "toolkit/render/FontCache.h"

#include <map>
#include <tuple>

namespace pd7 {

QFont FontCache::Get(const FontSpec& font)
{
    static std::map<std::tuple<std::string, int, bool, bool, bool>, QFont> cache;
    auto key = std::make_tuple(font.face, font.size, font.bold, font.italic, font.underline);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    QFont made(QString::fromStdString(font.face));
    // The key keeps the size as asked, so 0 and 12 are separate entries though both draw at 12
    // pixels.
    made.setPixelSize(font.size > 0 ? font.size : 12);
    made.setBold(font.bold);
    made.setItalic(font.italic);
    made.setUnderline(font.underline);
    cache.emplace(key, made);
    return made;
}

} // namespace pd7
