// The matrix and vector helpers the 3-D code calls, in the device's row-vector,
// left-handed convention (v' = v x M; "A then B" is Multiply(A, B)).
#pragma once
#include "platform/gfx_device.h"

namespace gfx {

struct Vec3 {
  float x, y, z;
};

Vec3 Cross(const Vec3& a, const Vec3& b);
float Dot(const Vec3& a, const Vec3& b);
// A zero vector stays zero.
Vec3 Normalize(const Vec3& v);

Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
// RotationY(t) takes (0, 0, 1) to (sin t, 0, cos t).
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
// Roll about z, then pitch about x, then yaw about y.
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
// The mirror in the plane y = 0.
Matrix MatrixReflectY();
// The plane (a, b, c, d) through three points, normal (b - a) x (c - a) made unit; a zero
// normal for points on one line.
void PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c, float plane[4]);
// The mirror in a plane (a, b, c, d) with a unit normal.
Matrix MatrixReflect(const float plane[4]);
Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
// Depth 0 at the near plane and 1 at the far plane.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
// False (and out unchanged) for a singular matrix.
bool MatrixInverse(const Matrix& m, Matrix* out);
// The point (w = 1) through the matrix, divided by w.
Vec3 TransformCoord(const Vec3& v, const Matrix& m);

}  // namespace gfx
