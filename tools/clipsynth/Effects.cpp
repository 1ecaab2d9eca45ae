/*
 * Turns an effect, a pitch and a variant into the sound of one clip. RenderEffect picks a
 * function, which takes the clip's length from the canvas and places tones, noise bursts, strikes,
 * shots and voices at times worked out from it, so one recipe fits clips of different lengths.
 * Canvas::Render adds to what is there, so layers may overlap and nothing here limits their sum.
 * One Rng runs through a whole clip: adding, dropping or moving a draw changes all the random
 * choices after it.
 */
#include "tools/clipsynth/Effects.h"

#include "tools/clipsynth/Sounds.h"

#include <vector>

namespace pd7::synth {
namespace {

using namespace vowels;

// Calls fn(t) at intervals drawn from [lo, hi] until the canvas ends, leaving
// `tail` seconds at the end for the last event to ring out.
template <typename F>
void Every(Canvas& c, Rng& rng, double start, double lo, double hi, double tail, F&& fn)
{
    // The first event falls at start itself, and the next interval is drawn after fn returns, so
    // draws made by fn come in between. With lo equal to hi the events are regular but still use
    // up a draw each. In a 10 s clip with a tail of 1, the last event starts before 9 s. The
    // intervals must be above zero or the loop stands still.
    for (double t = start; t < c.Seconds() - tail; t += rng.Range(lo, hi)) fn(t);
}

// A bed of sound that runs the whole clip: fades in and out over `edge`.
Envelope Bed(double edge) { return Envelope{edge, edge, 0}; }

// ---------------------------------------------------------------- music

struct Style {
    // The defaults are part of the sound: RenderEffect sets just the fields in which a variant
    // differs, so changing one here changes the variants that leave it alone.
    double bpm = 120;
    bool minor = false;
    bool pentatonic = false;
    Wave lead = Wave::Triangle;
    // Exponential decay per second, as Envelope reads it: at 3 a note is down to about 5 % after
    // one second, at 12 it is a short tap.
    double leadDecay = 3;
    double leadLowPass = 3000;
    bool drums = true;
    bool bass = true;
    // The chance that an eighth-note slot of the melody gets a note; the other slots stay silent.
    double density = 0.75;
};

const std::vector<int>& ScaleOf(const Style& s)
{
    // Semitones above the root. The vectors are static because the caller keeps a reference to the
    // one returned. Pentatonic wins over minor when both are set.
    static const std::vector<int> major{0, 2, 4, 5, 7, 9, 11};
    static const std::vector<int> minor{0, 2, 3, 5, 7, 8, 10};
    static const std::vector<int> penta{0, 2, 4, 7, 9};
    return s.pentatonic ? penta : s.minor ? minor : major;
}

void Note(Canvas& c, double start, double dur, double freq, Wave wave, double amp, double decay, double lowPass)
{
    ToneParams t;
    t.f0 = freq;
    t.wave = wave;
    t.amp = amp;
    // The short attack avoids a click, and the fade is held to a third of the note so that a brief
    // note keeps a body: a note of 0.12 s fades over 0.04 s and not 0.06 s.
    t.env = Envelope{0.008, std::min(0.06, dur / 3), decay};
    t.lowPass = lowPass;
    Tone(c, start, dur, t);
}

// Builds bars of four beats until 1.2 s before the end, then lets a closing chord ring. At 120 bpm
// a bar lasts 2 s, so in a 10 s clip the bars start at 0, 2, 4, 6 and 8 s, and the last is cut off
// at 8.8 s by the checks in the inner loops. A clip shorter than 1.2 s gets the closing chord
// alone, from its start.
void MusicPiece(Canvas& c, Rng& rng, double root, const Style& st)
{
    const double beat = 60.0 / st.bpm, total = c.Seconds();
    const auto& scale = ScaleOf(st);
    // Roots of the chords in semitones above the key, one a bar: I, V, vi, IV in major and i, VI,
    // III, VII in minor. They steer the bass only; the melody keeps to the scale and does not look
    // at the chord.
    const int majorProg[4] = {0, 7, 9, 5}, minorProg[4] = {0, 8, 3, 10};
    const int* prog = st.minor ? minorProg : majorProg;
    // The melody starts one octave above the root: degree counts scale steps, and a whole scale's
    // worth of them is an octave.
    int degree = static_cast<int>(scale.size());
    const double ending = total - 1.2;
    int bar = 0;
    for (double b0 = 0; b0 < ending; b0 += 4 * beat, ++bar) {
        const int chord = prog[bar % 4];
        for (int k = 0; k < 4; ++k) {
            const double t = b0 + k * beat;
            if (t >= ending) break;
            // Two octaves below the key, on the chord's root for the first and third beat and on
            // its fifth, 7 semitones up, for the second and fourth.
            if (st.bass) Note(c, t, beat * 0.9, Semitone(root / 4, chord + (k % 2 ? 7 : 0)), Wave::Saw, 0.35, 4, 500);
            if (st.drums) {
                if (k % 2 == 0) Kick(c, t, 0.6);
                else Snare(c, rng, t, 0.35);
                HiHat(c, rng, t + beat / 2, 0.12);
            }
        }
        for (int h = 0; h < 8; ++h) {
            const double t = b0 + h * beat / 2;
            // A melody note may last a whole beat, so a slot is used only if that much time is
            // left before the closing chord. The check comes before the random draws.
            if (t + beat >= ending) break;
            if (rng.Uniform() > st.density) continue;
            // A random walk of at most two scale steps at a time keeps the tune singable, and the
            // clamp keeps it within two octaves of the root.
            degree = std::clamp(degree + rng.Int(-2, 2), 0, static_cast<int>(scale.size()) * 2);
            // Splits the degree into octave and scale step. In a seven-note scale degree 10 is
            // step 3 of the second octave: 5 + 12 = 17 semitones in major.
            const int n = scale[degree % scale.size()] + 12 * (degree / static_cast<int>(scale.size()));
            // About three notes in ten last two slots and ring into the next one.
            const double len = beat / 2 * (rng.Uniform() < 0.3 ? 2 : 1);
            Note(c, t, len, Semitone(root, n), st.lead, 0.3, st.leadDecay, st.leadLowPass);
        }
    }
    // The closing chord rings to the end of the clip.
    const double t = std::max(0.0, ending);
    // The third is what tells minor from major: 3 semitones against 4.
    for (int n : {0, st.minor ? 3 : 4, 7, 12}) Note(c, t, total - t, Semitone(root, n), st.lead, 0.2, 1.5, st.leadLowPass);
    if (st.bass) Note(c, t, total - t, root / 4, Wave::Saw, 0.35, 1.5, 500);
    if (st.drums) Kick(c, t, 0.6);
}

void Brass(Canvas& c, double start, double dur, double freq, double amp)
{
    ToneParams t;
    t.f0 = freq;
    t.wave = Wave::Saw;
    t.amp = amp;
    // The slow attack gives the swell of a blown note; the fade takes at most a third of it, so
    // that short fanfare notes still speak.
    t.env = Envelope{0.04, std::min(0.15, dur / 3), 0};
    t.vibRate = 5;
    t.vibDepth = 0.08;
    t.lowPass = 1800;
    Tone(c, start, dur, t);
}

// Six rising notes lead to a held chord that takes the rest of the clip. Odd variants play the run
// faster, and variants from 2 up put a whoosh in front and start the run at 0.7 s. For variant 0
// the chord comes at 6 * 0.2 = 1.2 s, for variant 3 at 0.7 + 6 * 0.16 = 1.66 s, so the clip has to
// be longer than that.
void Fanfare(Canvas& c, Rng& rng, double root, int variant)
{
    const double total = c.Seconds();
    const double step = variant % 2 ? 0.16 : 0.2;
    const int steps[] = {0, 4, 7, 12, 7, 12};
    double t = 0;
    if (variant >= 2) {
        Whoosh(c, rng, 0, 0.8, 0.5, true);
        t = 0.7;
    }
    // Each note lasts 1.2 steps and so overlaps the next, which ties the run together. After the
    // loop t is the start of the chord, the drum roll and the cymbal below.
    for (int i = 0; i < 6; ++i, t += step) Brass(c, t, step * 1.2, Semitone(root, steps[i]), 0.35);
    for (int n : {0, 4, 7, 12}) Brass(c, t, total - t, Semitone(root, n), 0.22);
    for (double r = t; r < t + 1.0; r += 0.05) Kick(c, r, 0.25, 70);
    NoiseParams crash;
    crash.amp = 0.3;
    crash.env = Envelope{0.001, 0.3, 1.2};
    crash.filter = NoiseParams::High;
    crash.f0 = 5000;
    NoiseBurst(c, rng, t, total - t, crash);
}

// The last two seconds belong to the final hit, and four chords share the time before it. In a 10
// s clip the chords start at 0, 2, 4 and 6 s and the hit falls at 8 s. The drum pulse grows
// stronger once 60 % of the clip is over, where the whoosh ends. The clip must be longer than 2 s.
void Epic(Canvas& c, Rng& rng, double root)
{
    const double total = c.Seconds(), beat = 0.5;
    Whoosh(c, rng, 0, total * 0.6, 0.3, true);
    for (double t = 0; t < total - 2; t += beat) Kick(c, t, t < total * 0.6 ? 0.5 : 0.8, 50);
    // Semitones from the root: the minor chord, the major chords 4 and 2 semitones below it, and
    // the minor chord again. Each is held 0.1 s into the next so that no gap opens between them.
    const int chords[4][3] = {{0, 3, 7}, {-4, 0, 3}, {-2, 2, 5}, {0, 3, 7}};
    const double len = (total - 2) / 4;
    for (int i = 0; i < 4; ++i)
        for (int n : chords[i]) Brass(c, i * len, len + 0.1, Semitone(root, n), 0.15);
    const double hit = total - 2;
    Shot(c, rng, hit, 0.5, 3);
    for (int n : {0, 7, 12, 15}) Brass(c, hit, 2, Semitone(root / 2, n), 0.2);
}

void Chiptune(Canvas& c, double root, int variant)
{
    const double total = c.Seconds();
    // Up for a win, down for a loss.
    const int win[] = {0, 4, 7, 12, 16, 19, 24, 19, 24, 28, 31, 36};
    const int lose[] = {12, 11, 10, 9, 7, 6, 5, 4, 3, 2, 0, -12};
    const int* notes = variant == 0 ? win : lose;
    // Twelve notes share all but the last second. The loop plays eleven and the twelfth gets its
    // own step plus that second: in a 4 s clip a step is 0.25 s, and the last note starts at 2.75
    // s and rings for 1.25 s.
    const double step = (total - 1.0) / 12;
    for (int i = 0; i < 11; ++i) {
        Note(c, i * step, step * 0.9, Semitone(root, notes[i]), Wave::Square, 0.25, 1, 0);
        // The second voice runs two octaves below the lead in the winning tune and one octave
        // below in the losing one, whose notes already go down to -12.
        Note(c, i * step, step * 0.9, Semitone(root / 2, notes[i] - (variant ? 0 : 12)), Wave::Triangle, 0.25, 1, 0);
    }
    const double t = 11 * step;
    Note(c, t, total - t, Semitone(root, notes[11]), Wave::Square, 0.25, 1.5, 0);
    Note(c, t, total - t, Semitone(root / 2, notes[11]), Wave::Triangle, 0.3, 1.5, 0);
}

void Beat(Canvas& c, Rng& rng, double root, int variant)
{
    // A sixteenth note at 128 bpm, about 0.117 s; sixteen of them make a bar.
    const double total = c.Seconds(), step = 60.0 / 128 / 4;
    // One bit for each sixteenth of the bar, the leftmost being step 0, hence the shift by 15 - s
    // below. The odd variants kick on steps 0, 3, 6, 10 and 13, the even ones on 0, 4, 8 and 12.
    const int kicks = variant % 2 ? 0b1001001000100100 : 0b1000100010001000;
    int i = 0;
    for (double t = 0; t < total - 0.6; t += step, ++i) {
        const int s = i % 16;
        if (kicks >> (15 - s) & 1) Kick(c, t, 0.7, 55);
        if (s == 4 || s == 12) Clap(c, rng, t, 0.5);
        HiHat(c, rng, t, s % 2 ? 0.08 : 0.14, s == 14 ? 0.15 : 0.04);
        // The bass plays between the beats and moves up 5 semitones for four bars out of eight,
        // since 64 steps are four bars.
        if (s % 4 == 2) Note(c, t, step * 1.8, Semitone(root / 4, (i / 64) % 2 ? 5 : 0), Wave::Saw, 0.35, 6, 900);
        // A draw for the chance is made on steps 3 and 11 alone, and a pitch is drawn only if it
        // succeeds. The pitches are 0, 3, 6, 9 or 12 semitones above the root.
        if (s % 8 == 3 && rng.Uniform() < 0.5) Note(c, t, step, Semitone(root, rng.Int(0, 4) * 3), Wave::Square, 0.12, 10, 3000);
    }
    Kick(c, total - 0.6, 0.8, 50);
}

// ---------------------------------------------------------------- moods and jingles

void SadTrombone(Canvas& c, double root)
{
    // Three short notes take a step each and the last one gets the other two plus 0.3 s. In a 3.8
    // s clip a step is 0.7 s, so the last note starts at 2.1 s and lasts 1.7 s.
    const double total = c.Seconds(), step = (total - 0.3) / 5;
    for (int i = 0; i < 3; ++i) {
        ToneParams t;
        t.f0 = Semitone(root, -i);
        t.wave = Wave::Saw;
        t.amp = 0.4;
        t.env = Envelope{0.03, 0.08, 0};
        t.lowPass = 1100;
        Tone(c, i * step, step * 0.95, t);
    }
    ToneParams last;
    last.f0 = Semitone(root, -3);
    // The last note sags by another 0.6 semitones under a wide vibrato, where the first three hold
    // their pitch.
    last.f1 = Semitone(root, -3.6);
    last.wave = Wave::Saw;
    last.amp = 0.4;
    last.env = Envelope{0.03, 0.5, 0};
    last.vibRate = 5;
    last.vibDepth = 0.5;
    last.lowPass = 1100;
    Tone(c, 3 * step, total - 3 * step, last);
}

void SlideWhistle(Canvas& c, Rng& rng, double pitch, int variant)
{
    const double total = c.Seconds();
    ToneParams s;
    // The slide falls two octaves, from twice the pitch to half of it.
    s.f0 = pitch * 2;
    s.f1 = pitch / 2;
    s.amp = 0.5;
    s.env = Envelope{0.02, 0.1, 0};
    s.vibRate = 7;
    s.vibDepth = 0.3;
    // Variant 0 keeps 40 % of the clip for the crash after the fall. The others slide all the way
    // through, with pairs of chirps laid over the slide.
    const double slide = variant == 0 ? total * 0.6 : total;
    Tone(c, 0, slide, s);
    if (variant == 0) {
        Kick(c, slide, 0.9, 50);
        NoiseParams n;
        n.amp = 0.4;
        n.env = Envelope{0.001, 0.1, 10};
        n.filter = NoiseParams::Low;
        n.f0 = 800;
        NoiseBurst(c, rng, slide, total - slide, n);
        Strike(c, slide + 0.1, 1400, {1, 2.7, 5.1}, 0.15, 4, total - slide - 0.1);
    } else {
        for (double t = 0.3; t < total - 1.0; t += 0.9) {
            ToneParams chirp;
            chirp.f0 = 4200;
            chirp.amp = 0.12;
            chirp.env = Envelope{0.005, 0.02, 0};
            Tone(c, t, 0.05, chirp);
            Tone(c, t + 0.08, 0.05, chirp);
        }
    }
}

void Crickets(Canvas& c, Rng& rng, double pitch)
{
    const double total = c.Seconds();
    // A chirp is three pulses of 30 ms, 45 ms apart. It is over after 0.12 s, well inside the 0.3
    // s that are left free at the end.
    Every(c, rng, 0.0, 0.5, 0.8, 0.3, [&](double t) {
        for (int k = 0; k < 3; ++k) {
            ToneParams s;
            s.f0 = pitch;
            s.amp = 0.4;
            s.env = Envelope{0.004, 0.01, 0};
            Tone(c, t + k * 0.045, 0.03, s);
        }
    });
    // A lone cough in the silence.
    NoiseParams n;
    n.amp = 0.3;
    n.env = Envelope{0.005, 0.05, 12};
    n.filter = NoiseParams::Band;
    n.f0 = 900;
    NoiseBurst(c, rng, total * 0.55, 0.25, n);
    // One last single pulse, which stops 20 ms before the clip does.
    Tone(c, total - 0.12, 0.1, ToneParams{pitch, 0, Wave::Sine, 0.3, Envelope{0.004, 0.03, 0}, 0, 0, 0});
}

void Cartoon(Canvas& c, Rng& rng, int variant)
{
    const double total = c.Seconds();
    double t = 0;
    // The variant chooses the gag that comes first; from there the four follow in turn, so
    // variants 0 and 4 start alike.
    int k = variant;
    while (t < total - 0.6) {
        // Capped at the time left, so that a gag does not run past the end. The cap can use up all
        // of it, so the closing boing gets anything from nothing to 0.6 s.
        const double len = std::min(rng.Range(0.35, 0.7), total - t);
        switch (k++ % 4) {
        case 0: { // boing
            ToneParams s{rng.Range(150, 300), 0, Wave::Sine, 0.5, Envelope{0.002, 0.05, 4}, 14, 3, 0};
            Tone(c, t, len, s);
            break;
        }
        case 1: { // slide whistle up
            ToneParams s{500, 1800, Wave::Sine, 0.4, Envelope{0.02, 0.05, 0}, 6, 0.2, 0};
            Tone(c, t, len, s);
            break;
        }
        case 2: // wood-block bonk
            Strike(c, t, rng.Range(700, 1000), {1, 2.3}, 0.5, 25, 0.2);
            break;
        default: { // honk
            ToneParams s{rng.Range(280, 380), 0, Wave::Square, 0.3, Envelope{0.01, 0.04, 0}, 0, 0, 1500};
            Tone(c, t, len * 0.5, s);
            break;
        }
        }
        t += len;
    }
    ToneParams end{220, 110, Wave::Sine, 0.5, Envelope{0.002, 0.1, 3}, 14, 3, 0};
    Tone(c, t, total - t, end);
}

void Chime(Canvas& c, double pitch)
{
    const double total = c.Seconds();
    // 1, 2.76 and 5.4 are close to the overtones of a struck metal bar, which are not whole
    // multiples, and that makes the strike sound like a bell. The second strike is lower by a
    // ratio of 5 to 4, enters while the first still rings, and lasts exactly to the end.
    Strike(c, 0, pitch, {1, 2.76, 5.4}, 0.4, 2.5, total * 0.55);
    Strike(c, total * 0.3, pitch * 0.8, {1, 2.76, 5.4}, 0.4, 2.5, total * 0.7);
}

void Shimmer(Canvas& c, Rng& rng, double root)
{
    const double total = c.Seconds();
    // Root, fifth and the major third an octave higher, an open chord that the pentatonic sparkles
    // above it do not clash with.
    for (int n : {0, 7, 16}) {
        ToneParams pad{Semitone(root / 2, n), 0, Wave::Triangle, 0.12, Bed(1.5), 0.3, 0.15, 1200};
        Tone(c, 0, total, pad);
    }
    // Two octaves of the pentatonic scale with the top note included. The draw below has to match
    // its eleven entries, indices 0 to 10.
    static const int penta[] = {0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24};
    // The tail of 1.0 s is the length of a sparkle, so the last one can ring out.
    Every(c, rng, 0.05, 0.08, 0.35, 1.0, [&](double t) {
        Strike(c, t, Semitone(root * 2, penta[rng.Int(0, 10)]), {1, 2.76}, 0.12, 3, 1.0);
    });
    Whoosh(c, rng, total * 0.4, 2.0, 0.2, true);
}

void Hypnosis(Canvas& c, Rng& rng, double root)
{
    const double total = c.Seconds();
    for (int i = 0; i < 3; ++i) {
        // The three tones lie near 1, 1.5 and 2 times the root. Their vibratos run at 0.25, 0.35
        // and 0.45 Hz, so they keep drifting against one another and the sound does not settle.
        ToneParams s{root * (1 + i * 0.5) * 1.003, 0, Wave::Sine, 0.25, Bed(2), 0.25 + i * 0.1, 1.5, 0};
        Tone(c, 0, total, s);
    }
    // Both bounds are 1.0, which makes a steady tick once a second.
    Every(c, rng, 0.0, 1.0, 1.0, 0.3, [&](double t) { Strike(c, t, 2200, {1, 3.1}, 0.12, 40, 0.1); });
}

void Tension(Canvas& c, Rng& rng, double root)
{
    const double total = c.Seconds();
    Tone(c, 0, total, ToneParams{root, 0, Wave::Saw, 0.3, Bed(1.0), 0.2, 0.1, 300});
    // Four octaves above the drone and then up by a factor of 1.06, about one semitone: the rub
    // between the two is what makes it uneasy.
    Tone(c, 0, total, ToneParams{root * 16 * 1.06, 0, Wave::Saw, 0.06, Bed(2.0), 9, 0.3, 4000});
    // A heartbeat: two thuds 0.18 s apart, the second weaker, every 0.85 s, which is about 70 a
    // minute.
    Every(c, rng, 0.0, 0.85, 0.85, 0.3, [&](double t) {
        Kick(c, t, 0.6, 45);
        Kick(c, t + 0.18, 0.4, 45);
    });
}

void Riser(Canvas& c, Rng& rng, double root)
{
    // The last 1.5 s are for the impact and its chord, so the clip must be longer than that.
    const double total = c.Seconds(), hit = total - 1.5;
    Whoosh(c, rng, 0, hit, 0.5, true);
    // Climbs two octaves and swells for 70 % of its length, then breaks off within 50 ms so that
    // the hit stands alone.
    Tone(c, 0, hit, ToneParams{root, root * 4, Wave::Saw, 0.2, Envelope{hit * 0.7, 0.05, 0}, 0, 0, 2500});
    Shot(c, rng, hit, 0.6, 2.5);
    for (int n : {0, 7, 12}) Brass(c, hit, total - hit, Semitone(root, n), 0.2);
}

void NewsTheme(Canvas& c, Rng& rng, double root)
{
    const double total = c.Seconds();
    const int melody[] = {0, 7, 5, 4, 2, 4, 7, 12};
    // Eight equal steps carry the melody and the last two seconds the final chord. A short drum
    // roll fills the 0.4 s before that chord.
    const double step = (total - 2.0) / 8;
    for (int i = 0; i < 8; ++i) {
        Brass(c, i * step, step * 0.95, Semitone(root, melody[i]), 0.3);
        Brass(c, i * step, step * 0.95, Semitone(root, melody[i] - 12), 0.15);
        Kick(c, i * step, 0.4, 55);
    }
    for (double r = 8 * step - 0.4; r < 8 * step; r += 0.04) Kick(c, r, 0.25, 70);
    for (int n : {0, 4, 7, 12}) Brass(c, 8 * step, total - 8 * step, Semitone(root, n), 0.2);
    Whoosh(c, rng, 8 * step - 0.5, 0.6, 0.2, true);
}

// ---------------------------------------------------------------- crowds

void Applause(Canvas& c, Rng& rng, double density, double edge)
{
    const double total = c.Seconds();
    Envelope swell{edge, std::min(1.5, total / 3), 0};
    // The gaps average 1 / density seconds, so density is claps per second and must be above zero.
    // At 40 the gaps run from 12.5 to 37.5 ms.
    for (double t = 0; t < total - 0.08; t += rng.Range(0.5, 1.5) / density) {
        // The envelope is read once a clap, at the moment it starts: it shapes the loudness of the
        // whole crowd and not that of a single clap.
        const double g = swell.At(t, total);
        Clap(c, rng, t, 0.35 * g * rng.Range(0.5, 1.0), rng.Range(900, 2600));
    }
}

void CrowdVoices(Canvas& c, Rng& rng, int count, double lo, double hi, Vowel from, Vowel to, double amp)
{
    const double total = c.Seconds();
    for (int i = 0; i < count; ++i) {
        // The voices set in during the first 30 % of the clip and sing for at least half of it,
        // without running past the end: in a 10 s clip a voice that starts at 3 s lasts 5 to 7 s.
        // The start is drawn first because the second range depends on it.
        const double start = rng.Range(0, total * 0.3), dur = rng.Range(total * 0.5, total - start);
        VoiceParams v;
        v.f0 = rng.Range(lo, hi);
        v.f1 = v.f0 * rng.Range(0.8, 1.4);
        v.vowel = from;
        v.vowelEnd = to;
        v.amp = amp;
        // The long fades hide the single entries, so the voices melt into a crowd.
        v.env = Envelope{0.3, std::min(1.0, dur / 2), 0};
        v.breath = 0.3;
        v.vibRate = rng.Range(4, 7);
        v.vibDepth = 0.4;
        v.jitter = 1;
        Voice(c, rng, start, dur, v);
    }
}

void Cheer(Canvas& c, Rng& rng, double scream)
{
    const double total = c.Seconds();
    Applause(c, rng, 40, 0.3);
    // The scream factor raises the top of the pitch range and leaves the bottom at 200: a factor
    // of 1.5 spreads the voices from 200 to 1050.
    CrowdVoices(c, rng, 8, 200, 700 * scream, O, E, 0.12);
    Every(c, rng, 0.3, 0.6, 1.6, 1.0, [&](double t) { // whistles
        // Values in braces are evaluated from left to right, so the start pitch is drawn before
        // the end pitch whatever the compiler. Arguments of a function call carry no such promise.
        ToneParams w{rng.Range(1800, 2600), rng.Range(2600, 3200), Wave::Sine, 0.12, Envelope{0.02, 0.1, 0}, 0, 0, 0};
        Tone(c, t, rng.Range(0.3, 0.7), w);
    });
    // A low bed of noise under the claps and voices fills the gaps between them.
    NoiseParams bed{0.08, Bed(0.4), NoiseParams::Band, 1200, 0, 0.7};
    NoiseBurst(c, rng, 0, total, bed);
}

// ---------------------------------------------------------------- voices

void HaSyllables(Canvas& c, Rng& rng, double start, int count, double f0, Vowel vowel, double syl, double gap,
                 double scale, double amp)
{
    for (int i = 0; i < count; ++i) {
        // Each syllable is a 40 ms puff of breath with the voice setting in 20 ms after it, which
        // makes the h before the vowel. A syllable starts every syl + gap seconds.
        const double t = start + i * (syl + gap);
        NoiseParams h{amp * 0.3, Envelope{0.005, 0.02, 0}, NoiseParams::Band, 1500 * scale, 0, 1};
        NoiseBurst(c, rng, t, 0.04, h);
        VoiceParams v;
        // The pitch sinks by 3 % of f0 from one syllable to the next, and by a tenth within each.
        // With f0 at 200 the fifth syllable goes from 176 to 158.4.
        v.f0 = f0 * (1.0 - 0.03 * i);
        v.f1 = v.f0 * 0.9;
        v.vowel = vowel;
        v.amp = amp;
        v.env = Envelope{0.015, syl * 0.5, 0};
        v.breath = 0.25;
        v.formantScale = scale;
        v.vibDepth = 0.3;
        Voice(c, rng, t + 0.02, syl, v);
    }
}

// Alternates bouts of 4 to 8 syllables with short breaths until a bout no longer fits, then
// stretches one last syllable over what is left. The other parameters turn this into the plain,
// evil, giggling and crowd laughs.
void Laugh(Canvas& c, Rng& rng, double f0, double scale, double syl, Vowel vowel)
{
    const double total = c.Seconds();
    double t = 0;
    while (true) {
        const int n = rng.Int(4, 8);
        // The factor 1.45 is the syllable plus the gap of 0.45 syllables passed below, and the two
        // have to change together. Six syllables of 0.12 s take 1.044 s.
        const double len = n * (syl * 1.45);
        if (t + len > total) break;
        HaSyllables(c, rng, t, n, f0 * rng.Range(0.9, 1.15), vowel, syl, syl * 0.45, scale, 0.5);
        t += len;
        // A breath in between.
        NoiseParams in{0.1, Envelope{0.05, 0.1, 0}, NoiseParams::Band, 2500 * scale, 0, 1.5};
        NoiseBurst(c, rng, t, 0.2, in);
        t += 0.2;
    }
    // Nothing is added when less than 50 ms remain. Otherwise the length leaves room for the 20 ms
    // by which HaSyllables delays the voice, and the syllable ends 10 ms before the clip.
    if (t < total - 0.05) HaSyllables(c, rng, t, 1, f0 * 0.9, vowel, total - t - 0.03, 0, scale, 0.45);
}

void CrowdLaugh(Canvas& c, Rng& rng, int people)
{
    const double total = c.Seconds();
    for (int p = 0; p < people; ++p) {
        // Each person laughs on a canvas of their own, so the level can be set for the whole laugh
        // when it is mixed in.
        Canvas one(total);
        // A separate generator seeded with a single draw: however many numbers one laugh uses up,
        // the shared generator moves on by one a person, and a change to one laugh leaves the
        // seeds of the others alone.
        Rng own(rng.Next());
        const double scale = own.Range(0.9, 1.3);
        Laugh(one, own, own.Range(130, 320), scale, own.Range(0.09, 0.14), own.Uniform() < 0.5 ? A : E);
        auto& src = one.Samples();
        auto& dst = c.Samples();
        // Independent sounds add up in power, so dividing by the square root of their number keeps
        // the loudness about the same: 4 people get 0.25 each, 16 get 0.125. There must be at
        // least one person.
        const double g = 0.5 / std::sqrt(people);
        // Going from samples to seconds and back can lose a sample to rounding, so the loop goes
        // by the size of src, which is not larger than dst.
        for (std::size_t i = 0; i < src.size(); ++i) dst[i] += static_cast<float>(g) * src[i];
    }
}

void Cry(Canvas& c, Rng& rng, double f0, double scale)
{
    const double total = c.Seconds();
    double t = 0;
    while (t < total - 0.3) {
        // Wails last 0.9 to 1.8 s, less when the clip ends first. Each falls from above f0 to 0.8
        // of it while the vowel closes from A to U.
        const double wail = std::min(rng.Range(0.9, 1.8), total - t);
        VoiceParams v;
        v.f0 = f0 * rng.Range(1.1, 1.3);
        v.f1 = f0 * 0.8;
        v.vowel = A;
        v.vowelEnd = U;
        v.amp = 0.5;
        v.env = Envelope{0.08, 0.25, 0};
        v.breath = 0.2;
        v.vibRate = 6.5;
        v.vibDepth = 0.9;
        v.jitter = 1.5;
        v.formantScale = scale;
        Voice(c, rng, t, wail, v);
        t += wail;
        // Two sobs take 0.32 s, so with 0.4 s or less to go the crying stops here.
        if (t >= total - 0.4) break;
        // The loop moves t itself, so the next wail starts after the second sob.
        for (int s = 0; s < 2; ++s, t += 0.16) { // sobs
            NoiseParams sob{0.25, Envelope{0.01, 0.05, 0}, NoiseParams::Band, 1200 * scale, 0, 2};
            NoiseBurst(c, rng, t, 0.12, sob);
        }
    }
}

void Sneeze(Canvas& c, Rng& rng, double f0, double scale)
{
    // The first 60 % of the clip is the build-up, the rest the burst.
    const double total = c.Seconds(), choo = total * 0.6;
    for (int i = 0; i < 2; ++i) {
        // Two rising calls, the second higher: with f0 at 200 they go from 200 to 260 and from 240
        // to 300. The initialisers go by position, so a field added in the middle of VoiceParams
        // would shift the values after it.
        VoiceParams v{f0 * (1 + 0.2 * i), f0 * (1.3 + 0.2 * i), A, {0, 0, 0}, 0.35, Envelope{0.05, 0.05, 0}, 0.4, 5, 0.2,
                    scale, 0};
        Voice(c, rng, i * choo / 2, choo / 2 - 0.05, v);
    }
    // Noise carries the burst. Its band slides down from 3500 to 2000, scaled with the size of the
    // head, and a fading voice follows 20 ms behind.
    NoiseParams burst{0.8, Envelope{0.003, 0.15, 4}, NoiseParams::Band, 3500 * scale, 2000 * scale, 0.8};
    NoiseBurst(c, rng, choo, total - choo, burst);
    VoiceParams u{f0 * 1.5, f0, U, {0, 0, 0}, 0.3, Envelope{0.005, 0.1, 5}, 0.5, 5, 0.2, scale, 0};
    Voice(c, rng, choo + 0.02, total - choo - 0.02, u);
}

void Cough(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds();
    int i = 0;
    // The step is 0.35 s and 0.45 s by turns, so that the fit does not sound like a machine:
    // coughs come at 0, 0.35, 0.8, 1.15 and 1.6 s.
    for (double t = 0; t < total - 0.2; t += 0.35 + 0.1 * (i++ % 2)) {
        const double len = std::min(0.3, total - t);
        NoiseParams n{0.7, Envelope{0.004, 0.1, 9}, NoiseParams::Band, 1100, 700, 0.9};
        NoiseBurst(c, rng, t, len, n);
        VoiceParams v{f0, f0 * 0.8, E, {0, 0, 0}, 0.25, Envelope{0.004, 0.1, 9}, 0.6, 5, 0, 1.0, 2};
        Voice(c, rng, t, len, v);
    }
}

void Burp(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds();
    VoiceParams v{f0, f0 * 0.75, O, U, 0.7, Envelope{0.02, 0.15, 0}, 0.15, 11, 1.5, 0.8, 6};
    Voice(c, rng, 0, total, v);
}

void Snore(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds();
    // A cycle of 3.2 s has 1.6 s of rattling in-breath and as much soft out-breath.
    for (double t = 0; t < total - 0.3; t += 3.2) {
        const double in = std::min(1.6, total - t);
        VoiceParams v{f0, f0 * 1.2, O, A, 0.7, Envelope{0.3, 0.3, 0}, 0.45, 3, 2, 0.7, 4};
        Voice(c, rng, t, in, v);
        // Shrinks to nothing when the in-breath already reaches the end. In a 10 s clip the fourth
        // cycle starts at 9.6 s, has 0.4 s for the in-breath and none for this.
        const double out = std::min(1.6, total - t - in);
        NoiseParams exhale{0.18, Envelope{0.2, out * 0.6, 0}, NoiseParams::Band, 700, 400, 1};
        NoiseBurst(c, rng, t + in, out, exhale);
    }
}

void Shiver(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds();
    // Bursts of 35 ms every 45 ms, about 22 a second: the 10 ms gaps make the chatter, and the
    // slightly different pitches make it tremble.
    for (double t = 0; t < total - 0.04; t += 0.045) {
        VoiceParams v{f0 * rng.Range(0.95, 1.05), 0, U, {0, 0, 0}, 0.5, Envelope{0.005, 0.015, 0}, 0.3, 5, 0, 1.0, 0};
        Voice(c, rng, t, 0.035, v);
    }
}

void Kiss(Canvas& c, Rng& rng, double f0, double scale, int count)
{
    // The clip is divided evenly among the kisses, so count must not be zero.
    const double total = c.Seconds(), step = total / count;
    for (int i = 0; i < count; ++i) {
        const double t = i * step;
        NoiseParams smack{0.6, Envelope{0.0005, 0.005, 0}, NoiseParams::High, 2500, 0, 0.7};
        NoiseBurst(c, rng, t, 0.012, smack);
        Strike(c, t, 1800 * scale, {1, 1.5}, 0.25, 60, 0.06);
        VoiceParams mwah{f0, f0 * 1.2, U, A, 0.45, Envelope{0.02, step * 0.4, 0}, 0.35, 5, 0.3, scale, 0};
        // Starts 30 ms after the smack and stops 20 ms before the next kiss.
        Voice(c, rng, t + 0.03, step - 0.05, mwah);
    }
}

void Grunt(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds();
    NoiseParams breath{0.3, Envelope{0.005, 0.05, 6}, NoiseParams::Band, 900, 0, 1};
    NoiseBurst(c, rng, 0, 0.2, breath);
    VoiceParams v{f0 * 1.2, f0 * 0.8, U, O, 0.6, Envelope{0.01, total * 0.5, 0}, 0.2, 5, 0.2, 0.9, 1};
    Voice(c, rng, 0.05, total - 0.05, v);
}

void UhOh(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds();
    // The first syllable takes 35 % of the clip. A pause of 5 % follows, and then the second,
    // lower and longer, runs to the end.
    VoiceParams uh{f0 * 1.25, f0 * 1.2, A, {0, 0, 0}, 0.6, Envelope{0.01, 0.04, 0}, 0.1, 5, 0.1, 1.2, 0};
    Voice(c, rng, 0, total * 0.35, uh);
    VoiceParams oh{f0 * 0.95, f0 * 0.85, O, U, 0.6, Envelope{0.02, total * 0.3, 0}, 0.1, 5, 0.2, 1.2, 0};
    Voice(c, rng, total * 0.4, total * 0.6, oh);
}

void Sultry(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds(), half = total / 2;
    for (int i = 0; i < 2; ++i) {
        // Both halves fall to 0.8 of f0, but the second starts lower, at 1.2 times f0 and not 1.3,
        // like a sentence coming to its close.
        VoiceParams v{f0 * (1.3 - 0.1 * i), f0 * 0.8, E, I, 0.5, Envelope{0.06, half * 0.5, 0}, 0.4, 4.5, 0.6, 1.2, 0.5};
        Voice(c, rng, i * half, half - 0.02, v);
    }
}

void VocalFry(Canvas& c, Rng& rng, double f0)
{
    VoiceParams v{f0, f0 * 0.8, A, E, 0.7, Envelope{0.03, 0.2, 0}, 0.05, 3, 1.0, 1.0, 8};
    Voice(c, rng, 0, c.Seconds(), v);
}

void Fart(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds();
    // The strong, fast vibrato and the high jitter roughen the tone until it flutters more than it
    // sings.
    VoiceParams v{f0, f0 * 0.6, U, O, 0.8, Envelope{0.01, total * 0.4, 0}, 0.35, 17, 2.5, 0.45, 10};
    Voice(c, rng, 0, total, v);
}

// ---------------------------------------------------------------- animals

void Bark(Canvas& c, Rng& rng, double f0, bool comic)
{
    const double total = c.Seconds();
    double t = 0;
    while (t < total - 0.25) {
        const int n = rng.Int(2, 3);
        // The loop moves the outer t, so each bark takes up its 0.25 s and the clip's end is
        // checked within a group as well. The pause drawn below comes on top.
        for (int i = 0; i < n && t < total - 0.2; ++i, t += 0.25) {
            NoiseParams onset{0.4, Envelope{0.002, 0.02, 20}, NoiseParams::Band, 1200, 0, 1};
            NoiseBurst(c, rng, t, 0.05, onset);
            // The comic bark ends in a yelp at 1.8 times f0; the ordinary one drops to 0.65 of it.
            const double end = comic ? f0 * 1.8 : f0 * 0.65;
            VoiceParams v{f0, end, O, U, 0.7, Envelope{0.005, 0.08, 6}, 0.3, 5, 0.2, 1.4, 2};
            Voice(c, rng, t, 0.18, v);
        }
        t += rng.Range(0.1, 0.3);
    }
}

void Pant(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    int i = 0;
    for (double t = 0; t < total - 0.15; t += 0.16, ++i) {
        // Breaths alternate between a louder low one and a softer high one, for out and in. The
        // frequencies are written as doubles because an int that is not a constant may not be
        // converted to double inside braces.
        NoiseParams h{i % 2 ? 0.35 : 0.5, Envelope{0.02, 0.06, 0}, NoiseParams::Band, i % 2 ? 1800.0 : 1300.0, 0, 1.5};
        NoiseBurst(c, rng, t, 0.14, h);
    }
}

void Howl(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds();
    double t = 0;
    while (t < total - 0.5) {
        // A howl lasts 2.2 to 3.2 s, less at the end of the clip: 30 % of it climbs to 1.9 times
        // f0 and the rest sinks.
        const double len = std::min(rng.Range(2.2, 3.2), total - t);
        const double rise = len * 0.3;
        VoiceParams up{f0, f0 * 1.9, U, O, 0.5, Envelope{0.15, 0.02, 0}, 0.08, 5, 0.3, 1.0, 0.5};
        Voice(c, rng, t, rise, up);
        // Starts at the pitch where the rise ended and 5 ms before it stops, so that the two
        // voices join without a hole.
        VoiceParams down{f0 * 1.9, f0 * 1.2, O, U, 0.5, Envelope{0.005, len * 0.4, 0}, 0.08, 5, 0.4, 1.0, 0.5};
        Voice(c, rng, t + rise - 0.005, len - rise, down);
        t += len + 0.15;
    }
}

void Hen(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds();
    double t = 0;
    while (t < total - 1.0) {
        // The number of clucks is drawn once for the run, and the gap after each cluck is drawn
        // anew. The run leads up to one long rising call.
        for (int i = rng.Int(3, 6); i > 0; --i, t += rng.Range(0.12, 0.25)) {
            VoiceParams cluck{f0, f0 * 0.9, A, {0, 0, 0}, 0.5, Envelope{0.004, 0.03, 0}, 0.2, 5, 0, 1.6, 0};
            Voice(c, rng, t, 0.07, cluck);
        }
        VoiceParams bawk{f0 * 1.4, f0 * 1.9, A, E, 0.6, Envelope{0.01, 0.2, 0}, 0.25, 6, 0.3, 1.6, 1};
        Voice(c, rng, t, 0.5, bawk);
        t += 0.6;
    }
    VoiceParams last{f0 * 1.2, f0, A, O, 0.5, Envelope{0.01, 0.3, 0}, 0.25, 6, 0.3, 1.6, 1};
    Voice(c, rng, t, total - t, last);
}

void Rooster(Canvas& c, Rng& rng, double f0, double until)
{
    // The three short syllables and their pauses take 0.76 s. The last one is held from there to
    // `until`, which may lie before the end of the clip so that the march can follow.
    const double syl[] = {0.22, 0.2, 0.25};
    const double pitch[] = {1.0, 1.3, 1.5};
    double t = 0;
    for (int i = 0; i < 3; ++i) {
        VoiceParams v{f0 * pitch[i], f0 * pitch[i] * 1.05, A, O, 0.6, Envelope{0.01, 0.05, 0}, 0.2, 6, 0.3, 1.5, 0.5};
        Voice(c, rng, t, syl[i], v);
        t += syl[i] + 0.03;
    }
    VoiceParams doo{f0 * 1.7, f0 * 1.1, O, U, 0.6, Envelope{0.02, 0.3, 0}, 0.2, 6, 0.6, 1.5, 1};
    Voice(c, rng, t, until - t, doo);
}

void Birds(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    NoiseParams air{0.03, Bed(0.3), NoiseParams::Band, 3000, 0, 0.5};
    NoiseBurst(c, rng, 0, total, air);
    Every(c, rng, 0.0, 0.15, 0.6, 0.3, [&](double t) {
        // One base pitch serves a whole phrase of one to four chirps; each chirp then slides up by
        // its own amount.
        const double f = rng.Range(2500, 4500);
        // t is this lambda's own copy, so moving it on within the phrase does not disturb the
        // times that Every keeps.
        for (int i = rng.Int(1, 4); i > 0; --i, t += 0.09) {
            ToneParams s{f, f * rng.Range(1.2, 1.6), Wave::Sine, 0.35, Envelope{0.005, 0.02, 0}, 0, 0, 0};
            Tone(c, t, 0.07, s);
        }
    });
}

void Moo(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds(), half = total / 2;
    for (int i = 0; i < 2; ++i) {
        VoiceParams v{f0 * (1 + 0.05 * i), f0 * 0.85, U, O, 0.7, Envelope{0.12, half * 0.4, 0}, 0.1, 3, 0.3, 0.7, 0.5};
        Voice(c, rng, i * half, half - 0.02, v);
    }
}

void PigSqueal(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds();
    double t = 0;
    while (t < total - 0.2) {
        const double len = std::min(rng.Range(0.4, 0.9), total - t);
        // Each squeal picks its start and end pitch separately. The end range begins where the
        // start range stops, so the pitch does not fall.
        VoiceParams v{f0 * rng.Range(0.9, 1.2), f0 * rng.Range(1.2, 1.5), E, A, 0.6, Envelope{0.02, len * 0.3, 0}, 0.3,
                    12, 1.0, 1.6, 3};
        Voice(c, rng, t, len, v);
        t += len + 0.05;
    }
}

void Oink(Canvas& c, Rng& rng, double f0)
{
    const double total = c.Seconds();
    for (double t = 0; t < total - 0.2; t += rng.Range(0.35, 0.6)) {
        // Two grunts 0.16 s apart make one oink.
        for (int i = 0; i < 2; ++i) {
            VoiceParams v{f0, f0 * 0.8, O, U, 0.7, Envelope{0.01, 0.05, 0}, 0.45, 30, 1.5, 0.8, 4};
            Voice(c, rng, t + i * 0.16, 0.13, v);
        }
    }
}

// ---------------------------------------------------------------- alarms

void Siren(Canvas& c, Rng& rng, double f0, int variant)
{
    const double total = c.Seconds();
    double phase = 0;
    OnePoleLowPass lp(3500);
    const Envelope env{0.05, 0.3, 0};
    // Phase and filter carry over from one sample to the next, which works because Render calls
    // this once a sample in order.
    c.Render(0, total, [&](double t) {
        double f;
        // Starts at the bottom of the sweep, f0 / 2.2, reaches f0 after 2 s and is back after 4 s.
        if (variant == 0) f = f0 * (1.6 + 0.6 * Sine(t / 4.0 - 0.25)) / 2.2;          // wail
        else if (variant == 1) f = std::fmod(t, 1.0) < 0.5 ? f0 : f0 * 0.8;         // hi-lo
        else if (variant == 2) f = f0 * (0.7 + 0.6 * std::fmod(t, 0.33) / 0.33);    // yelp
        else f = std::fmod(t, 1.2) < 0.6 ? f0 : f0 * 0.84;                          // two-tone
        // The phase is summed up from the current frequency. Taken as f * t it would jump whenever
        // f changes, and the siren would click. The other sounds with a moving pitch do the same.
        phase += f / kRate;
        // The wail comes nearer: its level climbs from 60 % to full at 62.5 % of the clip and
        // stays there. The other variants hold their level.
        const double pass = variant == 0 ? 0.6 + 0.4 * std::min(1.0, t / total * 1.6) : 1.0;
        return static_cast<float>(0.5 * pass) * env.At(t, total) * lp.Process(0.6f * Sine(phase) + 0.4f * Osc(Wave::Square, phase));
    });
    (void)rng;
}

void AirRaid(Canvas& c, double f0)
{
    const double total = c.Seconds();
    double p1 = 0, p2 = 0;
    OnePoleLowPass lp(1500);
    const Envelope env{1.0, 1.0, 0};
    c.Render(0, total, [&](double t) {
        // Rises for a long while, holds, falls, and starts over.
        const double cycle = std::fmod(t, 7.0) / 7.0;
        // Position in the 7 s cycle: up from 0 to 1 in 2.8 s, level until 4.2 s, then down to 0.3.
        // The pitch thus climbs from half of f0 to f0 and sinks to 0.65 of it before the cycle
        // starts again.
        const double k = cycle < 0.4 ? cycle / 0.4 : cycle < 0.6 ? 1.0 : 1.0 - (cycle - 0.6) / 0.4 * 0.7;
        const double f = f0 * (0.5 + 0.5 * k);
        p1 += f / kRate;
        // A second tone about a minor third higher, as from a siren with two rows of holes.
        p2 += f * 1.19 / kRate;
        return 0.4f * env.At(t, total) * lp.Process(Osc(Wave::Saw, p1) + 0.7f * Osc(Wave::Saw, p2));
    });
}

void CarAlarm(Canvas& c, double f0)
{
    const double total = c.Seconds();
    double phase = 0;
    const Envelope env{0.02, 0.1, 0};
    c.Render(0, total, [&](double t) {
        // A programme of 6 s with three parts of 2 s each, repeated for as long as the clip lasts.
        const double section = std::fmod(t, 6.0);
        double f;
        // Each whoop climbs from 0.6 to 1.4 times f0 in half a second.
        if (section < 2.0) f = f0 * (0.6 + 0.8 * std::fmod(section, 0.5) / 0.5);    // whoops
        else if (section < 4.0) f = std::fmod(section, 0.25) < 0.125 ? f0 : f0 * 1.4; // warble
        else f = std::fmod(section, 0.2) < 0.1 ? f0 * 1.6 : f0 * 0.8;                // beeps
        phase += f / kRate;
        return 0.45f * env.At(t, total) * Osc(Wave::Square, phase);
    });
}

void PhoneRing(Canvas& c, double f0)
{
    const double total = c.Seconds();
    double t = 0;
    while (t < total - 0.3) {
        const double ring = std::min(1.6, total - t);
        // The clapper strikes 20 times a second, and a strike lasts longer than the gap between
        // two, so the bell sounds on through the ring.
        for (double r = 0; r < ring - 0.03; r += 0.05) Strike(c, t + r, f0, {1, 1.5, 2.8}, 0.2, 25, 0.08);
        t += ring + 0.2;
    }
}

// ---------------------------------------------------------------- weapons and knocks

void MachineGun(Canvas& c, Rng& rng, double rate, double size)
{
    const double total = c.Seconds();
    double t = 0;
    while (t < total - 0.6) {
        // Leaves 0.6 s at the end for the heavier last shot. The loop condition keeps the result
        // above zero.
        const double burst = std::min(rng.Range(0.6, 1.5), total - t - 0.6);
        // rate is shots per second: at 10 a shot falls every 0.1 s. The level varies a little from
        // shot to shot so that they do not sound like copies.
        for (double s = 0; s < burst; s += 1.0 / rate) Shot(c, rng, t + s, 0.5 * rng.Range(0.8, 1.0), size);
        t += burst + rng.Range(0.05, 0.2);
    }
    Shot(c, rng, t, 0.5, size * 1.5);
}

void Casing(Canvas& c, Rng& rng, double t)
{
    // Three bounces, 70 ms apart, at levels of 0.06, 0.03 and 0.02.
    for (int i = 0; i < 3; ++i) Strike(c, t + i * 0.07, rng.Range(4000, 6000), {1, 2.4}, 0.06 / (i + 1), 30, 0.08);
}

void Pistol(Canvas& c, Rng& rng, int shots)
{
    const double total = c.Seconds(), step = (total - 0.5) / shots;
    for (int i = 0; i < shots; ++i) {
        Shot(c, rng, i * step, 0.8, 1.2);
        // The empty case lands 0.3 s after its shot.
        Casing(c, rng, i * step + 0.3);
    }
}

void Shotgun(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    // Two clacks load the gun before the first shot at 0.4 s.
    for (double t : {0.0, 0.15}) Strike(c, t, 1600, {1, 2.3, 3.9}, 0.4, 40, 0.1);
    // One shot a second. The 0.8 s kept free at the end give the last one time for the two pump
    // clacks, which come 0.55 and 0.7 s after it.
    for (double t = 0.4; t < total - 0.8; t += 1.0) {
        Shot(c, rng, t, 1.0, 2.5);
        Strike(c, t + 0.55, 1500, {1, 2.3, 3.9}, 0.3, 40, 0.1);
        Strike(c, t + 0.7, 1700, {1, 2.3, 3.9}, 0.3, 40, 0.1);
    }
    NoiseParams echo{0.08, Envelope{0.05, 0.3, 1.5}, NoiseParams::Low, 600, 0, 0.7};
    NoiseBurst(c, rng, 0, total, echo);
}

void Gunfight(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    // The other side's two shots, at 0 s and at (total - 0.5) / 2, run beneath the answer that
    // starts at 1 s: a burst, a change of magazine from 2 s, and single shots from 2.8 s.
    Pistol(c, rng, 2);
    double t = 1.0;
    for (double s = 0; s < 0.8; s += 0.09) Shot(c, rng, t + s, 0.6, 0.9);
    t += 1.0;
    Strike(c, t, 900, {1, 2.1}, 0.3, 50, 0.08); // magazine out
    Strike(c, t + 0.4, 1100, {1, 2.1}, 0.3, 50, 0.08);
    for (double s = t + 0.8; s < total - 0.4; s += 0.3) Shot(c, rng, s, 0.7, 1.0);
}

void War(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    NoiseParams rumble{0.2, Bed(0.5), NoiseParams::Low, 150, 0, 0.7};
    NoiseBurst(c, rng, 0, total, rumble);
    // Small arms fire 3 to 20 times a second. The explosions below form a second, slower layer and
    // are drawn only after this one is complete; their tail of 2.5 s lets the last one roll away.
    Every(c, rng, 0, 0.05, 0.3, 0.6, [&](double t) { Shot(c, rng, t, rng.Range(0.15, 0.4), rng.Range(0.6, 1.2)); });
    Every(c, rng, 0.8, 1.5, 3.0, 2.5, [&](double t) { Shot(c, rng, t, 0.8, 5); });
}

void Whip(Canvas& c, Rng& rng)
{
    const double total = c.Seconds(), step = total / 3;
    for (int i = 0; i < 3; ++i) {
        Whoosh(c, rng, i * step, 0.25, 0.3, true);
        NoiseParams crack{1.0, Envelope{0.0003, 0.02, 60}, NoiseParams::High, 2000, 0, 0.7};
        // The crack comes just as the 0.25 s whoosh ends, and is cut short if the clip has less
        // than 0.2 s left.
        NoiseBurst(c, rng, i * step + 0.25, std::min(0.2, total - i * step - 0.25), crack);
    }
}

void Punch(Canvas& c, Rng& rng)
{
    const double total = c.Seconds(), step = total / 4;
    for (int i = 0; i < 4; ++i) {
        const double t = i * step;
        Whoosh(c, rng, t, 0.15, 0.25, false);
        // The blow and its smack both land 0.15 s in, when the whoosh of the swing is over.
        Kick(c, t + 0.15, 0.9, 70);
        NoiseParams smack{0.5, Envelope{0.001, 0.05, 25}, NoiseParams::Low, 2500, 0, 0.7};
        NoiseBurst(c, rng, t + 0.15, std::min(0.2, total - t - 0.15), smack);
    }
}

void Knock(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    // Three knocks, then four, timed for a clip of 2.2 s and stretched to the real length: in a
    // clip of 4.4 s the last knock falls at 3.6 s.
    const double pattern[] = {0, 0.2, 0.4, 1.2, 1.4, 1.6, 1.8};
    for (double p : pattern) {
        const double t = p * total / 2.2;
        Strike(c, t, rng.Range(170, 200), {1, 2.2, 3.5}, 0.6, 30, 0.25);
        NoiseParams n{0.3, Envelope{0.0005, 0.02, 60}, NoiseParams::Band, 500, 0, 1};
        NoiseBurst(c, rng, t, 0.06, n);
    }
}

void Typing(Canvas& c, Rng& rng)
{
    Every(c, rng, 0, 0.06, 0.18, 0.1, [&](double t) {
        // One key in ten is the space bar, which sounds deeper and longer than the others.
        const bool space = rng.Uniform() < 0.1;
        NoiseParams n{space ? 0.4 : 0.3, Envelope{0.0005, 0.005, 0}, NoiseParams::Band, space ? 1500 : rng.Range(2500, 4500), 0,
                    1.5};
        NoiseBurst(c, rng, t, space ? 0.03 : 0.015, n);
        Strike(c, t + 0.005, space ? 300 : rng.Range(900, 1300), {1}, 0.15, 80, 0.04);
    });
}

void Glass(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    Shot(c, rng, 0, 0.7, 0.8);
    NoiseParams crash{0.5, Envelope{0.001, 0.3, 3}, NoiseParams::High, 3000, 0, 0.7};
    NoiseBurst(c, rng, 0, total * 0.6, crash);
    for (int i = 0; i < 60; ++i) {
        // The exponent above 1 crowds the shards towards the start: a draw of 0.5 becomes about
        // 0.31, so in a 2 s clip half of them have fallen by about 0.51 s.
        const double t = 0.02 + total * 0.8 * std::pow(rng.Uniform(), 1.7);
        Strike(c, t, rng.Range(2000, 7000), {1, 2.32, 3.71}, 0.12, rng.Range(15, 40), std::min(0.3, total - t));
    }
}

void Coins(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    for (int i = 0; i < 70; ++i) {
        // Here the exponent is below 1 and the coins thicken slightly towards the end of the pour:
        // a draw of 0.5 becomes about 0.57.
        const double t = total * 0.85 * std::pow(rng.Uniform(), 0.8);
        Strike(c, t, rng.Range(3000, 6000), {1, 2.6, 4.2}, 0.15, rng.Range(10, 25), std::min(0.4, total - t));
    }
    // The last coin spins down on the table.
    for (double t = total * 0.85, gap = 0.08; t < total - 0.05; t += gap, gap *= 0.85)
        Strike(c, t, 4500, {1, 2.6}, 0.1, 30, 0.05);
}

void Blowout(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    Shot(c, rng, 0, 1.0, 2);
    NoiseParams hiss{0.3, Envelope{0.01, 0.2, 1.5}, NoiseParams::High, 3000, 0, 0.7};
    NoiseBurst(c, rng, 0.05, total * 0.6, hiss);
    // The gap between flaps grows by 6 % each time, so the flat tyre is heard slowing down.
    for (double t = 0.5, gap = 0.08; t < total - 0.1; t += gap, gap *= 1.06) Kick(c, t, 0.3, 90);
}

// ---------------------------------------------------------------- engines

// An engine whose firing frequency follows rpm(t); cylinders sets the pulses
// per revolution.
template <typename Rpm>
void EngineVoice(Canvas& c, Rng& rng, double start, double dur, double cylinders, double amp, Rpm&& rpm, double bright)
{
    double phase = 0;
    OnePoleLowPass lp(800 * bright);
    const Envelope env{0.1, 0.3, 0};
    c.Render(start, dur, [&](double t) {
        // In a four-stroke engine each cylinder fires once in two revolutions, hence the division
        // by 2: 900 rpm with 4 cylinders gives 30 pulses a second. rpm(t) gets the time since this
        // voice's own start, not since the start of the clip.
        const double f = rpm(t) / 60.0 * cylinders / 2;
        phase += f / kRate;
        // The saw at half the rate makes every other pulse differ, which gives the engine its
        // uneven lope. It needs the phase to run on: wrapped to 0..1, half of it would jump at
        // each wrap.
        const float pulse = Osc(Wave::Pulse, phase) + 0.5f * Osc(Wave::Saw, phase * 0.5);
        // The noise is louder while the pulse is high, by 0.95 against about 0.39, so it puffs
        // along with the firing.
        const float grit = rng.Noise() * (0.5f + 0.5f * Osc(Wave::Pulse, phase));
        // The sound brightens as the engine revs up: at bright 1 and 30 pulses a second the
        // cut-off is 420 Hz. SetFreq leaves the filter's state alone, so it can be called for each
        // sample.
        lp.SetFreq(std::min(6000.0, 300 * bright + f * 4));
        return static_cast<float>(amp) * env.At(t, dur) * lp.Process(pulse + 0.6f * grit);
    });
}

void Engine(Canvas& c, Rng& rng, double idle)
{
    const double total = c.Seconds();
    EngineVoice(c, rng, 0, total, 4, 0.6, [&](double t) {
        const double k = t / total;
        // Idle for a fifth of the clip, up until 45 %, held until 55 %, down again until 80 %, and
        // idle to the end. At the top the engine turns 4.5 times as fast as at idle: 3600 rpm for
        // 800.
        const double rev = k < 0.2 ? 0 : k < 0.45 ? (k - 0.2) / 0.25 : k < 0.55 ? 1 : k < 0.8 ? 1 - (k - 0.55) / 0.25 : 0;
        return idle * (1 + 3.5 * rev);
    }, 1.0);
}

void CarStart(Canvas& c, Rng& rng, double idle)
{
    const double total = c.Seconds(), crank = 1.6;
    // The starter turns the engine slowly, with 400 / 60 * 2 / 2 or about 6.7 pulses a second,
    // under the whine of its motor.
    EngineVoice(c, rng, 0, crank, 2, 0.4, [](double) { return 400.0; }, 2.0);
    Tone(c, 0, crank, ToneParams{180, 0, Wave::Saw, 0.15, Envelope{0.05, 0.05, 0}, 8, 1.5, 900});
    EngineVoice(c, rng, crank - 0.05, total - crank + 0.05, 4, 0.6, [&](double t) {
        // The engine catches, races to 4 times idle in 0.6 s and settles back. Both branches give
        // 4 at 0.6 s, so the revs do not jump there.
        return idle * (t < 0.6 ? 1 + 3 * t / 0.6 : 1 + 3 * std::exp(-(t - 0.6) * 2.5));
    }, 1.0);
}

void Drift(Canvas& c, Rng& rng, double idle)
{
    const double total = c.Seconds();
    // The revs swing between 2.5 and 5.5 times idle every 3 s. The squeal of the tyres lies over
    // it from 20 % to 95 % of the clip.
    EngineVoice(c, rng, 0, total, 6, 0.4, [&](double t) { return idle * (4 + 1.5 * Sine(t / 3)); }, 1.5);
    NoiseParams squeal{0.5, Envelope{0.3, 0.5, 0}, NoiseParams::Band, 2200, 2600, 9};
    NoiseBurst(c, rng, total * 0.2, total * 0.75, squeal);
    Tone(c, total * 0.2, total * 0.75, ToneParams{1900, 1700, Wave::Sine, 0.15, Envelope{0.3, 0.5, 0}, 13, 0.5, 0});
}

void Motorbike(Canvas& c, Rng& rng, double idle)
{
    const double total = c.Seconds();
    EngineVoice(c, rng, 0, total, 2, 0.7, [&](double t) {
        const double gear = std::fmod(t, 2.0) / 2.0;
        // After a second of idling the revs climb from 2 towards 6 times idle in each 2 s gear,
        // and each gear change adds another 20 %. At 3 s that is 4 * 1.2 = 4.8 times idle.
        return t < 1.0 ? idle : idle * (2 + 4 * gear) * (1 + 0.2 * std::floor(t / 2));
    }, 1.3);
}

void RaceCar(Canvas& c, Rng& rng, double rpm)
{
    const double total = c.Seconds(), mid = total * 0.5;
    double phase = 0;
    OnePoleLowPass lp(5000);
    c.Render(0, total, [&](double t) {
        // Doppler: the pitch drops as the car passes, loudest right beside us.
        const double x = (t - mid) * 70, dist = std::sqrt(x * x + 100);
        // 343 m/s is the speed of sound. Far off the factor is about 1.26 on the approach and 0.83
        // on the way out, and exactly 1 when the car is level with the listener.
        const double doppler = 1.0 / (1.0 + (x / dist) * 70 / 343);
        const double f = rpm / 60 * 5 * doppler;
        phase += f / kRate;
        const float s = lp.Process(Osc(Wave::Saw, phase) + 0.3f * rng.Noise());
        // Loudness falls with distance: 1 at the closest point and about 0.14 a second before or
        // after it, at roughly 71 m.
        const double gain = 10 / dist;
        const Envelope env{0.3, 0.3, 0};
        return static_cast<float>(gain) * env.At(t, total) * s;
    });
}

void Helicopter(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    Every(c, rng, 0, 1.0 / 5.5, 1.0 / 5.5, 0.3, [&](double t) {
        // Read at the time of the slap, this fades the whole flight in over 1 s and out over 2 s;
        // each slap has its own short envelope besides.
        const double g = Envelope{1.0, 2.0, 0}.At(t, total);
        NoiseParams slap{0.7 * g, Envelope{0.004, 0.06, 15}, NoiseParams::Low, 350, 0, 0.9};
        NoiseBurst(c, rng, t, 0.15, slap);
    });
    Tone(c, 0, total, ToneParams{1150, 0, Wave::Saw, 0.04, Bed(1.0), 0.5, 0.1, 2500});
    NoiseParams rumble{0.15, Bed(1.0), NoiseParams::Low, 120, 0, 0.7};
    NoiseBurst(c, rng, 0, total, rumble);
}

void HornChord(Canvas& c, double start, double dur, std::initializer_list<double> freqs, double amp, double lowPass)
{
    // The level applies to each tone, so a chord of three at 0.2 can peak near 0.6.
    for (double f : freqs) {
        ToneParams t{f, 0, Wave::Saw, amp, Envelope{0.05, 0.1, 0}, 4, 0.05, lowPass};
        Tone(c, start, dur, t);
    }
}

void TrainHorn(Canvas& c, double scale)
{
    const double total = c.Seconds();
    const double first = total * 0.35;
    // An E flat minor chord at scale 1; the scale moves all three notes together. The second blast
    // is the longer one and runs to the end after a pause of 0.2 s.
    HornChord(c, 0, first, {311 * scale, 370 * scale, 466 * scale}, 0.2, 1500);
    HornChord(c, first + 0.2, total - first - 0.2, {311 * scale, 370 * scale, 466 * scale}, 0.2, 1500);
}

void Train(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    double t = 0, gap = 0.35;
    int i = 0;
    while (t < total - 0.3) {
        // The train gets under way: the chugs start at 0.3 of their strength and reach all of it
        // after 2.1 s.
        const double g = std::min(1.0, t / 3 + 0.3);
        NoiseParams chug{0.5 * g, Envelope{0.01, 0.08, 8}, NoiseParams::Band, 700, 0, 0.8};
        NoiseBurst(c, rng, t, std::min(0.25, total - t), chug);
        // The wheels clack over a rail joint once in four chugs. The second clack comes with the
        // next chug and 60 ms late, so the pair has a lilt.
        if (i % 4 == 1) Strike(c, t, 700, {1, 2.1}, 0.2 * g, 40, 0.06);
        if (i % 4 == 2) Strike(c, t + 0.06, 650, {1, 2.1}, 0.2 * g, 40, 0.06);
        t += gap;
        // The gap shrinks by 3 % a chug from 0.35 s until it is held at 0.12 s, after 36 chugs.
        // Without that floor the chugs would run together.
        gap = std::max(0.12, gap * 0.97);
        ++i;
    }
    HornChord(c, 0.1, 1.5, {311, 370, 466}, 0.12, 1500);
    HornChord(c, total - 2.6, 2.5, {311, 370, 466}, 0.12, 1500);
}

void TruckHorn(Canvas& c)
{
    const double total = c.Seconds(), blast = total * 0.3;
    HornChord(c, 0, blast, {147, 175, 220}, 0.25, 900);
    HornChord(c, blast + 0.15, total - blast - 0.15, {147, 175, 220}, 0.25, 900);
}

void CarHorn(Canvas& c)
{
    const double total = c.Seconds(), beep = total * 0.25;
    for (int i = 0; i < 2; ++i) {
        // The first beep is a quarter of the clip and the second lasts to its end: in a 2 s clip
        // they start at 0 and 0.62 s.
        const double start = i * (beep + 0.12), len = i ? total - start : beep;
        for (double f : {400.0, 500.0}) {
            ToneParams t{f, 0, Wave::Square, 0.3, Envelope{0.01, 0.03, 0}, 0, 0, 2200};
            Tone(c, start, len, t);
        }
    }
}

void Rocket(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    // Beeps at 0, 0.6 and 1.2 s count down to the ignition, which takes the fourth place at 1.8 s.
    for (int i = 0; i < 3; ++i) Tone(c, i * 0.6, 0.15, ToneParams{1000, 0, Wave::Sine, 0.3, Envelope{0.005, 0.02, 0}, 0, 0, 0});
    const double ignite = 1.8;
    NoiseParams roar{0.7, Envelope{1.5, total * 0.4, 0}, NoiseParams::Low, 200, 1500, 0.7};
    NoiseBurst(c, rng, ignite, total - ignite, roar);
    // The crackle joins half a second after ignition, with 20 to 100 tiny bursts a second over the
    // roar.
    Every(c, rng, ignite + 0.5, 0.01, 0.05, 1.0, [&](double t) {
        NoiseParams crackle{rng.Range(0.1, 0.3), Envelope{0.001, 0.005, 0}, NoiseParams::High, 2000, 0, 0.7};
        NoiseBurst(c, rng, t, 0.01, crackle);
    });
}

// ---------------------------------------------------------------- water and weather

void Rain(Canvas& c, Rng& rng, double heaviness)
{
    const double total = c.Seconds();
    NoiseParams hiss{0.25 * heaviness, Bed(0.5), NoiseParams::Low, 5000, 0, 0.7};
    NoiseBurst(c, rng, 0, total, hiss);
    // Heaviness makes the hiss louder and the drops denser: the longest gap between drops is 0.06
    // s at 0.5 and 0.015 s at 2. It must be above zero because it divides.
    Every(c, rng, 0, 0.003, 0.03 / heaviness, 0.3, [&](double t) {
        ToneParams drop{rng.Range(1500, 4000), 0, Wave::Sine, rng.Range(0.05, 0.2), Envelope{0.001, 0.005, 60}, 0, 0, 0};
        // Set afterwards because it depends on the pitch just drawn; a drop slides up by 30 %.
        drop.f1 = drop.f0 * 1.3;
        Tone(c, t, 0.03, drop);
    });
}

void Waves(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    Biquad lp = Biquad::LowPass(500);
    int counter = 0;
    const Envelope edge = Bed(0.8);
    c.Render(0, total, [&](double t) {
        // One wave lasts 6.5 s and starts at its quietest, 0.35. Squaring makes the lulls longer
        // than the crests.
        const double swell = 0.35 + 0.65 * std::pow(0.5 + 0.5 * Sine(t / 6.5 - 0.25), 2);
        // New coefficients cost a sine and a cosine, so they are worked out once in 64 samples,
        // about every 1.3 ms, too often to be heard as steps. Keeping the filter's state avoids a
        // click at each change.
        if ((++counter & 63) == 0) lp = lp.WithCoefficientsOf(Biquad::LowPass(300 + 2500 * swell));
        return static_cast<float>(0.6 * swell) * edge.At(t, total) * lp.Process(rng.Noise());
    });
}

void Shower(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    NoiseParams spray{0.5, Bed(0.4), NoiseParams::Band, 3500, 0, 0.6};
    NoiseBurst(c, rng, 0, total, spray);
    NoiseParams drain{0.15, Bed(0.4), NoiseParams::Low, 400, 0, 0.7};
    NoiseBurst(c, rng, 0, total, drain);
    Every(c, rng, 0, 0.01, 0.04, 0.2, [&](double t) {
        Tone(c, t, 0.02, ToneParams{rng.Range(800, 2000), 0, Wave::Sine, 0.08, Envelope{0.001, 0.005, 80}, 0, 0, 0});
    });
}

void Bubble(Canvas& c, double t, double f, double amp)
{
    // The quick rise in pitch is what makes a short tone sound like a bubble.
    Tone(c, t, 0.06, ToneParams{f, f * 1.8, Wave::Sine, amp, Envelope{0.002, 0.01, 40}, 0, 0, 0});
}

void Flush(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    Strike(c, 0, 600, {1, 2.4}, 0.4, 30, 0.1);
    NoiseParams rush{0.6, Envelope{0.2, total * 0.5, 0}, NoiseParams::Low, 3000, 300, 0.8};
    NoiseBurst(c, rng, 0.1, total - 0.1, rush);
    Every(c, rng, total * 0.3, 0.02, 0.08, 0.2, [&](double t) {
        // The gurgle sinks as the water runs out: the pitches are scaled by 1.2 at 30 % of the
        // clip, where it starts, and by nearly 0.5 at the end.
        Bubble(c, t, rng.Range(200, 500) * (1.5 - t / total), 0.15);
    });
}

void Pour(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    NoiseParams stream{0.2, Bed(0.2), NoiseParams::Band, 1200, 2500, 1};
    NoiseBurst(c, rng, 0, total, stream);
    Every(c, rng, 0, 0.01, 0.05, 0.1, [&](double t) {
        // The glass fills and its resonance climbs.
        Bubble(c, t, rng.Range(0.9, 1.1) * (400 + 1200 * t / total), 0.2);
    });
}

void Thunder(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    Rain(c, rng, 0.5);
    for (double strike : {0.2, total * 0.5}) {
        NoiseParams crack{0.8, Envelope{0.002, 0.1, 6}, NoiseParams::High, 1500, 0, 0.7};
        NoiseBurst(c, rng, strike, 0.6, crack);
        const double len = std::min(3.5, total - strike);
        Biquad lp = Biquad::LowPass(180);
        // Noise below 3 Hz wanders slowly at random and serves as the roll of the thunder.
        OnePoleLowPass wobble(3);
        const Envelope env{0.05, len * 0.6, 0};
        c.Render(strike, len, [&](double t) {
            // So little of the noise gets through such a low filter that it is multiplied by 4.
            // The absolute value and the 0.5 keep the rumble from dying out between two rolls.
            const float g = 0.5f + 4.0f * std::abs(wobble.Process(rng.Noise()));
            return 1.2f * g * env.At(t, len) * lp.Process(rng.Noise());
        });
    }
}

void Drums(Canvas& c, Rng& rng, double bpm)
{
    // An eighth note: 0.25 s at 120 bpm. The pattern repeats every eight of them.
    const double total = c.Seconds(), step = 60.0 / bpm / 2;
    int i = 0;
    for (double t = 0; t < total - 0.5; t += step, ++i) {
        const int s = i % 8;
        // The low drum groups the bar as 3 + 3 + 2, and the higher drum and the snare answer in
        // between.
        if (s == 0 || s == 3 || s == 6) Kick(c, t, 0.8, 55);
        if (s == 2 || s == 7) Kick(c, t, 0.5, 110);
        if (s == 4) Snare(c, rng, t, 0.5);
    }
    Kick(c, total - 0.5, 0.9, 50);
}

void Brushing(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    int i = 0;
    for (double t = 0; t < total - 0.2; t += 0.22, ++i) {
        // Strokes alternate in direction: the even ones sweep up from 3500 to 4200, the odd ones
        // down from 4500 to 3800.
        NoiseParams scrub{0.5, Envelope{0.03, 0.06, 0}, NoiseParams::Band, i % 2 ? 4500.0 : 3500.0, i % 2 ? 3800.0 : 4200.0,
                        1.2};
        NoiseBurst(c, rng, t, 0.2, scrub);
    }
}

void Scratch(Canvas& c, Rng& rng)
{
    const double total = c.Seconds();
    double pos = 0;
    Biquad bp = Biquad::BandPass(1000, 1.2);
    int counter = 0;
    const Envelope env{0.01, 0.1, 0};
    c.Render(0, total, [&](double t) {
        // The record is pushed back and forth; what it plays moves with it.
        const double speed = 3 * Sine(t * (2.0 + std::floor(t / 1.0)));
        // Speed turns negative when the record is pulled back, so pos runs backwards too; Osc
        // takes the fraction by floor and copes with that. The hand moves faster with each second,
        // and the change falls on whole seconds, where the sine is zero, so it does not jerk.
        pos += speed / kRate;
        // The tone follows the hand: the faster the record moves, the higher the band. This is
        // done once in 32 samples and with the filter's state kept.
        if ((++counter & 31) == 0) bp = bp.WithCoefficientsOf(Biquad::BandPass(300 + 900 * std::abs(speed), 1.2));
        const float src = Osc(Wave::Saw, pos * 220) + 0.5f * rng.Noise();
        // The level follows the speed up to 1, so the sound dies away at each turning point.
        return 0.7f * static_cast<float>(std::min(1.0, std::abs(speed))) * env.At(t, total) * bp.Process(src);
    });
    for (double t = 0; t < total - 0.4; t += 0.5) Kick(c, t, 0.5, 55);
}

void Light(Canvas& c, Rng& rng, bool on)
{
    const double total = c.Seconds();
    NoiseParams click{0.7, Envelope{0.0005, 0.005, 0}, NoiseParams::High, 2000, 0, 0.7};
    NoiseBurst(c, rng, 0, 0.015, click);
    Strike(c, 0, 2500, {1, 1.7}, 0.3, 80, 0.05);
    // The tone climbs for on and falls for off. The second half of the clip answers with a bright
    // chime or with a low fading hum.
    ToneParams sweep{on ? 200.0 : 1200.0, on ? 1200.0 : 80.0, Wave::Triangle, 0.4, Envelope{0.02, 0.1, 0}, 0, 0, 0};
    Tone(c, 0.05, total * 0.5, sweep);
    if (on) Strike(c, total * 0.5, 1760, {1, 2.76, 5.4}, 0.4, 3, total * 0.5);
    else Tone(c, total * 0.5, total * 0.5, ToneParams{60, 0, Wave::Sine, 0.5, Envelope{0.005, total * 0.3, 6}, 0, 0, 0});
}

} // namespace

// The one way in from outside. The meaning of p depends on the effect: mostly a pitch in Hz, but
// revolutions per minute for engines, beats per minute for the drums, shots per second for the
// machine gun, and a plain factor for rain, cheer and train horn. The switch has no default, so
// compilers can warn when a new Effect lacks a case.
void RenderEffect(Effect e, Canvas& c, Rng& rng, double p, int v)
{
    switch (e) {
    case Effect::Fanfare: return Fanfare(c, rng, p, v);
    case Effect::Epic: return Epic(c, rng, p);
    case Effect::Music: {
        // The variant picks a character: 0 bright pop, 1 minor drama, 2 folk
        // pentatonic, 3 gentle bells, 4 comic staccato, 5 cute xylophone.
        Style s;
        // Variants wrap round after six, and fields that a case does not set keep the defaults of
        // Style.
        switch (v % 6) {
        case 0: s.bpm = 128; s.lead = Wave::Square; s.leadLowPass = 2500; break;
        case 1: s.bpm = 96; s.minor = true; s.lead = Wave::Saw; s.leadDecay = 1; s.leadLowPass = 1600; break;
        case 2: s.bpm = 140; s.pentatonic = true; s.lead = Wave::Triangle; break;
        case 3: s.bpm = 84; s.lead = Wave::Sine; s.leadDecay = 2; s.drums = false; break;
        case 4: s.bpm = 150; s.minor = true; s.lead = Wave::Pulse; s.leadDecay = 12; s.leadLowPass = 1400; s.density = 0.6; break;
        default: s.bpm = 116; s.pentatonic = true; s.lead = Wave::Sine; s.leadDecay = 7; s.density = 0.9; break;
        }
        return MusicPiece(c, rng, p, s);
    }
    case Effect::Chiptune: return Chiptune(c, p, v);
    case Effect::Beat: return Beat(c, rng, p, v);
    case Effect::News: return NewsTheme(c, rng, p);
    case Effect::Crickets: return Crickets(c, rng, p);
    case Effect::SadTrombone: return SadTrombone(c, p);
    case Effect::SlideWhistle: return SlideWhistle(c, rng, p, v);
    case Effect::Cartoon: return Cartoon(c, rng, v);
    case Effect::Chime: return Chime(c, p);
    case Effect::Shimmer: return Shimmer(c, rng, p);
    case Effect::Hypnosis: return Hypnosis(c, rng, p);
    case Effect::Tension: return Tension(c, rng, p);
    case Effect::Riser: return Riser(c, rng, p);
    case Effect::Applause: return Applause(c, rng, p, 0.3);
    case Effect::Cheer: return Cheer(c, rng, p);
    // Here the variant is the number of people and must be at least 1.
    case Effect::CrowdLaugh: return CrowdLaugh(c, rng, v);
    case Effect::CrowdOoh: return CrowdVoices(c, rng, 10, p, p * 2, O, U, 0.15);
    case Effect::Laugh: return Laugh(c, rng, p, v ? 1.25 : 1.0, 0.12, A);
    case Effect::EvilLaugh: return Laugh(c, rng, p, 0.85, 0.16, A);
    case Effect::Giggle: return Laugh(c, rng, p, 1.3, 0.08, v ? I : E);
    // The three crying effects share one function and differ in formant scale: larger values sound
    // like a smaller head.
    case Effect::Cry: return Cry(c, rng, p, 1.0 + 0.1 * v);
    case Effect::BabyCry: return Cry(c, rng, p, 1.5);
    case Effect::Scream: return Cry(c, rng, p, 1.3);
    case Effect::Sneeze: return Sneeze(c, rng, p, v ? 1.4 : 1.0);
    case Effect::Cough: return Cough(c, rng, p);
    case Effect::Burp: return Burp(c, rng, p);
    case Effect::Snore: return Snore(c, rng, p);
    case Effect::Shiver: return Shiver(c, rng, p);
    // Variant 1 is a higher voice, variant 2 three kisses in a row.
    case Effect::Kiss: return Kiss(c, rng, p, v == 1 ? 1.3 : 1.0, v == 2 ? 3 : 1);
    case Effect::Grunt: return Grunt(c, rng, p);
    case Effect::UhOh: return UhOh(c, rng, p);
    case Effect::Sultry: return Sultry(c, rng, p);
    case Effect::VocalFry: return VocalFry(c, rng, p);
    case Effect::Fart: return Fart(c, rng, p);
    case Effect::Bark: return Bark(c, rng, p, v != 0);
    case Effect::Pant: return Pant(c, rng);
    case Effect::Howl: return Howl(c, rng, p);
    case Effect::Hen: return Hen(c, rng, p);
    case Effect::Rooster: {
        // Variant 1 is the rooster's march: the crow, then a brisk tune.
        const double crow = v ? std::min(2.2, c.Seconds()) : c.Seconds();
        Rooster(c, rng, p, crow);
        // The tune needs more than 1.5 s after the crow. Without a march crow is the whole length,
        // so this is false.
        if (crow + 1.5 < c.Seconds()) {
            // MusicPiece starts at 0 and works out its ending from the canvas it gets, so the
            // march is made on a canvas as long as the time left and then mixed in after the crow.
            Canvas march(c.Seconds() - crow);
            Style s;
            s.bpm = 132;
            s.lead = Wave::Square;
            s.leadDecay = 8;
            s.leadLowPass = 2200;
            MusicPiece(march, rng, 262, s);
            // Copies sample by sample with a counter of its own, which relies on Render going
            // through the samples in order. Rounding may make Render ask for one sample more than
            // the march has, and the size check answers that with silence.
            c.Render(crow, march.Seconds(), [&, i = std::size_t{0}](double) mutable {
                return i < march.Size() ? march.Samples()[i++] : 0.0f;
            });
        }
        return;
    }
    case Effect::Birds: return Birds(c, rng);
    case Effect::Moo: return Moo(c, rng, p);
    case Effect::PigSqueal: return PigSqueal(c, rng, p);
    case Effect::Oink: return Oink(c, rng, p);
    case Effect::Siren: return Siren(c, rng, p, v);
    case Effect::AirRaid: return AirRaid(c, p);
    case Effect::CarAlarm: return CarAlarm(c, p);
    case Effect::PhoneRing: return PhoneRing(c, p);
    case Effect::Gunfight: return Gunfight(c, rng);
    case Effect::MachineGun: return MachineGun(c, rng, p, v ? 1.3 : 0.8);
    case Effect::Pistol: return Pistol(c, rng, 3);
    case Effect::Shotgun: return Shotgun(c, rng);
    case Effect::War: return War(c, rng);
    case Effect::Whip: return Whip(c, rng);
    case Effect::Punch: return Punch(c, rng);
    case Effect::Knock: return Knock(c, rng);
    case Effect::Typing: return Typing(c, rng);
    case Effect::Glass: return Glass(c, rng);
    case Effect::Coins: return Coins(c, rng);
    case Effect::Blowout: return Blowout(c, rng);
    case Effect::Engine: return Engine(c, rng, p);
    case Effect::CarStart: return CarStart(c, rng, p);
    case Effect::Drift: return Drift(c, rng, p);
    case Effect::Motorbike: return Motorbike(c, rng, p);
    case Effect::RaceCar: return RaceCar(c, rng, p);
    case Effect::Helicopter: return Helicopter(c, rng);
    case Effect::Train: return Train(c, rng);
    case Effect::TrainHorn: return TrainHorn(c, p);
    case Effect::TruckHorn: return TruckHorn(c);
    case Effect::CarHorn: return CarHorn(c);
    case Effect::Rocket: return Rocket(c, rng);
    case Effect::Rain: return Rain(c, rng, p);
    case Effect::Waves: return Waves(c, rng);
    case Effect::Shower: return Shower(c, rng);
    case Effect::Flush: return Flush(c, rng);
    case Effect::Pour: return Pour(c, rng);
    case Effect::Thunder: return Thunder(c, rng);
    case Effect::Drums: return Drums(c, rng, p);
    case Effect::Brushing: return Brushing(c, rng);
    case Effect::Scratch: return Scratch(c, rng);
    case Effect::LightOn: return Light(c, rng, true);
    case Effect::LightOff: return Light(c, rng, false);
    }
}

} // namespace pd7::synth
