// The game's three music loops, written as notes for the synthesiser: a calm
// menu tune, a light thinking tune for the puzzles and a short fanfare for a
// solved puzzle. Each is a whole number of bars, so it loops on the beat.
#include "tools/music_tracks.h"

#include <array>
#include <vector>

namespace content {

namespace {

// One melody note, with its times in beats so that a tune keeps its rhythm whatever tempo its loop
// uses.
struct Note {
  // The start is counted from the beginning of the loop, not of the bar: {4, 1, 71} starts on the
  // first beat of the second bar.
  double beat, beats;
  int pitch;
};

// The harmony of one bar. The arp tables index tones directly, so their entries must stay within
// 0..3.
struct Chord {
  int bass;
  std::array<int, 4> tones;
};

// Scales each note's start and length by beat_s, the seconds per beat; one voice, gain and pan
// serve the whole melody.
void add_melody(StereoLoop& loop, double beat_s, const std::vector<Note>& notes, Voice v, double gain, double pan) {
  for (const Note& n : notes) add_note(loop, v, n.beat * beat_s, n.beats * beat_s, n.pitch, gain, pan);
}

}  // namespace

StereoLoop make_menu_music() {
  // Seconds per beat at 88 beats a minute.
  constexpr double beat = 60.0 / 88;
  const std::array<Chord, 8> chords = {{{41, {53, 57, 60, 64}}, {40, {52, 55, 59, 62}}, {38, {50, 53, 57, 60}},
                                        {36, {48, 52, 55, 59}}, {41, {53, 57, 60, 64}}, {40, {52, 55, 59, 62}},
                                        {38, {50, 53, 57, 60}}, {43, {50, 53, 55, 59}}}};
  // Eight bars of four beats, about 21.8 seconds. The melody's last note, {30, 2, 74}, ends
  // exactly at beat 32; a change in the bar count must alter this length, the bar loop and the
  // melody together.
  StereoLoop loop(static_cast<int>(32 * beat * sample_rate));
  for (int bar = 0; bar < 8; ++bar) {
    const Chord& c = chords[bar];
    const double b0 = 4 * bar;
    for (int tone : c.tones) add_note(loop, Voice::pad, b0 * beat, 3.8 * beat, tone + 12, 0.05, 0);
    add_note(loop, Voice::bass, b0 * beat, 1.8 * beat, c.bass, 0.32, 0);
    // Seven semitones above the bass note, ending at beat 3.8 of the bar together with the pad.
    add_note(loop, Voice::bass, (b0 + 2.5) * beat, 1.3 * beat, c.bass + 7, 0.24, 0);
    static constexpr int arp[8] = {0, 1, 2, 3, 2, 1, 2, 3};
    for (int k = 0; k < 8; ++k)
      add_note(loop, Voice::pluck, (b0 + 0.5 * k) * beat, 0.45 * beat, c.tones[arp[k]] + 12, 0.07,
               k % 2 ? 0.45 : -0.45);
    // Hits fall halfway between beats. Their 0.05 is plain seconds, not scaled by the tempo, as is
    // the kick's 0.2.
    for (int k = 0; k < 4; ++k) add_note(loop, Voice::hat, (b0 + k + 0.5) * beat, 0.05, 60, 0.035, 0.3);
    add_note(loop, Voice::kick, b0 * beat, 0.2, 36, 0.25, 0);
  }
  add_melody(loop, beat,
             {{0, 1, 76}, {1, 1, 72}, {2, 2, 69}, {4, 1, 71}, {5, 1, 74}, {6, 2, 79}, {8, 1, 77},
              {9, 1, 76}, {10, 1, 74}, {11, 1, 72}, {12, 3, 76}, {15, 1, 79}, {16, 1, 81}, {17, 1, 79},
              {18, 2, 76}, {20, 1, 74}, {21, 1, 76}, {22, 2, 79}, {24, 1, 77}, {25, 1, 76}, {26, 1, 74},
              {27, 1, 69}, {28, 2, 71}, {30, 2, 74}},
             Voice::bell, 0.2, 0.1);
  normalise(loop, 0.8);
  return loop;
}

StereoLoop make_puzzle_music() {
  constexpr double beat = 60.0 / 100;
  const std::array<Chord, 4> chords = {
      {{45, {57, 60, 64, 67}}, {41, {53, 57, 60, 64}}, {36, {55, 60, 64, 67}}, {43, {55, 59, 62, 64}}}};
  StereoLoop loop(static_cast<int>(32 * beat * sample_rate));
  for (int bar = 0; bar < 8; ++bar) {
    // Four chords serve eight bars, so bar 4 starts the progression again while the melody goes
    // on.
    const Chord& c = chords[bar % 4];
    const double b0 = 4 * bar;
    for (int tone : c.tones) add_note(loop, Voice::pad, b0 * beat, 3.8 * beat, tone, 0.035, 0);
    add_note(loop, Voice::bass, b0 * beat, 1.4 * beat, c.bass, 0.3, 0);
    add_note(loop, Voice::bass, (b0 + 1.5) * beat, 0.4 * beat, c.bass + 12, 0.18, 0);
    add_note(loop, Voice::bass, (b0 + 2.5) * beat, 1.3 * beat, c.bass, 0.26, 0);
    static constexpr int arp[16] = {0, 2, 1, 3, 2, 1, 3, 2, 0, 2, 1, 3, 2, 3, 1, 2};
    // Sixteen quarter-beat steps fill the bar; the first of every four is louder, which marks the
    // beat.
    for (int k = 0; k < 16; ++k)
      add_note(loop, Voice::pluck, (b0 + 0.25 * k) * beat, 0.22 * beat, c.tones[arp[k]] + 12,
               k % 4 == 0 ? 0.07 : 0.045, k % 2 ? 0.5 : -0.5);
    for (int k = 0; k < 8; ++k) add_note(loop, Voice::hat, (b0 + 0.5 * k) * beat, 0.04, 60, k % 2 ? 0.03 : 0.018, -0.2);
    add_note(loop, Voice::kick, b0 * beat, 0.2, 36, 0.22, 0);
    add_note(loop, Voice::kick, (b0 + 2) * beat, 0.2, 36, 0.16, 0);
  }
  add_melody(loop, beat,
             {{0, 1.5, 76}, {1.5, 0.5, 74}, {2, 2, 72}, {5, 1, 69}, {6, 2, 72}, {8, 1.5, 79}, {9.5, 0.5, 76},
              {10, 2, 74}, {13, 1, 71}, {14, 2, 74}, {16, 1.5, 76}, {17.5, 0.5, 79}, {18, 2, 81},
              {20, 1, 79}, {21, 1, 76}, {22, 2, 72}, {24, 1, 74}, {25, 1, 76}, {26, 2, 79}, {28, 3, 74},
              {31, 1, 71}},
             Voice::bell, 0.16, -0.1);
  // Comes after the last note is added, so that it works on the complete mix.
  normalise(loop, 0.8);
  return loop;
}

StereoLoop make_fanfare() {
  constexpr double beat = 60.0 / 132;
  const std::array<Chord, 4> chords = {
      {{36, {48, 55, 60, 64}}, {41, {53, 57, 60, 65}}, {43, {55, 59, 62, 67}}, {36, {55, 60, 64, 72}}}};
  StereoLoop loop(static_cast<int>(16 * beat * sample_rate));
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& c = chords[bar];
    const double b0 = 4 * bar;
    // The first bar's chord waits for beat 1.5, where the melody's three short notes reach their
    // long one. Its shorter length still ends it at 1.5 + 2.3 = 3.8, like the other bars.
    for (int tone : c.tones) add_note(loop, Voice::brass, (b0 + (bar == 0 ? 1.5 : 0)) * beat, (bar == 0 ? 2.3 : 3.8) * beat, tone, 0.07, 0);
    for (int k = 0; k < 4; ++k) {
      add_note(loop, Voice::bass, (b0 + k) * beat, 0.8 * beat, c.bass, 0.25, 0);
      add_note(loop, Voice::kick, (b0 + k) * beat, 0.2, 36, k == 0 ? 0.3 : 0.16, 0);
    }
  }
  add_melody(loop, beat,
             {{0, 0.5, 67}, {0.5, 0.5, 67}, {1, 0.5, 67}, {1.5, 2.5, 72}, {4, 1, 69}, {5, 1, 72}, {6, 2, 77},
              {8, 1, 74}, {9, 1, 77}, {10, 2, 79}, {12, 3, 84}, {15, 1, 79}},
             Voice::brass, 0.2, 0);
  // Two runs up the four pitches over the last bar, alternating between the sides; the final one
  // starts at beat 15.5 and ends at 15.9, just inside the 16-beat loop.
  for (int k = 0; k < 8; ++k)
    add_note(loop, Voice::bell, (12 + 0.5 * k) * beat, 0.4 * beat, std::array{84, 88, 91, 96}[k % 4], 0.06,
             k % 2 ? 0.6 : -0.6);
  normalise(loop, 0.8);
  return loop;
}

}  // namespace content
