// Vec3: three floats and the few operations the engine's geometry needs.
// Sums and products are formed in one fixed order, single precision, so
// every machine computes the same values (the project turns fused
// multiply-adds off).
#pragma once

#include <cmath>

namespace vec3 {

struct Vec3 {
  float x, y, z;
};

inline Vec3 load(const float* p) { return {p[0], p[1], p[2]}; }
inline void store(float* out, Vec3 v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(float s, Vec3 v) { return {s * v.x, s * v.y, s * v.z}; }
inline float dot(Vec3 a, Vec3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec3 v) { return std::sqrt(dot(v, v)); }

// Divides by the length only when the squared length is above 1e-7.
inline Vec3 normalised(Vec3 v) {
  const float squared = dot(v, v);
  if (static_cast<double>(squared) > 1e-7) {
    const float root = std::sqrt(squared);
    if (root != 0.0f) return {v.x / root, v.y / root, v.z / root};
  }
  return v;
}

}  // namespace vec3
