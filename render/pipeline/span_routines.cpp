// The named span routine of every configuration.
#include "render/pipeline/span_routines.h"

// Expanding the configuration list gives one named member per key, each forwarding to the
// draw_span template with that key fixed at compile time.
#define VESK_SPAN_MEMBER(name, key)                                                                  \
  void SpanEdge::draw_span_##name(const SpanEdge* right, int32_t clip_x0, int32_t clip_x1) const { \
    draw_span<key>(right, clip_x0, clip_x1);                                                        \
  }
VESK_SHADER_CONFIGS(VESK_SPAN_MEMBER)
#undef VESK_SPAN_MEMBER
