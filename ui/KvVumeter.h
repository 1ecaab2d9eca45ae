#pragma once
// "kvvumeter": one level meter of a KvVuGroup; a KvProgress by another
// name, so that the group can tell its meters from its other children.
#include "ui/KvProgress.h"

namespace pd7 {

class KvVumeter : public KvProgress {};

} // namespace pd7
