#include "toolkit/render/FontCache.h"

#include <map>
#include <tuple>

namespace pd7 {

QFont FontCache::Get(const FontSpec& spec)
{
    static std::map<std::tuple<std::string, int, bool, bool, bool>, QFont> cache;
    auto key = std::make_tuple(spec.face, spec.size, spec.bold, spec.italic, spec.underline);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    QFont font(QString::fromStdString(spec.face));
    font.setPixelSize(spec.size > 0 ? spec.size : 12);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    cache.emplace(key, font);
    return font;
}

} // namespace pd7
