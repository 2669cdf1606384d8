/*
 * Synthesises notes sample by sample and mixes them into a stereo loop, and builds a separate
 * short ping. voice_sample supplies the waveform and envelope for both. add_note sums each note
 * into the loop, so normalise belongs after the last note, when the true peak is known.
 */
#include "tools/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace content {

namespace {

constexpr double tau = 2 * std::numbers::pi;

// The voice's release time in seconds after the note's end.
double release_of(Voice v) {
  switch (v) {
    case Voice::pad: return 0.6;
    case Voice::bell: return 0.8;
    case Voice::pluck: return 0.3;
    case Voice::brass: return 0.12;
    case Voice::bass: return 0.08;
    default: return 0.02;
  }
}

// One sample of the voice at time t after the note's start; `held` is false
// once the note has ended.
double voice_sample(Voice v, double f, double t, double length, uint32_t& noise) {
  const double phase = tau * f * t;
  // Falls in a straight line from 1 at the note's end to 0 after the release: a bell of length 1
  // at t = 1.4 gives 1 - 0.4 / 0.8 = 0.5.
  const double end_fade = t > length ? std::max(0.0, 1 - (t - length) / release_of(v)) : 1.0;
  switch (v) {
    case Voice::bell: {
      const double a = std::min(1.0, t / 0.004);
      return a * end_fade *
             (std::sin(phase) * std::exp(-t * 2.2) + 0.35 * std::sin(4 * phase) * std::exp(-t * 7) +
              0.12 * std::sin(9.8 * phase) * std::exp(-t * 14));
    }
    case Voice::pluck: {
      const double a = std::min(1.0, t / 0.003);
      return a * end_fade *
             (std::sin(phase) * std::exp(-t * 4) + 0.45 * std::sin(2 * phase) * std::exp(-t * 7) +
              0.22 * std::sin(3 * phase) * std::exp(-t * 10));
    }
    case Voice::pad: {
      const double a = std::min(1.0, t / 0.45);
      double s = 0;
      // Three copies, two of them 0.3 percent off pitch, beat slowly against each other; the
      // division by 3 below evens out their sum.
      for (double detune : {0.997, 1.0, 1.003}) {
        const double p = tau * f * detune * t;
        s += std::sin(p) + std::sin(3 * p) / 9 + 0.2 * std::sin(2 * p);
      }
      return a * end_fade * s / 3;
    }
    case Voice::bass: {
      const double a = std::min(1.0, t / 0.006);
      return a * end_fade * (std::sin(phase) + 0.3 * std::sin(2 * phase)) * (0.55 + 0.45 * std::exp(-t * 3));
    }
    case Voice::brass: {
      const double a = std::min(1.0, t / 0.035);
      const double vib = 1 + 0.004 * std::sin(tau * 5.5 * t) * std::min(1.0, t / 0.3);
      double s = 0;
      // The fundamental is there from the start, while the higher harmonics fade in over 60 ms.
      for (int k = 1; k <= 6; ++k) s += std::sin(k * phase * vib) / k * (k == 1 ? 1 : std::min(1.0, t / 0.06));
      return a * end_fade * s * 0.6;
    }
    case Voice::hat: {
      // A linear congruential step; its upper 24 bits are scaled to -1..1. The state carries over
      // between calls, so samples must be produced in order.
      noise = noise * 1664525u + 1013904223u;
      const double n = static_cast<double>(noise >> 8) / (1 << 24) * 2 - 1;
      return n * std::exp(-t * 60) * end_fade;
    }
    case Voice::kick: {
      // This is the integral of a frequency that falls from 120 Hz towards 50 Hz, which keeps the
      // phase continuous. The note's pitch plays no part.
      const double sweep = tau * (50 * t + 70 * (1 - std::exp(-t * 30)) / 30);
      return std::sin(sweep) * std::exp(-t * 9) * std::min(1.0, t / 0.002) * end_fade;
    }
    case Voice::ping:
      return std::min(1.0, t / 0.002) *
             (std::sin(phase) * std::exp(-t * 14) + 0.3 * std::sin(2.76 * phase) * std::exp(-t * 30) +
              0.12 * std::sin(5.4 * phase) * std::exp(-t * 45));
  }
  return 0;
}

}  // namespace

// Note 69 is 440 Hz and 12 notes double it, so 81 gives 880 Hz.
double note_frequency(int midi_note) { return 440.0 * std::pow(2.0, (midi_note - 69) / 12.0); }

void add_note(StereoLoop& loop, Voice voice, double start, double length, int midi_note, double gain,
              double pan) {
  const double f = note_frequency(midi_note);
  const int first = static_cast<int>(std::lround(start * sample_rate));
  // Includes the release, so the note sounds beyond its length.
  const int count = static_cast<int>((length + release_of(voice)) * sample_rate);
  // Equal-power panning: the squares of the two gains add up to gain squared, and pan 0 gives each
  // side about 0.707. pan must lie in -1..1, or a square root turns to NaN.
  const double gl = gain * std::sqrt((1 - pan) / 2), gr = gain * std::sqrt((1 + pan) / 2);
  // Seeded from note and start, so the same call repeats exactly while hits at other times differ.
  uint32_t noise = static_cast<uint32_t>(midi_note * 7919 + first);
  const int frames = loop.frames();
  for (int i = 0; i < count; ++i) {
    const double s = voice_sample(voice, f, static_cast<double>(i) / sample_rate, length, noise);
    // A tail past the end wraps to the beginning, so the loop repeats without a cut: in 1000
    // frames, a note starting at 990 puts sample 15 at index 5. The loop must not be empty and
    // start must not be negative.
    const int at = (first + i) % frames;
    loop.left[at] += static_cast<float>(s * gl);
    loop.right[at] += static_cast<float>(s * gr);
  }
}

void normalise(StereoLoop& loop, double peak) {
  // The small floor avoids a division by zero on silence, which stays silent.
  float top = 1e-6f;
  for (int i = 0; i < loop.frames(); ++i) top = std::max({top, std::abs(loop.left[i]), std::abs(loop.right[i])});
  // One factor for both channels keeps the stereo balance: a top of 0.5 and a peak of 0.9 give
  // 1.8.
  const float k = static_cast<float>(peak / top);
  for (int i = 0; i < loop.frames(); ++i) {
    loop.left[i] *= k;
    loop.right[i] *= k;
  }
}

std::vector<float> make_ping() {
  const int frames = static_cast<int>(0.35 * sample_rate);
  std::vector<float> out(frames);
  // voice_sample wants a noise state, but the ping voice doesn't read it.
  uint32_t unused = 0;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / sample_rate;
    // A short fade at the very end keeps the last sample at zero.
    const double tail = std::min(1.0, (frames - 1 - i) / (0.01 * sample_rate));
    out[i] = static_cast<float>(tail * voice_sample(Voice::ping, note_frequency(93), t, 0.35, unused));
  }
  float top = 1e-6f;
  for (float s : out) top = std::max(top, std::abs(s));
  // Scales the loudest sample to 0.7.
  for (float& s : out) s *= 0.7f / top;
  return out;
}

}  // namespace content
