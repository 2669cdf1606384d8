#include "runtime/core/isaac_random.h"

IsaacContext isaac_context = {};

namespace {

constexpr uint32_t golden_ratio = 0x9e3779b9u;

void mix(uint32_t (&w)[8]) {
  w[0] ^= w[1] << 11; w[3] += w[0]; w[1] += w[2];
  w[1] ^= w[2] >> 2;  w[4] += w[1]; w[2] += w[3];
  w[2] ^= w[3] << 8;  w[5] += w[2]; w[3] += w[4];
  w[3] ^= w[4] >> 16; w[6] += w[3]; w[4] += w[5];
  w[4] ^= w[5] << 10; w[7] += w[4]; w[5] += w[6];
  w[5] ^= w[6] >> 4;  w[0] += w[5]; w[6] += w[7];
  w[6] ^= w[7] << 8;  w[1] += w[6]; w[7] += w[0];
  w[7] ^= w[0] >> 9;  w[2] += w[7]; w[0] += w[1];
}

// One pass over the 32 groups of eight: add `seed` to the first word and the
// group's words of `source` (when given) to all eight, mix, store the words
// into the group's words of `mem`.
void seed_pass(uint32_t (&w)[8], uint32_t seed, const uint32_t* source) {
  IsaacContext& c = isaac_context;
  for (int g = 0; g < 32; ++g) {
    w[0] += seed;
    if (source != nullptr) {
      for (int n = 0; n < 8; ++n) w[n] += source[8 * g + n];
    }
    mix(w);
    for (int n = 0; n < 8; ++n) c.mem[8 * g + n] = w[n];
  }
}

// One step of the batch; `a` is shifted left by Shift, or right by -Shift.
// `other` is the word half a batch away from i, (i + 128) % 256.
template <int Shift>
inline void batch_step(IsaacContext& c, uint32_t i, uint32_t other, uint32_t& a, uint32_t& b) {
  const uint32_t x = c.mem[i];
  if constexpr (Shift > 0) {
    a ^= a << Shift;
  } else {
    a ^= a >> -Shift;
  }
  a += c.mem[other];
  const uint32_t y = c.mem[(x >> 2) % 256] + a + b;
  c.mem[i] = y;
  b = c.mem[(y >> 10) % 256] + x;
  c.randrsl[i] = b;
}

// Every draw runs one, so its steps go four at a time (the shifts of i mod 4)
// with randa and randb in locals; the other words of the first half lie 128
// up, those of the second half 128 down.
void run_batch() {
  IsaacContext& c = isaac_context;
  c.randc += 1;
  uint32_t a = c.randa;
  uint32_t b = c.randb + c.randc;
  for (uint32_t i = 0; i < 128; i += 4) {
    batch_step<13>(c, i, i + 128, a, b);
    batch_step<-6>(c, i + 1, i + 129, a, b);
    batch_step<2>(c, i + 2, i + 130, a, b);
    batch_step<-16>(c, i + 3, i + 131, a, b);
  }
  for (uint32_t i = 128; i < 256; i += 4) {
    batch_step<13>(c, i, i - 128, a, b);
    batch_step<-6>(c, i + 1, i - 127, a, b);
    batch_step<2>(c, i + 2, i - 126, a, b);
    batch_step<-16>(c, i + 3, i - 125, a, b);
  }
  c.randa = a;
  c.randb = b;
}

}  // namespace

void isaac_seed(uint32_t seed) {
  IsaacContext& c = isaac_context;
  c.randa = c.randb = c.randc = 0;
  uint32_t w[8] = {golden_ratio, golden_ratio, golden_ratio, golden_ratio,
                   golden_ratio, golden_ratio, golden_ratio, golden_ratio};
  seed_pass(w, seed, nullptr);
  for (int n = 0; n < 4; ++n) mix(w);
  seed_pass(w, 0, c.randrsl);
  seed_pass(w, 0, c.mem);
  run_batch();
  c.randcnt = 256;
}

uint32_t isaac_next() {
  run_batch();
  return isaac_context.randrsl[0];
}

void seed_random(uint32_t seed) { isaac_seed(seed); }

int32_t random_int(int32_t n) {
  if (n <= 0) return 0;
  // In uint32: n + 1 is 2^31 for INT32_MAX, and the result stays within n.
  return static_cast<int32_t>(isaac_next() % (static_cast<uint32_t>(n) + 1u));
}
