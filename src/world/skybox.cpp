/*
 * Loads six face textures and a fixed cube, and draws the cube around the camera. InitSkybox fills
 * g_skyBuffer and g_skyTextures, DrawSkybox uses them, and UninitSkybox releases them. If a
 * required face fails, InitSkybox returns false but keeps the buffer and the faces loaded so far
 * until the next InitSkybox or UninitSkybox. The order of SkyFace ties together the vertices, the
 * suffixes and the textures.
 */
#include "world/skybox.h"

#include <cstring>
#include <string>

#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "services/texture_cache.h"
#include "services/zip_load.h"

namespace {

struct SkyVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// DrawSkybox passes this size as the stride, and kSkyFormat describes the same layout: 12 bytes of
// position, 4 of colour and 8 of texture coordinates.
static_assert(sizeof(SkyVertex) == 24, "sky vertices are 24 bytes");

constexpr uint32_t kSkyFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Each face a strip of two triangles, clockwise as seen from inside.
const SkyVertex kSkyVertices[24] = {
    // up
    {-2, 2, -2, kWhite, 0, 0}, {2, 2, -2, kWhite, 1, 0}, {-2, 2, 2, kWhite, 0, 1}, {2, 2, 2, kWhite, 1, 1},
    // front
    {-2, 2, -2, kWhite, 1, 0}, {-2, -2, -2, kWhite, 1, 1}, {2, 2, -2, kWhite, 0, 0}, {2, -2, -2, kWhite, 0, 1},
    // back
    {-2, 2, 2, kWhite, 0, 0}, {2, 2, 2, kWhite, 1, 0}, {-2, -2, 2, kWhite, 0, 1}, {2, -2, 2, kWhite, 1, 1},
    // left
    {-2, 2, -2, kWhite, 0, 0}, {-2, 2, 2, kWhite, 1, 0}, {-2, -2, -2, kWhite, 0, 1}, {-2, -2, 2, kWhite, 1, 1},
    // right
    {2, 2, 2, kWhite, 0, 0}, {2, 2, -2, kWhite, 1, 0}, {2, -2, 2, kWhite, 0, 1}, {2, -2, -2, kWhite, 1, 1},
    // down
    {-2, -2, -2, kWhite, 0, 0}, {-2, -2, 2, kWhite, 0, 1}, {2, -2, -2, kWhite, 1, 0}, {2, -2, 2, kWhite, 1, 1},
};

// In the order of SkyFace and of the vertices above. The bottom has to stay last, because the
// loops that load and draw leave at it when it is absent.
const char* const kFaceSuffix[kSkyFaceCount] = {"up", "ft", "bk", "lf", "rt", "dn"};

gfx::VertexBuffer* g_skyBuffer = nullptr;
// Each non-null entry holds one reference, given up in ReleaseTextures.
gfx::Texture* g_skyTextures[kSkyFaceCount] = {};
SkyboxProgressFn g_skyProgress = nullptr;

void Progress(float fraction) {
  if (g_skyProgress) g_skyProgress(fraction);
}

void ReleaseTextures() {
  for (gfx::Texture*& t : g_skyTextures) {
    if (t) t->Release();
    t = nullptr;
  }
}

// Ignores the case of ASCII letters. A shorter string ends the loop at its terminator, which
// matches no letter, so nothing past it is read.
bool StartsWithComps(const char* s) {
  const char* p = "comps";
  for (; *p; ++s, ++p) {
    char c = (*s >= 'A' && *s <= 'Z') ? char(*s - 'A' + 'a') : *s;
    if (c != *p) return false;
  }
  return true;
}

}  // namespace

void SetSkyboxProgressHook(SkyboxProgressFn fn) { g_skyProgress = fn; }

bool InitSkybox(gfx::Device* device, const char* basePath, const char* extension, int textureSize, int slot) {
  const int size = textureSize ? textureSize : g_textureSize;
  if (!device) device = g_pd3dDevice;
  if (g_skyBuffer) g_skyBuffer->Release();
  g_skyBuffer = nullptr;
  // Faces of an earlier sky go first, so that a face that fails now is absent, not stale.
  ReleaseTextures();
  if (!device || gfx::Failed(device->CreateVertexBuffer(sizeof kSkyVertices, &g_skyBuffer))) return false;
  void* locked = nullptr;
  if (gfx::Failed(g_skyBuffer->Lock(&locked))) {
    g_skyBuffer->Release();
    g_skyBuffer = nullptr;
    return false;
  }
  std::memcpy(locked, kSkyVertices, sizeof kSkyVertices);
  g_skyBuffer->Unlock();

  std::string base = basePath ? basePath : "";
  // Drops the five letters of the prefix: "Comps/hill/sky" becomes "maps/hill/sky".
  if (StartsWithComps(base.c_str())) base = "maps" + base.substr(5);
  const std::string ext = extension ? extension : "";
  for (int face = 0; face < kSkyFaceCount; ++face) {
    const std::string path = base + "_" + kFaceSuffix[face] + "." + ext;
    if (face == kSkyDown && !ZipLoad::FileExists(slot, path.c_str(), 0)) break;
    if (!ZipLoad::LoadTexture(slot, path.c_str(), 0, device, &g_skyTextures[face], size, size)) {
      if (face == kSkyDown) break;  // the ground hides a missing bottom
      return false;
    }
    // The required faces report 1/6 to 5/6; the final 1.0 comes whether or not there is a bottom.
    if (face < kSkyDown) Progress(float(face + 1) / 6.0f);
  }
  Progress(1.0f);
  return true;
}

void UninitSkybox() {
  if (g_skyBuffer) g_skyBuffer->Release();
  g_skyBuffer = nullptr;
  ReleaseTextures();
}

// Leaves the culling mode alone. The mirrored cube has its winding reversed, so the caller's mode
// has to suit it.
void DrawSkybox(gfx::Device* device, const float camera[3], bool mirror) {
  if (!device || !g_skyBuffer) return;
  // Without clamping, filtering at a face's border would blend in the opposite border and show the
  // cube's edges as seams.
  device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressClamp);
  device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressClamp);
  // With depth neither tested nor written, anything drawn later covers the sky, however small the
  // cube is.
  device->SetRenderState(gfx::kRsZEnable, 0);
  device->SetRenderState(gfx::kRsZWriteEnable, 0);
  gfx::Matrix world = gfx::MatrixTranslation(camera[0], camera[1], camera[2]);
  // Reflects first and moves to the camera second, so the mirror plane passes through the cube's
  // centre and not through the world's origin.
  if (mirror) world = gfx::Multiply(gfx::MatrixReflectY(), world);
  device->SetTransform(gfx::kTransformWorld, world);
  device->SetStreamSource(g_skyBuffer, sizeof(SkyVertex));
  device->SetVertexFormat(kSkyFormat);
  for (int face = 0; face < kSkyFaceCount; ++face) {
    if (face == kSkyDown && !g_skyTextures[face]) break;
    device->SetTexture(0, g_skyTextures[face]);
    // Four vertices a face: face 2 starts at vertex 8.
    device->DrawPrimitive(gfx::Primitive::TriangleStrip, 4 * face, 2);
  }
  // Returns to fixed values, not to those before the call, so a caller that needs others has to
  // set them again. The last face's texture stays bound.
  device->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
  device->SetRenderState(gfx::kRsZEnable, 1);
  device->SetRenderState(gfx::kRsZWriteEnable, 1);
  device->SetTextureStageState(0, gfx::kTssAddressU, gfx::kAddressWrap);
  device->SetTextureStageState(0, gfx::kTssAddressV, gfx::kAddressWrap);
}

// Adds no reference: the pointer holds until the next InitSkybox or UninitSkybox.
gfx::Texture* GetSkyboxTexture(int face) { return face >= 0 && face < kSkyFaceCount ? g_skyTextures[face] : nullptr; }
