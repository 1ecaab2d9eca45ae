#pragma once
// The kinds of effect the clip synthesiser can make. Every mood picks one,
// with a length, a pitch and a variant number that changes its details.
#include "tools/clipsynth/Dsp.h"

namespace pd7::synth {

enum class Effect {
    Fanfare, Epic, Music, Chiptune, Beat, News,
    Crickets, SadTrombone, SlideWhistle, Cartoon, Chime, Shimmer, Hypnosis, Tension, Riser,
    Applause, Cheer, CrowdLaugh, CrowdOoh,
    Laugh, EvilLaugh, Giggle, Cry, BabyCry, Scream, Sneeze, Cough, Burp, Snore, Shiver, Kiss, Grunt, UhOh, Sultry,
    VocalFry, Fart,
    Bark, Pant, Howl, Hen, Rooster, Birds, Moo, PigSqueal, Oink,
    Siren, AirRaid, CarAlarm, PhoneRing,
    Gunfight, MachineGun, Pistol, Shotgun, War, Whip, Punch, Knock, Typing, Glass, Coins, Blowout,
    Engine, CarStart, Drift, Motorbike, RaceCar, Helicopter, Train, TrainHorn, TruckHorn, CarHorn, Rocket,
    Rain, Waves, Shower, Flush, Pour, Thunder, Drums, Brushing, Scratch, LightOn, LightOff,
};

// Mixes one effect filling the whole canvas.
void RenderEffect(Effect effect, Canvas& canvas, Rng& rng, double pitch, int variant);

} // namespace pd7::synth
