#pragma once
// Sound primitives mixed onto a canvas: tones, filtered noise, a small
// formant voice, struck partials and drum hits. The effects are built from
// these.
#include "tools/clipsynth/Dsp.h"

#include <initializer_list>

namespace pd7::synth {

struct Vowel {
    double f1, f2, f3;
};

namespace vowels {
constexpr Vowel A{800, 1200, 2500};
constexpr Vowel O{500, 900, 2400};
constexpr Vowel U{350, 700, 2300};
constexpr Vowel E{500, 1800, 2500};
constexpr Vowel I{300, 2300, 3000};
} // namespace vowels

struct ToneParams {
    double f0 = 440, f1 = 0; // f1 = 0: no glide; else exponential glide to f1
    Wave wave = Wave::Sine;
    double amp = 0.5;
    Envelope env;
    double vibRate = 0, vibDepth = 0; // depth in semitones
    double lowPass = 0;               // 0: none
};

void Tone(Canvas& c, double start, double dur, const ToneParams& params);

struct NoiseParams {
    double amp = 0.5;
    Envelope env;
    enum Filter { None, Low, Band, High } filter = None;
    double f0 = 1000, f1 = 0; // filter frequency, optional glide to f1
    double q = 1.0;
};

void NoiseBurst(Canvas& c, Rng& rng, double start, double dur, const NoiseParams& params);

struct VoiceParams {
    double f0 = 200, f1 = 0; // pitch, optional glide
    Vowel vowel = vowels::A;
    Vowel vowelEnd{0, 0, 0}; // optional formant glide
    double amp = 0.5;
    Envelope env{0.02, 0.06, 0};
    double breath = 0.1;       // share of noise in the source
    double vibRate = 5, vibDepth = 0.2;
    double formantScale = 1.0; // children and small creatures sound higher
    double jitter = 0.0;       // random pitch wander, semitones
};

void Voice(Canvas& c, Rng& rng, double start, double dur, const VoiceParams& params);

// Inharmonic struck partials: bells, coins, glass, chimes.
void Strike(Canvas& c, double start, double freq, std::initializer_list<double> ratios, double amp, double decay,
            double dur);

void Kick(Canvas& c, double start, double amp, double pitch = 60);
void Snare(Canvas& c, Rng& rng, double start, double amp);
void HiHat(Canvas& c, Rng& rng, double start, double amp, double len = 0.05);
void Clap(Canvas& c, Rng& rng, double start, double amp, double centre = 1500);
// A shot: noise crack, low thump and a short tail.
void Shot(Canvas& c, Rng& rng, double start, double amp, double size);
void Whoosh(Canvas& c, Rng& rng, double start, double dur, double amp, bool rising);

} // namespace pd7::synth
