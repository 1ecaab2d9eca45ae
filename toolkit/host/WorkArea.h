#pragma once
// The work area (the screen minus panels and docks) of the monitor nearest
// a point, in screen coordinates.
#include "toolkit/core/Geometry.h"

namespace pd7 {

Rect WorkArea(Point pt);

} // namespace pd7
