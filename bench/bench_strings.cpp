// String concatenation, append and number text: the runtime's String beside
// std::string and snprintf doing the same work in the same run.
//
// String grows only by the exact rule (room for 1 to 4 more characters), so a
// String appended to one character at a time reallocates every fourth
// character where std::string doubles; number text is printed with ten
// significant digits and then trimmed in place.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "runtime/core/number_text.h"
#include "runtime/core/string_append.h"
#include "runtime/core/string_concat.h"

namespace {

// The play screen's caption: text, number, text, number.
void concat_caption_string(benchmark::State& state) {
  const String prefix("Puzzle "), middle(" of ");
  int32_t n = 0;
  for (auto _ : state) {
    // The mask keeps the number within 0 to 1023, so its text is one to four digits long. With n
    // at 5 the caption reads "Puzzle 5 of 996".
    String caption = prefix + (n++ & 1023) + middle + 996;
    benchmark::DoNotOptimize(caption.data);
  }
}

void concat_caption_std_string(benchmark::State& state) {
  const std::string prefix("Puzzle "), middle(" of ");
  int32_t n = 0;
  for (auto _ : state) {
    // Each number goes through std::to_string because std::string has no operator+ for integers,
    // so its temporary string is part of the time.
    std::string caption = prefix + std::to_string(n++ & 1023) + middle + std::to_string(996);
    benchmark::DoNotOptimize(caption.data());
  }
}

void concat_caption_snprintf(benchmark::State& state) {
  // The longest caption, "Puzzle 1023 of 996", takes 18 characters and the terminator, so nothing
  // is cut off.
  char caption[64];
  int32_t n = 0;
  for (auto _ : state) {
    std::snprintf(caption, sizeof caption, "%s%d%s%d", "Puzzle ", n++ & 1023, " of ", 996);
    benchmark::DoNotOptimize(caption);
  }
}

// A line typed one character at a time.
void append_chars_string(benchmark::State& state) {
  for (auto _ : state) {
    // Declared inside the loop, so each iteration pays for the whole growth from empty and for the
    // release; outside it the text would carry over from one iteration to the next.
    String line;
    for (int64_t i = 0; i < state.range(0); ++i) line += "x";
    benchmark::DoNotOptimize(line.data);
  }
  // An item is one appended character, which makes the rates at 16 and 1024 comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void append_chars_std_string(benchmark::State& state) {
  for (auto _ : state) {
    std::string line;
    for (int64_t i = 0; i < state.range(0); ++i) line += "x";
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void append_words_string(benchmark::State& state) {
  // Seven characters, built once outside the timing; 1024 appends make a text of 7168 characters.
  const String word("slider ");
  for (auto _ : state) {
    String text;
    for (int64_t i = 0; i < state.range(0); ++i) text += word;
    benchmark::DoNotOptimize(text.data);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void append_words_std_string(benchmark::State& state) {
  const std::string word("slider ");
  for (auto _ : state) {
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i) text += word;
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The `& 7` in the loops below needs exactly eight entries here.
const float sample_floats[] = {0.5f, 1.0f, 3.14159f, 123.456f, 0.1f, 1e20f, -2.5f, 16777216.0f};

void float_text_string(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    const String text(sample_floats[i++ & 7]);
    benchmark::DoNotOptimize(text.data);
  }
}

void float_text_snprintf(benchmark::State& state) {
  char text[32];
  size_t i = 0;
  for (auto _ : state) {
    // %g drops trailing zeros itself: 0.5f gives "0.5", while 0.1f, which is not exactly a tenth,
    // gives "0.1000000015".
    std::snprintf(text, sizeof text, "%.10g", static_cast<double>(sample_floats[i++ & 7]));
    benchmark::DoNotOptimize(text);
  }
}

void float_text_std_string(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    // std::to_string prints six decimals, as %f does, so 0.5f becomes "0.500000": a different text
    // from the ten significant digits of the other two.
    const std::string text = std::to_string(sample_floats[i++ & 7]);
    benchmark::DoNotOptimize(text.data());
  }
}

void int_text_string(benchmark::State& state) {
  // Starting below zero puts the minus sign in the first 5000 conversions.
  int32_t n = -5000;
  for (auto _ : state) {
    const String text(n++);
    benchmark::DoNotOptimize(text.data);
  }
}

void int_text_snprintf(benchmark::State& state) {
  // Room for the longest int32_t, "-2147483648", which is 11 characters and the terminator.
  char text[16];
  int32_t n = -5000;
  for (auto _ : state) {
    std::snprintf(text, sizeof text, "%d", n++);
    benchmark::DoNotOptimize(text);
  }
}

void int_text_std_string(benchmark::State& state) {
  int32_t n = -5000;
  for (auto _ : state) {
    const std::string text = std::to_string(n++);
    benchmark::DoNotOptimize(text.data());
  }
}

void text_to_float_string(benchmark::State& state) {
  // Four entries to match `& 3`: a plain fraction, leading spaces with an exponent, and a text
  // that holds no number. They are built before the loop, so only to_float is timed.
  const String texts[] = {String("0.5"), String("123.456"), String("  -2.5e3"), String("word")};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(texts[i++ & 3].to_float());
}

void text_to_float_std_string(benchmark::State& state) {
  // "1" stands where the String list has "word", because std::stof throws std::invalid_argument
  // when it finds no number.
  const std::string texts[] = {"0.5", "123.456", "  -2.5e3", "1"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(std::stof(texts[i++ & 3]));
}

BENCHMARK(concat_caption_string);
BENCHMARK(concat_caption_std_string);
BENCHMARK(concat_caption_snprintf);
// Each Arg is a separate run, read in the loop as state.range(0).
BENCHMARK(append_chars_string)->Arg(16)->Arg(1024);
BENCHMARK(append_chars_std_string)->Arg(16)->Arg(1024);
BENCHMARK(append_words_string)->Arg(16)->Arg(1024);
BENCHMARK(append_words_std_string)->Arg(16)->Arg(1024);
BENCHMARK(float_text_string);
BENCHMARK(float_text_snprintf);
BENCHMARK(float_text_std_string);
BENCHMARK(int_text_string);
BENCHMARK(int_text_snprintf);
BENCHMARK(int_text_std_string);
BENCHMARK(text_to_float_string);
BENCHMARK(text_to_float_std_string);

}  // namespace
