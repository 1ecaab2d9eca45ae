/*
 * Turns parameter sets into samples mixed onto the caller's canvas. Tone, NoiseBurst and Voice
 * each hand Canvas::Render a callback that carries phase, filter and counter state from one sample
 * to the next; the struck, drum, shot and whoosh sounds only fill in parameters and call Tone or
 * NoiseBurst. Pitch and filter settings are recomputed once in a fixed number of calls, while
 * phase and filtering advance on each one. Noise is drawn from the caller's generator, so
 * reordering calls changes the random values each sound gets.
 */
#include "tools/clipsynth/Sounds.h"

namespace pd7::synth {

namespace {

// Moves by equal ratios in equal times, so a glide from 200 to 800 is at 400 halfway, not 500. An
// f1 of zero means no glide, and a t past dur holds the end value. f0 must not be zero, as it is
// the divisor.
double Glide(double f0, double f1, double t, double dur)
{
    if (f1 <= 0 || dur <= 0) return f0;
    return f0 * std::pow(f1 / f0, std::min(t / dur, 1.0));
}

} // namespace

void Tone(Canvas& c, double start, double dur, const ToneParams& s)
{
    double phase = 0;
    // With no low-pass asked for, kRate only gives the constructor a usable value; the filter is
    // then never run.
    OnePoleLowPass lp(s.lowPass > 0 ? s.lowPass : kRate);
    double f = s.f0;
    int counter = 0;
    c.Render(start, dur, [&](double t) {
        // Pitch moves at a control rate: slow enough to hear, cheap to compute.
        if ((counter++ & 15) == 0) {
            f = Glide(s.f0, s.f1, t, dur);
            // The depth is in semitones, and dividing by 12 gives the octaves exp2 expects: a
            // depth of 12 doubles the frequency where Sine returns 1.
            if (s.vibDepth > 0) f *= std::exp2(s.vibDepth * Sine(s.vibRate * t) / 12.0);
        }
        // Phase is summed in cycles instead of being computed as f * t, so a change of f bends the
        // pitch without a jump in the waveform.
        phase += f / kRate;
        float x = Osc(s.wave, phase);
        if (s.lowPass > 0) x = lp.Process(x);
        return static_cast<float>(s.amp) * s.env.At(t, dur) * x;
    });
}

void NoiseBurst(Canvas& c, Rng& rng, double start, double dur, const NoiseParams& s)
{
    Biquad filter;
    int counter = 0;
    auto make = [&](double f) {
        switch (s.filter) {
        case NoiseParams::Low: return Biquad::LowPass(f, s.q);
        case NoiseParams::Band: return Biquad::BandPass(f, s.q);
        case NoiseParams::High: return Biquad::HighPass(f, s.q);
        case NoiseParams::None: break;
        }
        return Biquad();
    };
    filter = make(s.f0);
    // An unfiltered burst has no frequency to move, so f1 is ignored for it.
    const bool sweep = s.f1 > 0 && s.filter != NoiseParams::None;
    c.Render(start, dur, [&](double t) {
        if (sweep && (++counter & 31) == 0) {
            Biquad next = make(Glide(s.f0, s.f1, t, dur));
            // Keep the filter's state while its coefficients move.
            next = filter.WithCoefficientsOf(next);
            filter = next;
        }
        float x = rng.Noise();
        if (s.filter != NoiseParams::None) x = filter.Process(x);
        return static_cast<float>(s.amp) * s.env.At(t, dur) * x;
    });
}

void Voice(Canvas& c, Rng& rng, double start, double dur, const VoiceParams& s)
{
    double phase = 0;
    double wander = 0;
    OnePoleLowPass tilt(2500);
    const Vowel& v0 = s.vowel;
    // An end vowel with f1 of zero counts as absent; both ends are then the same and the bank does
    // not depend on k.
    const Vowel& v1 = s.vowelEnd.f1 > 0 ? s.vowelEnd : s.vowel;
    // Builds the three formant filters at a point k between the vowels. From A to O at k = 0.5 the
    // first formant lies at (800 + 500) / 2 = 650, before formantScale.
    auto bank = [&](double k) {
        auto mix = [&](double a, double b) { return (a + (b - a) * k) * s.formantScale; };
        return std::array<Biquad, 3>{Biquad::BandPass(mix(v0.f1, v1.f1), 6), Biquad::BandPass(mix(v0.f2, v1.f2), 8),
                                     Biquad::BandPass(mix(v0.f3, v1.f3), 10)};
    };
    std::array<Biquad, 3> f = bank(0);
    const bool moving = s.vowelEnd.f1 > 0;
    int counter = 0;
    double pitch = s.f0;
    c.Render(start, dur, [&](double t) {
        const int n = counter++;
        if (moving && (n & 63) == 0) {
            auto next = bank(t / dur);
            for (int i = 0; i < 3; ++i) f[i] = f[i].WithCoefficientsOf(next[i]);
        }
        // A random walk in semitones, stepped once in 256 calls. Each step also takes back 5% of
        // what has built up, which keeps the pitch from drifting away without limit.
        if (s.jitter > 0 && (n & 255) == 0) wander += (rng.Uniform() - 0.5) * s.jitter * 0.2 - wander * 0.05;
        if ((n & 15) == 0) {
            pitch = Glide(s.f0, s.f1, t, dur);
            pitch *= std::exp2((s.vibDepth * Sine(s.vibRate * t) + wander) / 12.0);
        }
        phase += pitch / kRate;
        // Breath trades the saw for noise: at 0.1 the source is 0.9 of the tilted saw plus 0.05 of
        // noise.
        float src = tilt.Process(Osc(Wave::Saw, phase)) * static_cast<float>(1 - s.breath) +
                    rng.Noise() * static_cast<float>(s.breath) * 0.5f;
        float y = f[0].Process(src) * 1.0f + f[1].Process(src) * 0.6f + f[2].Process(src) * 0.25f;
        return static_cast<float>(s.amp) * 3.0f * s.env.At(t, dur) * y;
    });
}

void Strike(Canvas& c, double start, double freq, std::initializer_list<double> ratios, double amp, double decay,
            double dur)
{
    int k = 0;
    for (double r : ratios) {
        ToneParams params;
        params.f0 = freq * r;
        // Later partials are quieter and die faster. With amp 1 and decay 4, the third ratio (k =
        // 2) gets amp 1 / 2.2, about 0.45, and decay 8.
        params.amp = amp / (1 + k * 0.6);
        params.env = Envelope{0.001, std::min(0.05, dur / 4), decay * (1 + k * 0.5)};
        Tone(c, start, dur, params);
        ++k;
    }
}

void Kick(Canvas& c, double start, double amp, double pitch)
{
    ToneParams s;
    // The thud comes from the fall in pitch: the default of 60 starts at 150 and glides to 60 over
    // the 0.3 seconds.
    s.f0 = pitch * 2.5;
    s.f1 = pitch;
    s.amp = amp;
    s.env = Envelope{0.002, 0.03, 12};
    Tone(c, start, 0.3, s);
}

void Snare(Canvas& c, Rng& rng, double start, double amp)
{
    NoiseParams n;
    n.amp = amp;
    n.env = Envelope{0.001, 0.02, 25};
    n.filter = NoiseParams::High;
    n.f0 = 1200;
    NoiseBurst(c, rng, start, 0.2, n);
    ToneParams body;
    body.f0 = 200;
    body.f1 = 160;
    body.amp = amp * 0.6;
    body.env = Envelope{0.001, 0.02, 30};
    Tone(c, start, 0.12, body);
}

void HiHat(Canvas& c, Rng& rng, double start, double amp, double len)
{
    NoiseParams n;
    n.amp = amp;
    // Both values follow len, so a short and a long hit keep the same shape: decay times len is
    // always 4. len must not be zero.
    n.env = Envelope{0.0005, len / 2, 4 / len};
    n.filter = NoiseParams::High;
    n.f0 = 7000;
    NoiseBurst(c, rng, start, len, n);
}

void Clap(Canvas& c, Rng& rng, double start, double amp, double centre)
{
    NoiseParams n;
    n.amp = amp;
    n.env = Envelope{0.0008, 0.01, 70};
    n.filter = NoiseParams::Band;
    n.f0 = centre;
    n.q = 1.2;
    NoiseBurst(c, rng, start, 0.08, n);
}

// A larger size lengthens all three layers and slows their decay, but leaves their frequencies
// alone. At size 2 the crack lasts 0.7 seconds with decay 15. size must be above zero, since it is
// a divisor.
void Shot(Canvas& c, Rng& rng, double start, double amp, double size)
{
    NoiseParams crack;
    crack.amp = amp;
    crack.env = Envelope{0.0005, 0.05, 30 / size};
    crack.filter = NoiseParams::Low;
    crack.f0 = 6000;
    crack.f1 = 600;
    NoiseBurst(c, rng, start, 0.35 * size, crack);
    ToneParams thump;
    thump.f0 = 160;
    thump.f1 = 45;
    thump.amp = amp * 0.9;
    thump.env = Envelope{0.001, 0.03, 14 / size};
    Tone(c, start, 0.25 * size, thump);
    NoiseParams tail;
    tail.amp = amp * 0.12;
    tail.env = Envelope{0.02, 0.1, 5 / size};
    tail.filter = NoiseParams::Low;
    tail.f0 = 900;
    NoiseBurst(c, rng, start + 0.02, 0.7 * size, tail);
}

void Whoosh(Canvas& c, Rng& rng, double start, double dur, double amp, bool rising)
{
    NoiseParams n;
    n.amp = amp;
    // Times are fractions of dur, so the shape stretches with the length; a rising whoosh swells
    // for 0.8 of it, a falling one for 0.3.
    n.env = Envelope{dur * (rising ? 0.8 : 0.3), dur * (rising ? 0.1 : 0.6), 0};
    n.filter = NoiseParams::Band;
    n.f0 = rising ? 300 : 4000;
    n.f1 = rising ? 5000 : 300;
    n.q = 1.5;
    NoiseBurst(c, rng, start, dur, n);
}

} // namespace pd7::synth
