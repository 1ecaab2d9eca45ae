#pragma once
// "kvprogress": a progress bar that draws only its two skins, frame 0, the
// bar growing from the left or, when vertical, from the bottom. It never
// draws a percentage.
#include "toolkit/controls/SProgress.h"

namespace pd7 {

class KvProgress : public SProgress {
public:
    void OnPaint(SRenderTarget& rt) override;
    // The filled part for the current value, in host client coordinates.
    Rect FilledRect() const;
};

} // namespace pd7
