#pragma once
// Small building blocks of the clip synthesiser: a seeded random source, a
// table sine, filters and a float canvas that sounds are mixed onto.
// Everything is deterministic: the same build makes the same clips.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pd7::synth {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

// splitmix64: tiny, fast and identical on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    float Noise() { return static_cast<float>(Uniform() * 2.0 - 1.0); }
    int Int(int lo, int hi) { return lo + static_cast<int>(Uniform() * (hi - lo + 1)); }

private:
    std::uint64_t m_state;
};

// Sine by table with linear interpolation; phase in cycles [0, 1).
class SineTable {
public:
    static float At(double phase)
    {
        static const std::array<float, kSize + 1> table = [] {
            std::array<float, kSize + 1> t{};
            for (int i = 0; i <= kSize; ++i) t[i] = static_cast<float>(std::sin(kTwoPi * i / kSize));
            return t;
        }();
        double x = (phase - std::floor(phase)) * kSize;
        int i = static_cast<int>(x);
        float f = static_cast<float>(x - i);
        return table[i] + (table[i + 1] - table[i]) * f;
    }

private:
    static constexpr int kSize = 4096;
};

inline float Sine(double phase) { return SineTable::At(phase); }

// Naive oscillator shapes; the clips are effects, not hi-fi, and the
// resonators and low-passes behind them take the edge off.
enum class Wave { Sine, Square, Saw, Triangle, Pulse };

inline float Osc(Wave w, double phase)
{
    double p = phase - std::floor(phase);
    switch (w) {
    case Wave::Sine: return Sine(p);
    case Wave::Square: return p < 0.5 ? 0.8f : -0.8f;
    case Wave::Saw: return static_cast<float>(2.0 * p - 1.0);
    case Wave::Triangle: return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    case Wave::Pulse: return p < 0.2 ? 0.9f : -0.225f;
    }
    return 0;
}

// RBJ biquad.
class Biquad {
public:
    static Biquad BandPass(double freq, double q) { return Make(freq, q, 0); }
    static Biquad LowPass(double freq, double q = 0.707) { return Make(freq, q, 1); }
    static Biquad HighPass(double freq, double q = 0.707) { return Make(freq, q, 2); }

    float Process(float x)
    {
        double y = m_b0 * x + m_z1;
        m_z1 = m_b1 * x - m_a1 * y + m_z2;
        m_z2 = m_b2 * x - m_a2 * y;
        return static_cast<float>(y);
    }

    // `next`'s coefficients with this filter's state, for sweeps.
    Biquad WithCoefficientsOf(const Biquad& next) const
    {
        Biquad f = next;
        f.m_z1 = m_z1;
        f.m_z2 = m_z2;
        return f;
    }

private:
    static Biquad Make(double freq, double q, int kind)
    {
        freq = std::clamp(freq, 10.0, kRate * 0.45);
        const double w = kTwoPi * freq / kRate, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
        double b0, b1, b2;
        if (kind == 0) { b0 = alpha; b1 = 0; b2 = -alpha; }
        else if (kind == 1) { b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = (1 - cw) / 2; }
        else { b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = (1 + cw) / 2; }
        const double a0 = 1 + alpha;
        Biquad f;
        f.m_b0 = b0 / a0; f.m_b1 = b1 / a0; f.m_b2 = b2 / a0;
        f.m_a1 = -2 * cw / a0; f.m_a2 = (1 - alpha) / a0;
        return f;
    }

    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0, m_z1 = 0, m_z2 = 0;
};

class OnePoleLowPass {
public:
    explicit OnePoleLowPass(double freq) { SetFreq(freq); }
    void SetFreq(double freq) { m_a = static_cast<float>(1.0 - std::exp(-kTwoPi * std::max(freq, 1.0) / kRate)); }
    float Process(float x) { return m_y += m_a * (x - m_y); }

private:
    float m_a = 1, m_y = 0;
};

// Attack, hold and exponential (or linear) release, evaluated per sample.
struct Envelope {
    double attack = 0.005;  // seconds
    double release = 0.05;  // seconds of fade at the end
    double decay = 0;       // exponential decay rate per second (0: flat)

    float At(double t, double dur) const
    {
        if (t < 0 || t >= dur) return 0;
        double g = t < attack ? t / attack : 1.0;
        if (decay > 0) g *= std::exp(-decay * t);
        double left = dur - t;
        if (left < release) g *= left / release;
        return static_cast<float>(g);
    }
};

// The mixing surface of one clip.
class Canvas {
public:
    explicit Canvas(double seconds) : m_s(static_cast<std::size_t>(seconds * kRate), 0.0f) {}

    std::size_t Size() const { return m_s.size(); }
    double Seconds() const { return static_cast<double>(m_s.size()) / kRate; }
    std::vector<float>& Samples() { return m_s; }

    // Adds f(t, i) for i in [start, start + dur) seconds, clipped to the canvas.
    template <typename F>
    void Render(double start, double dur, F&& f)
    {
        if (dur <= 0) return;
        long first = std::lround(start * kRate);
        long count = std::lround(dur * kRate);
        long begin = std::max(0L, first);
        long end = std::min(static_cast<long>(m_s.size()), first + count);
        for (long i = begin; i < end; ++i) {
            double t = static_cast<double>(i - first) / kRate;
            m_s[static_cast<std::size_t>(i)] += f(t);
        }
    }

private:
    std::vector<float> m_s;
};

inline double Semitone(double base, double n) { return base * std::pow(2.0, n / 12.0); }

} // namespace pd7::synth
