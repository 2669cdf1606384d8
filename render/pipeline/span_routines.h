// Span routines: one row of a triangle on the subdivided, perspective-correct
// path, drawn by its left edge.
//
// The row runs from the left edge's column to the right edge's, cut to
// clip_x0 .. clip_x1 - 1, in blocks of 16 pixels counted from the first
// drawn column. At both ends of a block the carried values v * q are divided
// by the carried q = 1/w (one fixed_reciprocal each); inside the block the
// corrected values step linearly, by (end - start) / 16 truncated toward
// zero. The last, shorter block of n pixels steps by (end - start) * 1/n.
// Depth is screen-linear and never corrected. Sums and plain products wrap
// at 32 bits; 16.16 products are 64-bit, shifted and truncated.
#pragma once

#include <cstdint>

#include "render/pipeline/fixed_math.h"
#include "render/pipeline/pixel_stage.h"
#include "render/pipeline/wrapping_math.h"
#include "render/raster/triangle_edges.h"

namespace span_detail {

// A signed value divided by 16, truncated toward zero.
inline int32_t div16(int32_t v) { return (v < 0 ? wrap_add(v, 15) : v) >> 4; }

}  // namespace span_detail

template <unsigned K>
void SpanEdge::draw_span(const SpanEdge* right, int32_t clip_x0, int32_t clip_x1) const {
  using span_detail::div16;
  constexpr ShaderConfig cfg{K};
  constexpr int NV = cfg.varyings();
  PixelTarget target;
  if (!target.bind(cfg)) return;
  const int32_t* ddx = gradients->ddx;

  int32_t col = x > clip_x0 ? x : clip_x0;
  const int32_t end = right->x < clip_x1 ? right->x : clip_x1;
  if (col >= end) return;

  // Carried values at the current block start: q, z, v_k * q.
  int32_t q = 0, z = 0, vq[NV > 0 ? NV : 1] = {};
  if constexpr (NV > 0) q = values[0];
  if constexpr (cfg.depth()) z = values[1];
  for (int k = 0; k < NV; ++k) vq[k] = values[2 + k];
  if (x < clip_x0) {
    const int32_t d = wrap_sub(clip_x0, x);
    if constexpr (NV > 0) q = wrap_add(q, wrap_mul(ddx[0], d));
    if constexpr (cfg.depth()) z = wrap_add(z, wrap_mul(ddx[1], d));
    for (int k = 0; k < NV; ++k) vq[k] = wrap_add(vq[k], wrap_mul(ddx[2 + k], d));
  }

  ptrdiff_t i = target.index(col, y);
  int32_t a[NV > 0 ? NV : 1] = {}, step[NV > 0 ? NV : 1] = {};
  int32_t zc = z, zstep = 0;
  auto draw = [&](int32_t n) {
    for (int32_t j = 0; j < n; ++j, ++i) {
      shade_pixel<K>(target, i, zc, a);
      if constexpr (cfg.depth()) zc = wrap_add(zc, zstep);
      for (int k = 0; k < NV; ++k) a[k] = wrap_add(a[k], step[k]);
    }
  };
  // The corrected values at the block start and their steps over n pixels;
  // `per_pixel` turns the change over the block into one pixel's step.
  auto correct = [&](int32_t n, auto per_pixel) {
    if constexpr (NV > 0) {
      const int32_t r0 = fixed_reciprocal(q);
      const int32_t r1 = fixed_reciprocal(wrap_add(q, wrap_mul(n, ddx[0])));
      for (int k = 0; k < NV; ++k) {
        a[k] = fixed_mul(r0, vq[k]);
        const int32_t a1 = fixed_mul(r1, wrap_add(vq[k], wrap_mul(n, ddx[2 + k])));
        step[k] = per_pixel(wrap_sub(a1, a[k]));
      }
    }
    zc = z;
  };

  while (int64_t{end} - col >= 16) {
    correct(16, div16);
    if constexpr (cfg.depth()) zstep = div16(wrap_mul(16, ddx[1]));
    draw(16);
    if constexpr (NV > 0) q = wrap_add(q, wrap_mul(16, ddx[0]));
    if constexpr (cfg.depth()) z = wrap_add(z, wrap_mul(16, ddx[1]));
    for (int k = 0; k < NV; ++k) vq[k] = wrap_add(vq[k], wrap_mul(16, ddx[2 + k]));
    col += 16;
  }
  const int32_t n = end - col;
  if (n <= 0) return;
  const int32_t rn = fixed_reciprocal(n << 16);
  correct(n, [rn](int32_t change) { return fixed_mul(change, rn); });
  if constexpr (cfg.depth()) zstep = fixed_mul(wrap_mul(ddx[1], n), rn);
  draw(n);
}
