// Triangle routines: one projected triangle into the bound buffers, one
// routine per shader configuration.
//
// Set-up, shared by both fills: a triangle wholly outside the clip rectangle
// is dropped; A, twice the signed area over the submitted order in 28.4 x 28.4
// units, must be at least 16 (counter-clockwise on the screen, y downward);
// invA = 2^32 / A in 8.24; the vertices are sorted by y into top, middle and
// bottom, the middle one on the left when the sorted order is a rotation of
// the submitted one. Then the subdivided fill (perspective-correct, rows
// drawn by the span routines) runs when the rasterizer's `subdivide` switch
// is on and A reaches `subdivide_min_area`; otherwise the affine fill, which
// interpolates in screen space and fills its rows itself.
//
// Coverage: pixel (x, y) is drawn when its sample point, the 28.4 point
// (16x, 16y), lies on or right of the left edge and strictly left of the
// right edge, on rows ceil(top.y) .. ceil(bottom.y) - 1: samples on a left or
// top edge are drawn, on a right or bottom edge not, so triangles sharing an
// edge never draw a pixel twice.
//
// Arithmetic: sums and plain products wrap at 32 bits; gradients and the
// edge pre-steps use 64-bit products, shifted and truncated. With every
// vertex coordinate within +-16383 (28.4, about 1024 pixels) each 32-bit step
// is exact; beyond that a triangle may come out wrong, but never outside the
// clip rectangle.
#include <cstdint>
#include <type_traits>

#include "render/pipeline/fixed_math.h"
#include "render/pipeline/pixel_stage.h"
#include "render/pipeline/rasterizer.h"
#include "render/pipeline/span_routines.h"
#include "render/pipeline/wrapping_math.h"
#include "render/raster/triangle_edges.h"

namespace {

using swr::IRasterizer;

// Rows shorter than this take the depth test and the colour key by selects:
// on small triangles their outcomes change every few pixels.
constexpr int32_t SELECT_RUN = 32;

// The affine fill's slots: z, then the varyings.
template <unsigned K>
struct AffineFill {
  using Gradients = AffineGradients;
  using Edge = AffineEdge;
  static constexpr uint32_t SLOTS = affine_slots<K>();
  static void vertex_values(const ScreenVertex& v, int32_t* f) {
    for_slots<SLOTS, Gradients::SLOTS>([&](auto s) {
      if constexpr (s == 0) {
        f[s] = v.z;
      } else {
        f[s] = v.varyings[s - 1];
      }
    });
  }
};

// The subdivided fill's slots: q = 1/w, z, then each varying times q.
template <unsigned K>
struct SpanFill {
  using Gradients = SpanGradients;
  using Edge = SpanEdge;
  static constexpr uint32_t SLOTS = span_slots<K>();
  static void vertex_values(const ScreenVertex& v, int32_t* f) {
    const int32_t q = (SLOTS & 1u) != 0 ? fixed_reciprocal(v.w) : 0;
    for_slots<SLOTS, Gradients::SLOTS>([&](auto s) {
      if constexpr (s == 0) {
        f[s] = q;
      } else if constexpr (s == 1) {
        f[s] = v.z;
      } else {
        f[s] = fixed_mul(q, v.varyings[s - 2]);
      }
    });
  }
};

// d/dx and d/dy of each slot from its values f at the submitted vertices p:
// the plane's 64-bit cross products times -invA, bits 28 to 59.
template <uint32_t SLOTS, class Gradients>
void set_up_gradients(Gradients& g, const ScreenVertex* const p[3], const int32_t (*f)[Gradients::SLOTS],
                      int32_t inv_a) {
  const int32_t dx01 = wrap_sub(p[0]->x, p[1]->x);
  const int32_t dx20 = wrap_sub(p[2]->x, p[0]->x);
  const int32_t dy01 = wrap_sub(p[0]->y, p[1]->y);
  const int32_t dy20 = wrap_sub(p[2]->y, p[0]->y);
  const uint64_t minus_inv_a = wide_product(inv_a, -1);
  for_slots<SLOTS, Gradients::SLOTS>([&](auto s) {
    const int32_t d01 = wrap_sub(f[0][s], f[1][s]);
    const int32_t d20 = wrap_sub(f[2][s], f[0][s]);
    const uint64_t px = wide_product(d20, dy01) - wide_product(d01, dy20);
    const uint64_t py = wide_product(d01, dx20) - wide_product(d20, dx01);
    g.ddx[s] = shifted_sum(px * minus_inv_a, 28);
    g.ddy[s] = shifted_sum(py * minus_inv_a, 28);
  });
}

// Sets up the edge from its upper end a to its lower end b; fa holds a's
// slot values, carried only by edges that stand on the left. False for an
// edge the walk cannot take (coordinates far outside the usable range).
template <uint32_t SLOTS, class Edge, class Gradients>
bool set_up_edge(Edge& e, const ScreenVertex& a, const ScreenVertex& b, const int32_t* fa, const Gradients& g,
                 bool with_values) {
  e.gradients = &g;
  e.y = wrap_add(a.y, 15) >> 4;
  e.rows = wrap_sub(wrap_add(b.y, 15) >> 4, e.y);
  if (e.rows <= 0) return e.rows == 0;
  const int32_t dx = wrap_sub(b.x, a.x);
  const int32_t dy = wrap_sub(b.y, a.y);
  if (dy <= 0 || dy > INT32_MAX / 16) return false;
  e.denominator = 16 * dy;
  // The ceiling of the edge's crossing of row y: (16y - a.y) dx / dy + a.x,
  // in pixels, as the floor division of the 32-bit (16y - a.y) dx + a.x dy
  // + 16 dy - 1 by 16 dy. a.x's whole pixels are taken out first, a.x dy
  // being 16 dy (a.x >> 4) + (a.x & 15) dy: the division of the rest has a
  // quotient of a few bits, and the result is the same wherever the whole
  // sum fits 32 bits (it is the 32-bit sum's division everywhere else).
  const int32_t whole = a.x >> 4;
  int32_t rest = wrap_mul(wrap_sub(wrap_mul(16, e.y), a.y), dx);
  rest = wrap_add(rest, wrap_mul(a.x & 15, dy));
  rest = wrap_add(rest, e.denominator - 1);
  const int64_t n = int64_t{rest} + int64_t{e.denominator} * whole;
  if (n >= INT32_MIN && n <= INT32_MAX) {
    floor_div_mod(rest, e.denominator, &e.x, &e.error);
    e.x += whole;
  } else {
    floor_div_mod(static_cast<int32_t>(static_cast<uint32_t>(n)), e.denominator, &e.x, &e.error);
  }
  floor_div_mod(wrap_mul(16, dx), e.denominator, &e.x_step, &e.numerator);
  if (with_values) {
    const int32_t x_off = wrap_sub(wrap_mul(16, e.x), a.x);
    const int32_t y_off = wrap_sub(wrap_mul(16, e.y), a.y);
    for_slots<SLOTS, Edge::SLOTS>([&](auto s) {
      const int32_t along_x = shifted_sum(wide_product(g.ddx[s], x_off), 4);
      const int32_t along_y = shifted_sum(wide_product(g.ddy[s], y_off), 4);
      e.values[s] = wrap_add(wrap_add(fa[s], along_x), along_y);
      e.steps[s] = wrap_add(wrap_mul(g.ddx[s], e.x_step), g.ddy[s]);
    });
  }
  return true;
}

// One row down; the edge's values move with it when it carries them. The
// carry of the error term is taken without a branch: it falls either way
// from row to row.
template <uint32_t SLOTS, bool VALUES, class Edge>
inline void step_edge(Edge& e) {
  // error and numerator lie below the denominator, so the unsigned sum is exact.
  uint32_t error = static_cast<uint32_t>(e.error) + static_cast<uint32_t>(e.numerator);
  const uint32_t carry = error >= static_cast<uint32_t>(e.denominator) ? 1u : 0u;
  const uint32_t mask = 0u - carry;
  error -= static_cast<uint32_t>(e.denominator) & mask;
  e.x = wrap_add(wrap_add(e.x, e.x_step), static_cast<int32_t>(carry));
  if constexpr (VALUES) {
    for_slots<SLOTS, Edge::SLOTS>([&](auto s) {
      const uint32_t extra = static_cast<uint32_t>(e.gradients->ddx[s]) & mask;
      e.values[s] = wrap_add(wrap_add(e.values[s], e.steps[s]), static_cast<int32_t>(extra));
    });
  }
  e.error = static_cast<int32_t>(error);
  e.y += 1;
  e.rows -= 1;
}

// k rows down at once, exactly as k single steps.
template <uint32_t SLOTS, bool VALUES, class Edge>
void advance_edge(Edge& e, int32_t k) {
  const int64_t total = int64_t{e.error} + int64_t{e.numerator} * k;
  const int32_t carries = static_cast<int32_t>(total / e.denominator);
  e.error = static_cast<int32_t>(total - int64_t{carries} * e.denominator);
  e.x = wrap_add(e.x, wrap_add(wrap_mul(e.x_step, k), carries));
  if constexpr (VALUES) {
    for_slots<SLOTS, Edge::SLOTS>([&](auto s) {
      const int32_t moved = wrap_add(wrap_mul(e.steps[s], k), wrap_mul(e.gradients->ddx[s], carries));
      e.values[s] = wrap_add(e.values[s], moved);
    });
  }
  e.y += k;
  e.rows -= k;
}

// Walks the rows of the upper part (the upper edge's rows) and then of the
// lower part (the lower edge's), the long edge going on from one into the
// other and the left edge carrying the values, and hands each row that the
// clip rows and the line-skip test admit to `row`. Rows above the clip
// rectangle are passed in one step; the walk ends at the rows below it. The
// two edges in use are local copies, not reached through pointers.
template <uint32_t SLOTS, class Edge, class Row>
void walk_rows(const IRasterizer& r, const Edge& upper, const Edge& long_edge, const Edge& lower, bool middle_left,
               Row& row) {
  Edge left = middle_left ? upper : long_edge;
  Edge right = middle_left ? long_edge : upper;
  int32_t count = upper.rows;
  for (int part = 0; part < 2; ++part) {
    while (count > 0) {
      const int32_t y = left.y;
      if (y >= r.clip_y1) return;
      if (y < r.clip_y0) {
        const int64_t gap = int64_t{r.clip_y0} - y;
        const int32_t k = gap < count ? static_cast<int32_t>(gap) : count;
        advance_edge<SLOTS, true>(left, k);
        advance_edge<SLOTS, false>(right, k);
        count -= k;
        continue;
      }
      if ((wrap_add(y, r.line_skip_offset) & r.line_skip_mask) == 0) row(left, right);
      step_edge<SLOTS, true>(left);
      step_edge<SLOTS, false>(right);
      count -= 1;
    }
    (middle_left ? left : right) = lower;
    count = lower.rows;
  }
}

// Gradients, the three edges (upper: top to middle, long: top to bottom,
// lower: middle to bottom) and the walk.
template <class Fill, class Row>
void fill_triangle(const IRasterizer& r, const ScreenVertex* const p[3], const int order[3], bool middle_left,
                   int32_t inv_a, Row& row) {
  constexpr uint32_t SLOTS = Fill::SLOTS;
  constexpr int N = Fill::Gradients::SLOTS;
  typename Fill::Gradients g;
  int32_t f[3][N];
  for (int i = 0; i < 3; ++i) Fill::vertex_values(*p[i], f[i]);
  if constexpr (SLOTS != 0) {
    set_up_gradients<SLOTS>(g, p, f, inv_a);
  } else {
    g = {};  // nothing reads it
  }
  const int top = order[0], middle = order[1], bottom = order[2];
  typename Fill::Edge upper, long_edge, lower;
  if (set_up_edge<SLOTS>(upper, *p[top], *p[middle], f[top], g, middle_left) &&
      set_up_edge<SLOTS>(long_edge, *p[top], *p[bottom], f[top], g, !middle_left) &&
      set_up_edge<SLOTS>(lower, *p[middle], *p[bottom], f[middle], g, middle_left)) {
    walk_rows<SLOTS>(r, upper, long_edge, lower, middle_left, row);
  }
}

constexpr int32_t min3(int32_t a, int32_t b, int32_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }
constexpr int32_t max3(int32_t a, int32_t b, int32_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }

template <unsigned K>
void rasterize_triangle(const swr::RasterizerSubdivAffine& r, const ScreenVertex* p0, const ScreenVertex* p1,
                   const ScreenVertex* p2) {
  constexpr ShaderConfig cfg{K};
  PixelTarget target;
  if (!target.bind(cfg)) return;
  const int32_t x0 = p0->x, y0 = p0->y, x1 = p1->x, y1 = p1->y, x2 = p2->x, y2 = p2->y;
  if ((min3(x0, x1, x2) >> 4) >= r.clip_x1 || (min3(y0, y1, y2) >> 4) >= r.clip_y1 ||
      (max3(x0, x1, x2) >> 4) < r.clip_x0 || (max3(y0, y1, y2) >> 4) < r.clip_y0) {
    return;
  }
  const int32_t area = wrap_sub(wrap_mul(wrap_sub(y2, y0), wrap_sub(x0, x1)), wrap_mul(wrap_sub(y0, y1), wrap_sub(x2, x0)));
  if (area <= 15) return;
  const int32_t inv_a = K != 0 ? fixed_reciprocal_24(area) : 0;

  // Top, middle, bottom; ties broken as these comparisons fall.
  int order[3];
  bool middle_left;
  auto sorted = [&](int top, int middle, int bottom, bool left) {
    order[0] = top;
    order[1] = middle;
    order[2] = bottom;
    middle_left = left;
  };
  if (y0 < y1) {
    if (y0 >= y2) {
      sorted(2, 0, 1, true);
    } else if (y1 < y2) {
      sorted(0, 1, 2, true);
    } else {
      sorted(0, 2, 1, false);
    }
  } else if (y2 <= y1) {
    sorted(2, 1, 0, false);
  } else if (y0 < y2) {
    sorted(1, 0, 2, false);
  } else {
    sorted(1, 2, 0, true);
  }

  const ScreenVertex* const p[3] = {p0, p1, p2};
  if (r.subdivide != 0 && area >= r.subdivide_min_area) {
    auto row = [&r](const SpanEdge& left, const SpanEdge& right) { left.draw_span<K>(&right, r.clip_x0, r.clip_x1); };
    fill_triangle<SpanFill<K>>(r, p, order, middle_left, inv_a, row);
    return;
  }
  auto row = [&r, &target](const AffineEdge& left, const AffineEdge& right) {
    constexpr uint32_t SLOTS = affine_slots<K>();
    const int32_t* ddx = left.gradients->ddx;
    int32_t v[AffineEdge::SLOTS] = {};
    for_slots<SLOTS, AffineEdge::SLOTS>([&](auto s) { v[s] = left.values[s]; });
    int32_t x = left.x;
    if (x < r.clip_x0) {
      const int32_t d = wrap_sub(r.clip_x0, x);
      for_slots<SLOTS, AffineEdge::SLOTS>([&](auto s) { v[s] = wrap_add(v[s], wrap_mul(d, ddx[s])); });
      x = r.clip_x0;
    }
    const int32_t end = right.x < r.clip_x1 ? right.x : r.clip_x1;
    ptrdiff_t i = target.index(x, left.y);
    auto run = [&](auto tests) {
      for (; x < end; ++x, ++i) {
        shade_pixel<K, tests()>(target, i, v[0], v + 1);
        for_slots<SLOTS, AffineEdge::SLOTS>([&](auto s) { v[s] = wrap_add(v[s], ddx[s]); });
      }
    };
    if (int64_t{end} - x < SELECT_RUN) {
      run(std::integral_constant<PixelTests, PixelTests::SELECT>{});
    } else {
      run(std::integral_constant<PixelTests, PixelTests::BRANCH>{});
    }
  };
  fill_triangle<AffineFill<K>>(r, p, order, middle_left, inv_a, row);
}

}  // namespace

#define VESK_TRIANGLE_MEMBER(name, key)                                                     \
  void swr::RasterizerSubdivAffine::draw_triangle_##name(const ScreenVertex* p0, const ScreenVertex* p1, \
                                                         const ScreenVertex* p2) {           \
    rasterize_triangle<key>(*this, p0, p1, p2);                                                  \
  }
VESK_SHADER_CONFIGS(VESK_TRIANGLE_MEMBER)
#undef VESK_TRIANGLE_MEMBER
