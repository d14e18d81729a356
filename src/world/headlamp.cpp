/*
 * Keeps one cone in a vertex buffer and draws it twice into the stencil, one side counting up and
 * the other counting down. With the caller's depth test on, a surface inside the cone hides the
 * far side and keeps a count of 1, a surface beyond it gets 1 - 1 = 0, and one in front gets
 * neither. InitHeadlamp has to succeed before RenderHeadlamp draws anything, and UninitHeadlamps
 * releases the buffer.
 */
#include "world/headlamp.h"

#include <cmath>
#include <cstdint>

#include "app/log.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"

namespace {

struct ConeVertex {
  float x, y, z;
  uint32_t colour;
};
// The buffer's stride and kConeFvf both assume three floats and a packed colour without padding.
static_assert(sizeof(ConeVertex) == 16);
constexpr uint32_t kConeFvf = gfx::kFvfXyz | gfx::kFvfDiffuse;
// Gives 24 side triangles and 22 for the base, the 46 of kHeadlampTriangles. Change both together,
// since the buffer is sized from that constant and FillCone writes without a limit.
constexpr int kSteps = 24;
constexpr float kApex = 0.5f, kReach = 20, kRadius = 8;

gfx::VertexBuffer* g_cone = nullptr;

ConeVertex BasePoint(int k) {
  // Step 25 comes round to step 1, which closes the ring of sides.
  const float a = float(k) * float(M_PI) / 12;  // 15 degrees a step
  return {kReach, kRadius * std::sin(a), kRadius * std::cos(a), 0xffffffffu};
}

// Side triangles from the apex, then a fan closing the base; all wound outward.
void FillCone(ConeVertex* v) {
  const ConeVertex apex{kApex, 0, 0, 0xffffffffu};
  for (int k = 1; k <= kSteps; ++k) {
    *v++ = apex;
    *v++ = BasePoint(k);
    *v++ = BasePoint(k + 1);
  }
  for (int k = 2; k <= kSteps - 1; ++k) {
    *v++ = BasePoint(1);
    *v++ = BasePoint(k + 1);
    *v++ = BasePoint(k);
  }
}

}  // namespace

bool InitHeadlamp(gfx::Device* device) {
  InitLog("____________________\n");
  InitLog("entering InitHeadlamp\n");
  // Releases the cone of an earlier call, so repeated initialising does not leak.
  UninitHeadlamps();
  if (!device || gfx::Failed(device->CreateVertexBuffer(kHeadlampTriangles * 3 * sizeof(ConeVertex), &g_cone))) {
    g_cone = nullptr;
    return false;
  }
  void* data = nullptr;
  if (gfx::Failed(g_cone->Lock(&data))) {
    UninitHeadlamps();
    return false;
  }
  FillCone(static_cast<ConeVertex*>(data));
  if (gfx::Failed(g_cone->Unlock())) {
    UninitHeadlamps();
    return false;
  }
  InitLog("done InitHeadlamp\n");
  InitLog("^^^^^^^^^^^^^^^^\n");
  return true;
}

void UninitHeadlamps() {
  if (g_cone) g_cone->Release();
  g_cone = nullptr;
}

// Keeps the buffer and only logs.
bool InvalidateHeadlamp() {
  InitLog("enter InvalidateHeadlamp()\n");
  return true;
}

bool HeadlampReady() { return g_cone != nullptr; }

void RenderHeadlamp(gfx::Device* device, float x, float y, float z, float yaw, float pitch, float roll) {
  if (!device || !g_cone) return;
  // 1.
  device->SetTransform(gfx::kTransformWorld,
                       gfx::Multiply(gfx::MatrixRotationYawPitchRoll(yaw, pitch, roll), gfx::MatrixTranslation(x, y, z)));
  // 2.
  device->SetVertexFormat(kConeFvf);
  device->SetStreamSource(g_cone, int(sizeof(ConeVertex)));
  // 3.
  device->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
  device->SetRenderState(gfx::kRsStencilPass, gfx::kStencilIncr);
  device->DrawPrimitive(gfx::Primitive::TriangleList, 0, kHeadlampTriangles);
  // 4.
  device->SetRenderState(gfx::kRsCullMode, gfx::kCullCw);
  // This state and the culling mode above stay set on return.
  device->SetRenderState(gfx::kRsStencilPass, gfx::kStencilDecr);
  device->DrawPrimitive(gfx::Primitive::TriangleList, 0, kHeadlampTriangles);
}
