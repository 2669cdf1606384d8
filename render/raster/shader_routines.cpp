// The rasterizer's routine table, one entry per shader configuration. Until
// the triangle, line and point routines are in place every entry is empty,
// so installed configurations drop their primitives.
#include "render/pipeline/rasterizer.h"

const swr::ShaderRoutines swr::SHADER_ROUTINES[ShaderConfig::COUNT] = {};
