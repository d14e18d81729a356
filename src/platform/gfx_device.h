// The display device: a state block shaped like the fixed-function device the game was
// written for (render states, texture-stage states with addressing and filtering,
// world/view/projection transforms, viewport), starting from that model's defaults and
// applied to OpenGL lazily before each draw. Modules set the states they need and rely on
// what earlier modules left. It draws on whatever GL context is current.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace plat {
struct Image;
}

namespace gfx {

// Result codes: negative means failure.
using Result = int32_t;
constexpr Result kOk = 0;
constexpr Result kErrInvalidCall = -1;
constexpr Result kErrInvalidData = -2;
constexpr Result kErrOutOfMemory = -3;
constexpr Result kErrNotFound = -4;
constexpr Result kErrNoDevice = -5;
const char* ResultName(Result r);
inline bool Failed(Result r) { return r < 0; }

// A pre-transformed screen vertex: position in back-buffer pixels, depth 0..1, rhw,
// colour as an ARGB word, one texture coordinate pair.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t argb;
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 28, "screen vertices are 28 bytes");

// Row-vector matrices (v' = v x M) in row-major memory, as the game computes them; the
// same floats are a column-major matrix for GL.
struct Matrix {
  float m[4][4];
  static Matrix Identity();
};
Matrix Multiply(const Matrix& a, const Matrix& b);  // a then b
// The projection with its clip depth 0..w turned into GL's -w..w.
Matrix ToGlProjection(const Matrix& projection);

// A line strip of n lines has n + 1 vertices.
enum class Primitive { TriangleList, TriangleStrip, LineStrip };

enum RenderState {
  kRsZEnable,
  kRsZWriteEnable,
  kRsZFunc,
  kRsAlphaBlendEnable,
  kRsSrcBlend,
  kRsDestBlend,
  kRsAlphaTestEnable,
  kRsAlphaRef,
  kRsAlphaFunc,
  kRsCullMode,
  kRsLighting,
  kRsTextureFactor,
  // Stencil (8 bits): test, reference, masks and the three operations.
  kRsStencilEnable,
  kRsStencilFunc,
  kRsStencilRef,
  kRsStencilMask,
  kRsStencilWriteMask,
  kRsStencilFail,
  kRsStencilZFail,
  kRsStencilPass,
  // Vertex fog: colour (ARGB), mode, start and end (float bits, FloatBits), range fog.
  kRsFogEnable,
  kRsFogColor,
  kRsFogVertexMode,
  kRsFogStart,
  kRsFogEnd,
  kRsRangeFogEnable,
  // User clip planes: bit i enables plane i; points with a x + b y + c z + d < 0 in world
  // space are cut away.
  kRsClipPlaneEnable,
  kRsCount
};

// Stencil operations. The plain increment and decrement wrap around; the saturating pair
// stops at 0 and 255.
enum StencilOp : uint32_t {
  kStencilKeep = 1,
  kStencilZero,
  kStencilReplace,
  kStencilIncrSat,
  kStencilDecrSat,
  kStencilInvert,
  kStencilIncr,
  kStencilDecr,
};

enum FogMode : uint32_t { kFogNone = 0, kFogLinear = 3 };

// A float render state's value.
uint32_t FloatBits(float f);
float BitsFloat(uint32_t bits);

// What the device can do, in the terms of the original device's capability bits.
struct DeviceCaps {
  int maxSimultaneousTextures = 1;
  bool mipmap = true;
  bool squareOnly = false;
  bool mipFilterPoint = true;
  bool magFilterLinear = true;
  bool minFilterLinear = true;
  bool addressClamp = true;
  bool addressWrap = true;
  bool fogVertex = true;
  bool fogRange = false;  // fog by eye distance rather than depth
};

enum TextureStageState {
  kTssColorOp,
  kTssColorArg1,
  kTssColorArg2,
  kTssAlphaOp,
  kTssAlphaArg1,
  kTssAlphaArg2,
  kTssTexCoordIndex,
  kTssTextureTransformFlags,
  // Addressing and filtering: kept per stage, applied through a GL sampler per unit.
  kTssAddressU,
  kTssAddressV,
  kTssMagFilter,
  kTssMinFilter,
  kTssMipFilter,
  kTssCount
};

enum Blend : uint32_t {
  kBlendZero = 1,
  kBlendOne,
  kBlendSrcColor,
  kBlendInvSrcColor,
  kBlendSrcAlpha,
  kBlendInvSrcAlpha,
  kBlendDestAlpha,
  kBlendInvDestAlpha,
  kBlendDestColor,
  kBlendInvDestColor,
};

enum Compare : uint32_t {
  kCmpNever = 1,
  kCmpLess,
  kCmpEqual,
  kCmpLessEqual,
  kCmpGreater,
  kCmpNotEqual,
  kCmpGreaterEqual,
  kCmpAlways,
};

// Culling names the winding as it appears on screen: kCullCcw culls triangles that
// appear counter-clockwise.
enum Cull : uint32_t { kCullNone = 1, kCullCw, kCullCcw };

enum TextureOp : uint32_t {
  kTopDisable = 1,
  kTopSelectArg1,
  kTopSelectArg2,
  kTopModulate,
  kTopModulate2x,
  kTopModulate4x,
  kTopAdd,
  kTopAddSigned,
  kTopSubtract,
  kTopBlendDiffuseAlpha,
  kTopBlendTextureAlpha,
  kTopBlendFactorAlpha,
  kTopBlendCurrentAlpha,
};

// Texture arguments, optionally with the modifier bits.
enum TextureArg : uint32_t {
  kTaDiffuse = 0,
  kTaCurrent = 1,
  kTaTexture = 2,
  kTaTFactor = 3,
  kTaSelectMask = 0x0F,
  kTaComplement = 0x10,
  kTaAlphaReplicate = 0x20,
};

enum TextureAddress : uint32_t { kAddressWrap = 1, kAddressMirror, kAddressClamp };
enum TextureFilter : uint32_t { kFilterNone = 0, kFilterPoint, kFilterLinear };

// Texture matrices apply to the stage whose transform flags ask for them.
enum TransformKind {
  kTransformWorld,
  kTransformView,
  kTransformProjection,
  kTransformTexture0,
  kTransformTexture1,
  kTransformTexture2,
  kTransformTexture3,
  kTransformCount
};

// Texture transform flags: off, or two coordinates out. Two-coordinate sets enter the
// matrix as (u, v, 1, 0), so a 2-D offset sits in the third row, as on the original.
enum TextureTransformFlags : uint32_t { kTtfDisable = 0, kTtfCount2 = 2 };

// Vertex formats for vertices in world space: position, then the parts named, in this
// order; colours are ARGB words, texture sets two floats each.
enum : uint32_t { kFvfXyz = 0x002, kFvfDiffuse = 0x040, kFvfTex1 = 0x100, kFvfTex2 = 0x200 };
int FvfStride(uint32_t fvf);

// Clear flags.
enum : uint32_t { kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4 };

struct Viewport {
  int x, y, width, height;
  float minZ, maxZ;
};

class Device;

// A texture with a full mip chain. Owned by whoever created it; Release frees it.
class Texture {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Release();

 private:
  friend class Device;
  Texture() = default;
  ~Texture() = default;
  Device* device_ = nullptr;
  unsigned name_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// A vertex or index buffer in GPU memory, kept across resets ("managed"). Lock hands out
// the whole buffer for writing and Unlock uploads it; the old contents are not kept.
class GpuBuffer {
 public:
  size_t Size() const { return size_; }
  Result Lock(void** data);
  Result Unlock();
  void Release();

 protected:
  friend class Device;
  GpuBuffer() = default;
  virtual ~GpuBuffer() = default;
  Device* device_ = nullptr;
  unsigned name_ = 0;
  size_t size_ = 0;
  bool locked_ = false;
  std::vector<uint8_t> staging_;
};
class VertexBuffer : public GpuBuffer {};
class IndexBuffer : public GpuBuffer {
 public:
  bool Wide() const { return wide_; }  // 32-bit indices, else 16-bit

 private:
  friend class Device;
  bool wide_ = false;
};

constexpr int kMaxStages = 4;

class Device {
 public:
  Device() = default;
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Starts on the current GL context with the back-buffer size; every state at its default.
  bool Init(int backBufferWidth, int backBufferHeight);
  // Leaves the context; textures released later free nothing on the GPU.
  void Shutdown();
  bool IsReady() const { return ready_; }

  // A reset (for example after a mode change) puts every state back to its default and
  // the viewport to the whole back buffer.
  void Reset(int backBufferWidth, int backBufferHeight);
  int BackBufferWidth() const { return width_; }
  int BackBufferHeight() const { return height_; }

  // Other code drew with GL directly: every state is sent again before the next draw.
  void ForgetAppliedState();

  void SetRenderState(RenderState state, uint32_t value);
  uint32_t GetRenderState(RenderState state) const;
  void SetTextureStageState(int stage, TextureStageState state, uint32_t value);
  uint32_t GetTextureStageState(int stage, TextureStageState state) const;
  void SetTexture(int stage, Texture* texture);
  Texture* GetTexture(int stage) const;
  void SetTransform(TransformKind kind, const Matrix& m);
  const Matrix& GetTransform(TransformKind kind) const;
  void SetViewport(const Viewport& vp);
  // A world-space plane (a, b, c, d); index 0 only.
  void SetClipPlane(int index, const float plane[4]);
  const Viewport& GetViewport() const { return viewport_; }

  // Clears the viewport's rectangle, whatever the write states say.
  void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil);

  // Draws pre-transformed vertices from memory.
  Result DrawScreenPrimitive(Primitive type, int primitiveCount, const ScreenVertex* vertices);

  // World-space drawing through the world, view and projection transforms.
  Result CreateVertexBuffer(size_t bytes, VertexBuffer** out);
  Result CreateIndexBuffer(size_t bytes, bool wide, IndexBuffer** out);
  void SetVertexFormat(uint32_t fvf);
  void SetStreamSource(VertexBuffer* buffer, int stride);
  void SetIndices(IndexBuffer* buffer);
  Result DrawPrimitive(Primitive type, int startVertex, int primitiveCount);
  // Indices from the index buffer, relative to vertex 0 of the stream; the vertices they
  // use lie within minIndex .. minIndex + vertexCount - 1.
  Result DrawIndexedPrimitive(Primitive type, int minIndex, int vertexCount, int startIndex, int primitiveCount);
  Result DrawPrimitiveUP(Primitive type, int primitiveCount, const void* vertices, int stride);
  int LiveBufferCount() const { return int(buffers_.size()); }
  // Draw calls accepted since the device started (for measuring a frame).
  uint64_t DrawCallCount() const { return drawCalls_; }

  // Textures from decoded images or from image files; width and height 0 keep the image's
  // own size, other values scale it. The colour key (0 = none) is applied before scaling.
  Result CreateTexture(const plat::Image& image, Texture** out);
  Result CreateTextureFromFileInMemory(const void* data, size_t size, int width, int height,
                                       uint32_t colourKey, Texture** out);
  Result CreateTextureFromFile(const std::string& path, int width, int height, uint32_t colourKey,
                               Texture** out);

  DeviceCaps GetCaps() const;

  // Video memory still free in bytes, when the driver tells; 0 otherwise.
  size_t AvailableTextureMemory() const;
  // Textures need no eviction under GL; kept for the flush key.
  void EvictManagedResources();

  int LiveTextureCount() const { return int(textures_.size()); }

 private:
  friend class Texture;
  friend class GpuBuffer;
  void SetDefaults();
  void ApplyState(bool screenSpace);
  void ApplyStage(int stage);
  void ApplySampler(int stage);
  void FreeTexture(Texture* t);
  void BindForUpload(unsigned name);
  void ApplyStencil();
  void FreeBuffer(GpuBuffer* b);
  Result UploadBuffer(GpuBuffer* b);
  Result CreateBuffer(GpuBuffer* b, size_t bytes);
  void ApplyTextureTransforms();
  void ApplyFog(bool screenSpace);
  bool SetWorldArrays(const uint8_t* base, int stride);

  bool ready_ = false;
  int width_ = 0, height_ = 0;
  uint32_t rs_[kRsCount] = {};
  uint32_t tss_[kMaxStages][kTssCount] = {};
  Texture* stageTextures_[kMaxStages] = {};
  Matrix transforms_[kTransformCount] = {};
  Viewport viewport_ = {};

  // What GL was last given; dirty flags say what to send again.
  bool rsDirty_[kRsCount] = {};
  bool stageDirty_[kMaxStages] = {};
  bool samplerDirty_[kMaxStages] = {};
  bool textureDirty_[kMaxStages] = {};
  bool transformDirty_ = true;
  bool viewportDirty_ = true;
  bool lastScreenSpace_ = false;
  bool haveLastSpace_ = false;
  unsigned samplers_[kMaxStages] = {};
  bool useSamplers_ = false;
  int units_ = 1;
  int maxTextureSize_ = 2048;
  std::unordered_set<Texture*> textures_;  // live textures, orphaned when the device goes
  std::unordered_set<GpuBuffer*> buffers_;  // likewise for buffers
  uint32_t fvf_ = kFvfXyz;
  VertexBuffer* stream_ = nullptr;
  int streamStride_ = 0;
  IndexBuffer* indices_ = nullptr;
  bool texTransformDirty_ = true;
  bool fogApplied_ = false;
  bool haveFogApplied_ = false;
  float clipPlane_[4] = {0, 0, 0, 0};
  uint64_t drawCalls_ = 0;
};

}  // namespace gfx

// The device for modules that get no device argument.
extern gfx::Device* g_pd3dDevice;
