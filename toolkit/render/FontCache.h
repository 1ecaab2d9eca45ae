#pragma once
// Fonts by description, made once. Qt's per-script fallback stays on, so a
// Latin face such as "宋体" resolves draws Chinese text with a CJK face.
#include "toolkit/core/Attr.h"

#include <QFont>

namespace pd7 {

class FontCache {
public:
    static QFont Get(const FontSpec& font);
};

} // namespace pd7
