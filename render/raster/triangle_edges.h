// The per-triangle records of the two triangle fills.
//
// Both fills walk a triangle's edges row by row with the same exact
// integer walk: on row y an edge stands at column x, the first pixel centre
// at or right of it (the ceiling of its exact crossing), and moves x_step
// columns per row plus one more whenever error, growing by numerator, reaches
// denominator (16 * the edge's 28.4 height). Each edge carries slot values
// (16.16) at pixel (x, y) and their per-row steps; the gradients d/dx and d/dy
// of the slots belong to the triangle.
//
// Slots: the affine fill holds z in slot 0 and varying k in slot 1 + k; the
// subdivided fill holds q = 1/w in slot 0, z in slot 1 and varying k times q
// in slot 2 + k. A configuration uses only its own slots (a mask of them).
#pragma once

#include <cstdint>
#include <utility>

#include "render/pipeline/shader_config.h"

template <int N>
struct SlotGradients {
  static constexpr int SLOTS = N;
  int32_t ddx[N];  // per pixel to the right
  int32_t ddy[N];  // per row downward
};

template <class Gradients>
struct TriangleEdge {
  static constexpr int SLOTS = Gradients::SLOTS;
  int32_t x;
  int32_t x_step;
  int32_t numerator;
  int32_t denominator;
  int32_t error;
  int32_t y;
  int32_t rows;
  int32_t values[SLOTS];
  int32_t steps[SLOTS];  // ddx * x_step + ddy
  const Gradients* gradients;
};

using AffineGradients = SlotGradients<9>;
using AffineEdge = TriangleEdge<AffineGradients>;
using SpanGradients = SlotGradients<10>;

// An edge of the subdivided fill; as the left edge of a row it draws the row
// (span_routines.h).
struct SpanEdge : TriangleEdge<SpanGradients> {
  template <unsigned K>
  void draw_span(const SpanEdge* right, int32_t clip_x0, int32_t clip_x1) const;

#define VESK_SPAN_MEMBER(name, key) void draw_span_##name(const SpanEdge* right, int32_t clip_x0, int32_t clip_x1) const;
  VESK_SHADER_CONFIGS(VESK_SPAN_MEMBER)
#undef VESK_SPAN_MEMBER
};

// The slots each fill uses for configuration K.
template <unsigned K>
constexpr uint32_t affine_slots() {
  constexpr ShaderConfig cfg{K};
  return (cfg.depth() ? 1u : 0u) | (((1u << cfg.varyings()) - 1u) << 1);
}
template <unsigned K>
constexpr uint32_t span_slots() {
  constexpr ShaderConfig cfg{K};
  return (cfg.varyings() > 0 ? 1u : 0u) | (cfg.depth() ? 2u : 0u) | (((1u << cfg.varyings()) - 1u) << 2);
}

// Calls f(std::integral_constant<int, s>) for every slot s in MASK, unrolled.
template <uint32_t MASK, int N, class F>
inline void for_slots(F&& f) {
  [&]<int... S>(std::integer_sequence<int, S...>) {
    ((((MASK >> S) & 1u) != 0 ? f(std::integral_constant<int, S>{}) : void()), ...);
  }(std::make_integer_sequence<int, N>{});
}
