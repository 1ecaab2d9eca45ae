#pragma once
// Which effect each built-in mood gets, how long it runs, its pitch (or
// rate, or root note, as the effect reads it) and its variant.
#include "tools/clipsynth/Effects.h"

#include <span>
#include <string_view>

namespace pd7::synth {

struct ClipRecipe {
    std::string_view resName;
    Effect effect;
    double seconds;
    double pitch;
    int variant;
};

std::span<const ClipRecipe> ClipRecipes();

} // namespace pd7::synth
