/*
 * Builds the transforms and planes for world-space drawing as stateless functions. Vectors are
 * rows multiplied from the left, so translation sits in the fourth row and products read left to
 * right in order of application. Angles are in radians. PlaneFromPoints yields the unit-normal
 * plane that MatrixReflect expects.
 */
#include "platform/gfx_math.h"

#include <cmath>
#include <cstring>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

namespace gfx {

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Normalize(const Vec3& v) {
  float len = std::sqrt(Dot(v, v));
  // Written as a negated test so that a NaN length also gives the zero vector, as a zero length
  // does.
  if (!(len > 0)) return Vec3{0, 0, 0};
  return Vec3{v.x / len, v.y / len, v.z / len};
}

Matrix MatrixTranslation(float x, float y, float z) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

Matrix MatrixScaling(float x, float y, float z) {
  Matrix m = Matrix::Identity();
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

// Each row is the image of an axis: at a quarter turn +y goes to +z.
Matrix MatrixRotationX(float a) {
  Matrix m = Matrix::Identity();
  float c = std::cos(a), s = std::sin(a);
  m.m[1][1] = c;
  m.m[1][2] = s;
  m.m[2][1] = -s;
  m.m[2][2] = c;
  return m;
}

Matrix MatrixRotationY(float a) {
  Matrix m = Matrix::Identity();
  float c = std::cos(a), s = std::sin(a);
  m.m[0][0] = c;
  m.m[0][2] = -s;
  m.m[2][0] = s;
  m.m[2][2] = c;
  return m;
}

Matrix MatrixRotationZ(float a) {
  Matrix m = Matrix::Identity();
  float c = std::cos(a), s = std::sin(a);
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
  return m;
}

Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
  // Roll is applied first, then pitch, then yaw, each about the fixed axes.
  return Multiply(Multiply(MatrixRotationZ(roll), MatrixRotationX(pitch)), MatrixRotationY(yaw));
}

Matrix MatrixReflectY() { return MatrixScaling(1, -1, 1); }

// The camera axes fill the columns and the fourth row moves the eye to the origin. If up is
// parallel to the view direction, or eye equals at, x and y become zero and the matrix is
// singular.
Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
  Vec3 z = Normalize(Vec3{at.x - eye.x, at.y - eye.y, at.z - eye.z});
  Vec3 x = Normalize(Cross(up, z));
  Vec3 y = Cross(z, x);
  Matrix m = Matrix::Identity();
  m.m[0][0] = x.x, m.m[1][0] = x.y, m.m[2][0] = x.z;
  m.m[0][1] = y.x, m.m[1][1] = y.y, m.m[2][1] = y.z;
  m.m[0][2] = z.x, m.m[1][2] = z.y, m.m[2][2] = z.z;
  m.m[3][0] = -Dot(x, eye);
  m.m[3][1] = -Dot(y, eye);
  m.m[3][2] = -Dot(z, eye);
  return m;
}

// Maps view depth zn..zf to 0..1 after division by w, which is the view z. With zn 1 and zf 101, z
// = 101 gives 1.01 * 101 - 1.01 = 101, over w = 101, so 1. The two planes must differ.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
  Matrix m{};
  float yScale = 1.0f / std::tan(fovY / 2);
  m.m[0][0] = yScale / aspect;
  m.m[1][1] = yScale;
  m.m[2][2] = zf / (zf - zn);
  m.m[2][3] = 1;
  m.m[3][2] = -zn * zf / (zf - zn);
  return m;
}

bool MatrixInverse(const Matrix& m, Matrix* out) {
  // The same sixteen floats read as a column-major GLM matrix: the inverse of the
  // transpose is the transpose of the inverse, so the layout carries over.
  glm::mat4 g;
  std::memcpy(&g[0][0], &m.m[0][0], sizeof m.m);
  // The limit is absolute, so a tiny uniform scale such as 1e-7 (determinant 1e-21) is refused
  // too; out is then left untouched.
  if (std::fabs(glm::determinant(g)) < 1e-20f) return false;
  glm::mat4 inv = glm::inverse(g);
  std::memcpy(&out->m[0][0], &inv[0][0], sizeof out->m);
  return true;
}

Vec3 TransformCoord(const Vec3& v, const Matrix& m) {
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = v.x * m.m[0][j] + v.y * m.m[1][j] + v.z * m.m[2][j] + m.m[3][j];
  // A zero w skips the perspective divide.
  float w = r[3] != 0 ? r[3] : 1.0f;
  return Vec3{r[0] / w, r[1] / w, r[2] / w};
}

// Swapping b and c flips the normal; collinear points give an all-zero plane.
void PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c, float plane[4]) {
  const Vec3 n = Normalize(Cross(Vec3{b.x - a.x, b.y - a.y, b.z - a.z}, Vec3{c.x - a.x, c.y - a.y, c.z - a.z}));
  plane[0] = n.x;
  plane[1] = n.y;
  plane[2] = n.z;
  plane[3] = -Dot(n, a);
}

Matrix MatrixReflect(const float p[4]) {
  // p' = p - 2 (n . p + d) n, as a row-vector matrix.
  Matrix m = Matrix::Identity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] = (i == j ? 1.0f : 0.0f) - 2 * p[i] * p[j];
  // For plane (0, 1, 0, -2) this row adds 4 to y, so y = 5 becomes -5 + 4 = -1.
  for (int j = 0; j < 3; ++j) m.m[3][j] = -2 * p[3] * p[j];
  return m;
}

}  // namespace gfx
