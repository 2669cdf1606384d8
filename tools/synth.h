// A small synthesiser for the game's own sounds and music. Everything is
// computed, nothing sampled: a few voices (bell, pluck, pad, bass, brass,
// hi-hat, kick, ping) written note by note into a stereo loop. Notes that run
// past the loop's end are wrapped round to its start, so the loop joins itself
// without a click. Samples are floats of about -1..1 at `sample_rate`.
#pragma once
#include <vector>

namespace content {

constexpr int sample_rate = 22050;

enum class Voice { bell, pluck, pad, bass, brass, hat, kick, ping };

struct StereoLoop {
  std::vector<float> left, right;
  explicit StereoLoop(int frames) : left(frames, 0.f), right(frames, 0.f) {}
  int frames() const { return static_cast<int>(left.size()); }
};

double note_frequency(int midi_note);

// Adds one note starting `start` seconds into the loop, lasting `length`
// seconds (the voice's release follows); pan -1 left .. 1 right.
void add_note(StereoLoop& loop, Voice voice, double start, double length, int midi_note, double gain,
              double pan);

// Scales the loop so that its loudest sample is `peak`.
void normalise(StereoLoop& loop, double peak);

// The short ping a slider makes when it stops, mono.
std::vector<float> make_ping();

}  // namespace content
