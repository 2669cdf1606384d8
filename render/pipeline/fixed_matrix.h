// FixedMatrix: a 4 x 4 matrix of 16.16 elements, row-major (element (i, j) is
// m[4i + j]). Vertices are column vectors, so the translation stands in the
// fourth column (elements 3, 7, 11). Products sum their four terms at full
// width before the one shift by 16 and keep the low 32 bits.
//
// The projection builders follow OpenGL's matrices. Their intermediates are
// computed wide enough that no step overflows; the results are truncated to
// 32 bits once at the end. A zero denominator gives an element of 0.
#pragma once

#include <cstdint>

struct FixedMatrix {
  int32_t m[16];
};

void fixed_matrix_identity(FixedMatrix& out);
// A x B.
FixedMatrix fixed_matrix_multiply(const FixedMatrix& a, const FixedMatrix& b);

// All arguments 16.16.
void build_ortho_matrix(FixedMatrix& out, int32_t left, int32_t right, int32_t bottom, int32_t top, int32_t near,
                        int32_t far);
void build_frustum_matrix(FixedMatrix& out, int32_t left, int32_t right, int32_t bottom, int32_t top, int32_t near,
                          int32_t far);
// fov_y in 16.16 degrees. Equal near and far, an aspect of 0 or a field of
// view whose sine is 0 give the identity.
void build_perspective_matrix(FixedMatrix& out, int32_t fov_y, int32_t aspect, int32_t near, int32_t far);
