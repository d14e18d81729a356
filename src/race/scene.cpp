/*
 * Draws one frame of the race in a fixed order of passes, with RenderTin3D calling the helpers in
 * turn. The camera is set up first, then come sky, terrain, animals, runners and trees, then
 * shadows or lamp beams, undergrowth, weather, water, the map in hand and the race display.
 * Shadows, beams and reflections share the stencil buffer, so each pass depends on what the one
 * before left there. Helpers also hand render states on to each other, and a change to one can
 * alter the passes after it. Small caches remember where the eye was, so that the tree and plant
 * lists are rebuilt only after enough movement.
 */
#include "race/scene.h"

#include <cmath>
#include <cstdio>

#include "app/game_time.h"
#include "app/options.h"
#include "models/md2_model.h"
#include "net/net_player.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "race/ai_guys.h"
#include "race/camera.h"
#include "race/course.h"
#include "race/course_review.h"
#include "race/map_in_hand.h"
#include "race/race.h"
#include "race/race_display.h"
#include "race/race_step.h"
#include "race/review_display.h"
#include "race/runner_motion.h"
#include "race/world_loading.h"
#include "services/hash.h"
#include "services/sound.h"
#include "services/texture_cache.h"
#include "ui/text2d.h"
#include "world/animals.h"
#include "world/birds.h"
#include "world/forest.h"
#include "world/skybox.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"
#include "world/tree_grid.h"
#include "world/trees.h"
#include "world/headlamp.h"
#include "world/undergrowth.h"
#include "world/water_rings.h"
#include "world/weather.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kTerrainFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex2;

// Where the eye was when a cache was last refreshed, and its heading.
struct ViewCache {
  // The start value lies so far from the terrain that the first Moved test succeeds and forces a
  // refresh.
  float x = 1e9f, z = 1e9f, heading = 0;
  // Each axis is tested by itself, so the limit is a square around the old place, not a circle.
  // Headings are compared as plain numbers: a jump of 2 pi at the wrap counts as a turn and costs
  // one extra refresh.
  bool Moved(float ex, float ez, float h, float distance) const {
    return std::fabs(ex - x) > distance || std::fabs(ez - z) > distance || std::fabs(h - heading) > kPi / 8;
  }
  void Set(float ex, float ez, float h) { x = ex, z = ez, heading = h; }
};

ViewCache g_treeCache, g_plantCache, g_farCache;
float g_ambientTimer = 20;
SoundSegment* g_ambientSound = nullptr;
float g_scrollPhase = 0;

// The pointer is cleared after the delete, so a repeated call returns at the first line.
void ReleaseAmbient() {
  if (!g_ambientSound) return;
  g_ambientSound->Stop(0);
  delete g_ambientSound;
  g_ambientSound = nullptr;
}

// Counts down and, on passing zero, replaces the ambient sound with a randomly picked one for
// night or day. The next wait is set before loading, so a file that fails to load is not tried
// again in each frame.
void AmbientSounds(float dt) {
  g_ambientTimer -= dt;
  if (g_ambientTimer >= 0) return;
  g_ambientTimer = 10 + float(Rand() % 30);
  ReleaseAmbient();
  char path[64];
  if (g_night) std::snprintf(path, sizeof path, "sounds/ambient/night%u.wav", unsigned(Rand() % 2) + 1);
  else std::snprintf(path, sizeof path, "sounds/ambient/day%u.wav", unsigned(Rand() % 6) + 1);
  if (LoadSound(&g_ambientSound, path) && g_ambientSound) g_ambientSound->Play(kSoundSecondary);
}

// A quad over the whole target in one colour, without texture.
void ColourQuad(gfx::Device* dev, int w, int h, uint32_t argb) {
  // Corners are in pixels and run top left, top right, bottom left, bottom right, the order in
  // which a strip of two triangles fills the rectangle.
  const float fw = float(w), fh = float(h);
  const gfx::ScreenVertex quad[4] = {
      {0, 0, 0, 1, argb, 0, 0}, {fw, 0, 0, 1, argb, 1, 0}, {0, fh, 0, 1, argb, 0, 1}, {fw, fh, 0, 1, argb, 1, 1}};
  dev->SetTexture(0, nullptr);
  dev->DrawScreenPrimitive(gfx::Primitive::TriangleStrip, 2, quad);
}

// A knocked-down runner is shown even in first person or with the map up.
bool PlayerHidden() {
  const bool knocked = g_playerMotion.state == kFootKnockedDown;
  return ((g_options.flags & OPTION_FIRST_PERSON) || g_mapInHand) && !knocked;
}

// Runs before DrawShadows in the frame, because the shadow edges are collected while the model is
// animated. The mirrored pass calls it again with a dt of 0, so the animation does not advance
// twice.
void DrawPlayer(gfx::Device* dev, float dt, bool collectEdges) {
  MD2Model* m = g_playerModel;
  if (!m || m->frameCount <= 0) return;
  const RunnerMotion& r = g_playerMotion;
  m->x = r.x;
  m->y = r.y;
  m->z = r.z;
  m->yaw = r.spinAngle - r.heading;
  m->pitch = 0;
  m->roll = 0;
  SetModelLight(-r.heading, 10);
  m->Animate(&g_playerAnim, g_playerAnim.speed * GetRunnerAnimRate(r), dt, PlayerHidden(), collectEdges, nullptr);
  // What is drawn next in world coordinates expects the identity here, not the model's placement.
  dev->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
}

// The map with its compass over the scene (or filling the screen in map mode).
void MapInHand(gfx::Device* dev, int w, int h, float dt, float stride) {
  const MapViewState& v = g_mapView;
  // During the countdown the map is given control 0, the start, instead of the next one to find.
  const int control = g_raceState == kRaceCountdown ? 0 : g_nextControl;
  // The clock handed to the map runs one second behind the race clock and does not go below zero:
  // 0.5 gives 0, and 61 gives 60.
  const float clock = g_raceClock < 1 ? 0.0f : g_raceClock - 1;
  DrawMapInHand(dev, dt, g_viewHeading, g_viewPitch - kMapInHandPitch, stride, v.centreX, v.centreZ, v.zoom,
                v.rotation, g_course, control, false, g_quickLeg != 0, w, h, clock, g_compassSide, true);
}

// Prepares for counting volumes into the stencil without touching the picture. Only pixels that
// pass the depth test add to the count, and depth writes are off so that a volume cannot hide what
// is drawn later.
void ShadowStencilStates(gfx::Device* dev) {
  dev->SetRenderState(gfx::kRsZWriteEnable, 0);
  dev->SetRenderState(gfx::kRsStencilEnable, 1);
  dev->SetTexture(0, nullptr);
  dev->SetRenderState(gfx::kRsStencilFunc, gfx::kCmpAlways);
  dev->SetRenderState(gfx::kRsStencilFail, gfx::kStencilKeep);
  dev->SetRenderState(gfx::kRsStencilZFail, gfx::kStencilKeep);
  dev->SetRenderState(gfx::kRsStencilRef, 1);
  dev->SetRenderState(gfx::kRsStencilMask, 0xFFFFFFFFu);
  dev->SetRenderState(gfx::kRsStencilWriteMask, 0xFFFFFFFFu);
  dev->SetRenderState(gfx::kRsStencilPass, gfx::kStencilIncr);
  dev->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  // Source times zero plus target times one leaves the colour as it was, so the volumes stay
  // invisible.
  dev->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendZero);
  dev->SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
}

// Puts back culling, depth writes, stencil and blending, but not the blend factors or stencil
// operations. QuadWhereStencilSet therefore sets its own.
void RestoreAfterStencil(gfx::Device* dev) {
  dev->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
  dev->SetRenderState(gfx::kRsZWriteEnable, 1);
  dev->SetRenderState(gfx::kRsStencilEnable, 0);
  dev->SetRenderState(gfx::kRsAlphaBlendEnable, 0);
}

// A blended full-screen quad over the pixels whose stencil is at least 1.
void QuadWhereStencilSet(gfx::Device* dev, int w, int h, uint32_t argb) {
  dev->SetRenderState(gfx::kRsZEnable, 0);
  dev->SetRenderState(gfx::kRsStencilEnable, 1);
  // The reference stands on the left of the comparison: 1 <= count. A count of 0 fails, while 1, 2
  // and more pass and are painted once, so overlapping volumes do not darken twice.
  dev->SetRenderState(gfx::kRsStencilFunc, gfx::kCmpLessEqual);
  dev->SetRenderState(gfx::kRsStencilRef, 1);
  dev->SetRenderState(gfx::kRsStencilPass, gfx::kStencilKeep);
  dev->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  dev->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  dev->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  ColourQuad(dev, w, h, argb);
  dev->SetRenderState(gfx::kRsZEnable, 1);
  dev->SetRenderState(gfx::kRsStencilEnable, 0);
}

// Counts the shadow volumes into the stencil, then blends black over the marked pixels. In clear
// weather the alpha is 0x3F, or 63/255, so a channel of 200 drops to about 151; in other weather
// 0x1F takes away about half as much.
void DrawShadows(gfx::Device* dev, int w, int h, bool embedded, bool noPlayer) {
  ShadowStencilStates(dev);
  // First person hides the shadow unless the runner is knocked down. The map in hand hides the
  // model but keeps its shadow, which is why PlayerHidden is not used here.
  if (!embedded && !noPlayer && g_playerModel && g_playerModel->frameCount > 0 &&
      !((g_options.flags & OPTION_FIRST_PERSON) && g_playerMotion.state != kFootKnockedDown))
    g_playerModel->DrawShadowVolume(dev);
  if (!embedded) RenderAIGuyShadows(dev);
  if (!embedded && g_animalsOn) DrawAnimalShadowVolumes(dev);
  // (The race's own shadow buffer has no producer, so its edges are never drawn.)
  dev->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
  RestoreAfterStencil(dev);
  // Darken where a volume left the stencil above 0.
  QuadWhereStencilSet(dev, w, h, g_weather == 0 ? 0x3F000000u : 0x1F000000u);
}

// The beams of the player and the computer runners counted into the stencil, then the
// pixels inside them brightened.
void DrawHeadlamps(gfx::Device* dev, int w, int h, bool embedded, bool noPlayer) {
  ShadowStencilStates(dev);
  const RunnerMotion& m = g_playerMotion;
  // The beam starts 1.5 above the feet and follows the runner's heading and look angle.
  if (!noPlayer) RenderHeadlamp(dev, m.x, m.y + 1.5f, m.z, -m.heading, 0, m.pitch);
  if (!embedded) RenderAIGuyHeadlamps(dev, RenderHeadlamp);
  dev->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
  RestoreAfterStencil(dev);
  // Fog is off while the white quad is blended. Its alpha is 31/255, so a dark channel of 20 rises
  // to about 49.
  dev->SetRenderState(gfx::kRsFogEnable, 0);
  QuadWhereStencilSet(dev, w, h, 0x1FFFFFFFu);
  if (g_fogOn) dev->SetRenderState(gfx::kRsFogEnable, 1);
}

void DrawWaterEntry(gfx::Device* dev, TinTexture& t) {
  if (t.bufferTriangleCount <= 0 || !t.vertexBuffer.get() || !t.indexBuffer.get()) return;
  dev->SetTexture(0, GetCachedTexture(HashString(t.name.c_str()), g_worldTextureGroup));
  // The address mode stays on the device between draws, so it is set for both cases and not only
  // for clamped textures.
  const uint32_t mode = (t.flags & kTinClamp) ? gfx::kAddressClamp : gfx::kAddressWrap;
  dev->SetTextureStageState(0, gfx::kTssAddressU, mode);
  dev->SetTextureStageState(0, gfx::kTssAddressV, mode);
  dev->SetIndices(t.indexBuffer.get());
  dev->SetVertexFormat(kTerrainFvf);
  dev->SetStreamSource(t.vertexBuffer.get(), int(sizeof(TerrainVertex)));
  dev->DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, t.vertexCount, 0, t.bufferTriangleCount);
}

bool IsWater(const TinTexture& t) { return t.drawable && !t.disabled && (t.flags & kTinWater); }

// Marks the water in the stencil; picks the mirror: the first water triangle whose bounds
// hold the eye strictly, else the one whose bounds' centre lies nearest.
bool MarkWaterAndPickMirror(gfx::Device* dev, const float eye[3], gfx::Vec3 corners[3]) {
  bool found = false, inside = false;
  float best = 0;
  for (TinTexture& t : texList) {
    if (!IsWater(t)) continue;
    // Drawn even after the mirror is settled, because the stencil has to cover the water of the
    // later entries too.
    DrawWaterEntry(dev, t);
    if (inside) continue;
    for (const TinTriangle& tri : t.triangles) {
      const bool holds = eye[0] > tri.minX && eye[0] < tri.maxX && eye[2] > tri.minZ && eye[2] < tri.maxZ;
      const float cx = 0.5f * (tri.minX + tri.maxX) - eye[0], cz = 0.5f * (tri.minZ + tri.maxZ) - eye[2];
      const float d = cx * cx + cz * cz;
      // A triangle whose bounds hold the eye wins over a nearer centre found earlier. Among the
      // others only a strictly smaller distance replaces the choice, so the first of two equals
      // stays.
      if (!holds && found && d >= best) continue;
      int k = 0;
      for (int i : {tri.i0, tri.i1, tri.i2}) {
        if (i < 0 || i >= t.pointCount()) return found;
        const TinPoint& p = t.points[size_t(i)];
        corners[k++] = gfx::Vec3{p.x, p.y, p.z};
      }
      found = true;
      best = d;
      if (holds) {
        inside = true;
        break;
      }
    }
  }
  return found;
}

void DrawWaterOver(gfx::Device* dev) {
  dev->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  dev->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  dev->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  dev->SetRenderState(gfx::kRsTextureFactor, 0xFF010101u);
  dev->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
  dev->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
  dev->SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
  dev->SetRenderState(gfx::kRsZWriteEnable, 0);
  for (TinTexture& t : texList) {
    if (!IsWater(t)) continue;
    // Only wet entries take the scrolling texture matrix that RenderTin3D loads each frame; the
    // others keep their coordinates.
    dev->SetTextureStageState(0, gfx::kTssTextureTransformFlags, (t.flags & kTinWet) ? gfx::kTtfCount2 : gfx::kTtfDisable);
    DrawWaterEntry(dev, t);
  }
  dev->SetTextureStageState(0, gfx::kTssTextureTransformFlags, gfx::kTtfDisable);
  dev->SetRenderState(gfx::kRsZWriteEnable, 1);
  // Ends the stencil test that DrawWater may have left on. With reflections that test keeps the
  // surface to the marked pixels until here.
  dev->SetRenderState(gfx::kRsStencilEnable, 0);
}

// Without the reflection option, or with the eye at or below the water level, only the surface
// itself is drawn. Otherwise the water is marked in the stencil, the scene is drawn mirrored
// inside the marks, and the surface is blended over it.
void DrawWater(gfx::Device* dev, const float eye[3], float dt) {
  const float hw = GetWaterHeight(eye[0], eye[2]);
  if (!(g_options.flags & OPTION_WATER_REFLECTIONS) || !(hw < eye[1])) {
    const bool below = eye[1] < hw;
    // From below, the surface shows its back, so the opposite winding is culled.
    if (below) dev->SetRenderState(gfx::kRsCullMode, gfx::kCullCw);
    DrawWaterOver(dev);
    dev->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
    return;
  }
  // 1.
  if (g_doShadows || g_doHeadlamps) dev->Clear(gfx::kClearStencil, 0, 1, 0);
  // 2.
  dev->SetRenderState(gfx::kRsStencilEnable, 1);
  // Marks water with exactly 1. Counts left by shadows or beams had to be cleared first, since a
  // leftover 1 on dry ground would pass the later equality test and show the mirrored scene there.
  dev->SetRenderState(gfx::kRsStencilFunc, gfx::kCmpAlways);
  dev->SetRenderState(gfx::kRsStencilRef, 1);
  dev->SetRenderState(gfx::kRsStencilPass, gfx::kStencilReplace);
  dev->SetRenderState(gfx::kRsZWriteEnable, 0);
  dev->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  dev->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendZero);
  dev->SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
  gfx::Vec3 corners[3];
  // 3.
  float plane[4] = {0, 1, 0, 0};
  if (MarkWaterAndPickMirror(dev, eye, corners)) gfx::PlaneFromPoints(corners[0], corners[1], corners[2], plane);
  // Corners on one line have no normal, and a zero plane could neither mirror nor clip; a level
  // plane at height 0 stands in.
  if (plane[0] == 0 && plane[1] == 0 && plane[2] == 0) plane[1] = 1, plane[3] = 0;  // corners on one line
  // The kept side is the one above the water, whichever way the triangle winds.
  if (plane[1] < 0)
    for (float& c : plane) c = -c;
  // 4.
  dev->SetRenderState(gfx::kRsZWriteEnable, 1);
  dev->SetRenderState(gfx::kRsStencilFunc, gfx::kCmpEqual);
  dev->SetRenderState(gfx::kRsStencilPass, gfx::kStencilKeep);
  // Mirroring turns the winding of each triangle round, so the culled side is swapped until the
  // pass is over.
  dev->SetRenderState(gfx::kRsCullMode, gfx::kCullCw);
  dev->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  dev->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  // The mirrored pass takes its alpha from the texture factor: a faint sky, solid ground.
  dev->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopSelectArg1);
  dev->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTFactor);
  dev->SetRenderState(gfx::kRsTextureFactor, 0x1F010101u);
  DrawSkybox(dev, eye, true);
  // The real scene's depth would hide the mirrored one, which lies below the water. After this
  // clear only the stencil keeps the mirrored pass off the land in front.
  dev->Clear(gfx::kClearZBuffer, 0, 1, 0);
  const gfx::Matrix view = dev->GetTransform(gfx::kTransformView);
  // World points are mirrored first and then seen through the unchanged camera.
  dev->SetTransform(gfx::kTransformView, gfx::Multiply(gfx::MatrixReflect(plane), view));
  // Keep what lies on the visible side of the water.
  dev->SetClipPlane(0, plane);
  // Without clipping, ground under the water would be mirrored up above the surface and cover the
  // reflection.
  dev->SetRenderState(gfx::kRsClipPlaneEnable, 1);
  dev->SetRenderState(gfx::kRsTextureFactor, 0xFF010101u);
  // This pass draws the main pass's tree list again; nothing was rebuilt for it.
  g_treeListRebuilt = 0;
  DrawTerrain(dev, gfx::kCullCw);
  DrawPlayer(dev, 0, false);
  RenderAIGuys(dev, 0);
  if (g_animalsOn) DrawBirds(dev, 0, false);
  RenderTrees(dev, g_viewDir, 0, 0.2f);
  DrawPlants(dev);
  dev->SetRenderState(gfx::kRsClipPlaneEnable, 0);
  dev->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
  // The water surface and the passes after it need the camera without the mirror.
  dev->SetTransform(gfx::kTransformView, view);
  // 5.
  DrawWaterOver(dev);
  (void)dt;
}

}  // namespace

void ResetScene() {
  // Without this, a race that starts near the last eye position would keep the lists of the
  // previous world.
  g_treeCache = g_plantCache = g_farCache = ViewCache();
  g_ambientTimer = 20;
  g_scrollPhase = 0;
  ReleaseAmbient();
}

void ReleaseSceneSounds() { ReleaseAmbient(); }

// With a tree distance of 420, the list is kept until the eye has moved more than 14 along x or z.
// The list is emptied before collecting, so trees of the old view do not stay in it.
bool RefreshVisibleTrees(const float eye[3], float heading) {
  if (!g_treeCache.Moved(eye[0], eye[2], heading, float(g_treeDistance) / 30)) {
    g_treeListRebuilt = 0;
    return false;
  }
  g_treeCache.Set(eye[0], eye[2], heading);
  ClearTreeList();
  CollectVisibleTrees(eye, float(g_treeDistance));
  g_treeListRebuilt = 1;
  return true;
}

// Needed in each frame, even with an unchanged list, because the depths change with every small
// move of the eye.
void SortVisibleTrees(const float eye[3]) {
  UpdateTreeDepths(eye, g_viewDir);
  SortTreeList();
}

void RenderTin3D(int w, int h, float dt, bool embedded, bool noPlayer, bool cameraFromMatrix) {
  gfx::Device* dev = g_pd3dDevice;
  // 1.
  if (!g_tin3DReady || !dev) return;
  if (cameraFromMatrix) {
    const gfx::Matrix& m = GetSavedWorldMatrix();
    // Row 3 of the matrix holds the position and row 2 the forward axis. A forward axis of (0, 0,
    // 1) gives heading pi / 2 and pitch 0.
    for (int k = 0; k < 3; ++k) g_viewerPos[k] = m.m[3][k];
    const float fx = m.m[2][0], fy = m.m[2][1], fz = m.m[2][2];
    g_viewHeading = std::atan2(fz, fx);
    g_viewPitch = std::atan2(fy, std::sqrt(fx * fx + fz * fz));
  }
  if (noPlayer) g_mapInHand = g_mapMode = 0;
  // 2.
  if (!embedded && g_raceOver && IsCourseReviewReady()) {
    RenderCourseReview(dev, dt);
    return;
  }
  // 3.
  if (!embedded) AmbientSounds(dt);
  const float* eye = g_viewerPos;
  const float heading = g_viewHeading, pitch = g_viewPitch;
  // 4. (Nothing reads the far cache yet.)
  if (g_farCache.Moved(eye[0], eye[2], heading, 50)) g_farCache.Set(eye[0], eye[2], heading);
  // 5.
  const bool mapFills = g_mapMode && !g_raceMenuActive;
  if (!cameraFromMatrix) {
    uint32_t flags = gfx::kClearZBuffer;
    // Colour is cleared only for the full-screen map. In the normal view the skybox is drawn
    // first.
    if (mapFills) flags |= gfx::kClearTarget;
    if (g_options.flags & (OPTION_WATER_REFLECTIONS | OPTION_SHADOWS)) flags |= gfx::kClearStencil;
    dev->Clear(flags, 0xFF4040FFu, 1, 0);
  }
  // 6.
  if (g_night && g_fogOn) dev->SetRenderState(gfx::kRsFogEnable, 1);
  const uint32_t mip = g_options.textureSize == 0 ? gfx::kFilterLinear : gfx::kFilterPoint;
  for (int s = 0; s < (g_groundDetail ? 2 : 1); ++s) {
    dev->SetTextureStageState(s, gfx::kTssMagFilter, gfx::kFilterLinear);
    dev->SetTextureStageState(s, gfx::kTssMinFilter, gfx::kFilterLinear);
    dev->SetTextureStageState(s, gfx::kTssMipFilter, mip);
  }
  // 7.
  if (mapFills && !noPlayer) {
    dev->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    dev->SetRenderState(gfx::kRsFogEnable, 0);
    MapInHand(dev, w, h, dt, 0);
    if (g_night && g_fogOn) dev->SetRenderState(gfx::kRsFogEnable, 1);
    DrawRaceDisplay(dev, w, h, dt, embedded, noPlayer, cameraFromMatrix);
    return;
  }
  // 8.
  g_scrollPhase -= dt * 0.25f;
  // The phase falls by a quarter per second, so the texture repeats its movement every 4 seconds.
  if (g_scrollPhase < 0) g_scrollPhase += 1;
  gfx::Matrix scroll = gfx::Matrix::Identity();
  // For two-component texture coordinates the translation sits in the third row, not the fourth.
  scroll.m[2][0] = g_scrollPhase;
  dev->SetTransform(gfx::kTransformTexture0, scroll);
  SpawnWaterRings(dt, eye[0], eye[2]);
  // 9.
  if (!cameraFromMatrix) {
    float fov = kPi / 3 * g_fovFactor, aspect = 1.33f;
    if (embedded && h > 0) {
      aspect = float(w) / float(h);
      // The angle is vertical, so a wide target would show more at the sides. At 1600 by 1000 the
      // aspect is 1.6, the divisor about 1.2, and 60 degrees become about 50.
      if (aspect > 1.33f) fov /= aspect * 0.7518797f;
    }
    dev->SetTransform(gfx::kTransformProjection, gfx::MatrixPerspectiveFovLH(fov, aspect, 0.2f, 2000));
    const gfx::Vec3 from{eye[0], eye[1], eye[2]};
    const gfx::Vec3 at{eye[0] + std::cos(pitch) * std::cos(heading), eye[1] + std::sin(pitch),
                       eye[2] + std::cos(pitch) * std::sin(heading)};
    const gfx::Matrix view = gfx::MatrixLookAtLH(from, at, gfx::Vec3{0, 1, 0});
    dev->SetTransform(gfx::kTransformView, view);
    dev->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
    SetSavedViewMatrix(view);
  }
  // 10.
  dev->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  dev->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  dev->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  SetViewWedge(eye, heading, float(g_plantDistance));
  RefreshVisibleTrees(eye, heading);
  // 11.
  DrawSkybox(dev, eye, false);
  DrawTerrain(dev, gfx::kCullCcw);
  // 12.
  if (g_animalsOn && !embedded) {
    const float player[4] = {g_playerMotion.x, g_playerMotion.y, g_playerMotion.z, g_playerMotion.heading};
    UpdateSquirrels(dt);
    DrawSquirrels(dev, dt);
    UpdateFish(dt, player);
    UpdateBirds(dt);
    MoveBirds(dt);
    dev->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    DrawFish(dev, dt, g_doShadows != 0);
    DrawBirds(dev, dt, g_doShadows != 0);
    dev->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
  }
  // 13.
  UpdateWaterRings(dt, eye, g_viewDir, g_treeListRebuilt);
  // 14.
  if (!embedded && !noPlayer) DrawPlayer(dev, dt, g_doShadows != 0);
  if (!embedded) {
    RenderAIGuys(dev, dt);
    RenderRemoteRunners(dt);
  }
  // 15.
  SortVisibleTrees(eye);
  // Trees are drawn before the shadow and beam quads, which change only pixels already on the
  // target. Undergrowth, weather and water come later and keep their own brightness.
  RenderTrees(dev, g_viewDir, dt, 1);
  // 16.
  if (g_doShadows) DrawShadows(dev, w, h, embedded, noPlayer);
  // 17.
  if (g_doHeadlamps) DrawHeadlamps(dev, w, h, embedded, noPlayer);
  // 18. (Undergrowth, then the weather.)
  if (g_plantCache.Moved(eye[0], eye[2], heading, float(g_plantDistance) * 0.1f)) {
    // With a plant distance of 60 the undergrowth is scattered anew after a move of more than 6.
    g_plantCache.Set(eye[0], eye[2], heading);
    if (PlantsLoaded()) ScatterNearPlants();
  }
  DrawPlants(dev);
  if (g_weather != 0) {
    dev->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    DrawWeather(dev, eye, dt);
    dev->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
    dev->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
  }
  // 19.
  DrawWater(dev, eye, dt);
  // 20.
  if (g_mapInHand && !g_raceMenuActive && !noPlayer) {
    dev->SetRenderState(gfx::kRsFogEnable, 0);
    // The stride is half the distance covered in this step: speed 4 over 0.02 s gives 0.04.
    MapInHand(dev, w, h, dt, g_playerMotion.speed * dt * 0.5f);
    if (g_night && g_fogOn) dev->SetRenderState(gfx::kRsFogEnable, 1);
  }
  // 21.
  DrawRaceDisplay(dev, w, h, dt, embedded, noPlayer, cameraFromMatrix);
}
