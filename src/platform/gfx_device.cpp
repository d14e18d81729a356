/*
 * Draws through OpenGL's fixed-function pipeline behind an interface of render states, texture
 * stages, transforms and buffers. The setters record values, and those that feed ApplyState raise
 * dirty flags; each draw runs ApplyState, which sends what changed, and then points GL at the
 * vertices. Code that changes GL state outside that path, as Clear and BindForUpload do, has to
 * raise the matching flag, or the next draw relies on a stale picture. Init needs a current GL
 * context and comes before creating or drawing anything. Textures and buffers are freed by their
 * own Release; the device keeps sets of them so that Shutdown can cut their back pointers.
 */
#include "platform/gfx_device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/image.h"

gfx::Device* g_pd3dDevice = nullptr;

namespace gfx {

const char* ResultName(Result r) {
  switch (r) {
    case kOk: return "OK";
    case kErrInvalidCall: return "ERR_INVALID_CALL";
    case kErrInvalidData: return "ERR_INVALID_DATA";
    case kErrOutOfMemory: return "ERR_OUT_OF_MEMORY";
    case kErrNotFound: return "ERR_NOT_FOUND";
    case kErrNoDevice: return "ERR_NO_DEVICE";
    // Unlisted negative codes are errors, and unlisted codes from zero up count as success.
    default: return r < 0 ? "ERR_UNKNOWN" : "OK";
  }
}

// Copies the bit pattern, not the value: 1.0f gives 0x3F800000. This lets float settings such as
// the fog distances share the uint32_t render state array; BitsFloat turns them back.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

Matrix Matrix::Identity() {
  Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Vectors are rows here, so the product applies a first and b second. The same memory layout is
// what glLoadMatrixf expects for its column vectors, so no transpose is needed when a matrix is
// loaded.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

void Texture::Release() {
  // After Shutdown device_ is null, so a texture released late only deletes its own object.
  if (device_) device_->FreeTexture(this);
  delete this;
}

// Position takes 12 bytes, diffuse 4 and each coordinate set 8, so position, diffuse and one set
// make 24. SetWorldArrays lays out its offsets in the same order, and the two must change
// together.
int FvfStride(uint32_t fvf) {
  int stride = (fvf & kFvfXyz) ? 12 : 0;
  if (fvf & kFvfDiffuse) stride += 4;
  if (fvf & kFvfTex2) stride += 16;
  else if (fvf & kFvfTex1) stride += 8;
  return stride;
}

Result GpuBuffer::Lock(void** data) {
  if (!data) return kErrInvalidCall;
  *data = nullptr;
  if (locked_) return kErrInvalidCall;
  // The staging copy starts as zeros and not as the buffer's present content. Unlock uploads all
  // of it, so whatever the caller leaves unwritten becomes zero.
  staging_.assign(size_, 0);
  locked_ = true;
  *data = staging_.data();
  return kOk;
}

Result GpuBuffer::Unlock() {
  if (!locked_) return kErrInvalidCall;
  // Cleared before the upload, so a failed upload still leaves the buffer unlocked and it can be
  // locked again.
  locked_ = false;
  Result r = device_ ? device_->UploadBuffer(this) : kErrNoDevice;
  // This invalidates the pointer that Lock returned, and shrink_to_fit asks for the memory back as
  // well, as the data now lives in GL.
  staging_.clear();
  staging_.shrink_to_fit();
  return r;
}

void GpuBuffer::Release() {
  if (device_) device_->FreeBuffer(this);
  delete this;
}

namespace {

GLenum GlPrimitive(Primitive type) {
  switch (type) {
    case Primitive::TriangleList: return GL_TRIANGLES;
    case Primitive::LineStrip: return GL_LINE_STRIP;
    default: return GL_TRIANGLE_STRIP;
  }
}
// Ten primitives need 30 vertices as a triangle list, 11 as a line strip and 12 as a triangle
// strip. The result is 64 bits wide so that a huge count cannot wrap and slip past the range
// checks in the draw calls.
int64_t VertexCountOf(Primitive type, int primitiveCount) {
  switch (type) {
    case Primitive::TriangleList: return int64_t(primitiveCount) * 3;
    case Primitive::LineStrip: return int64_t(primitiveCount) + 1;
    default: return int64_t(primitiveCount) + 2;
  }
}

GLenum GlBlend(uint32_t b) {
  switch (b) {
    case kBlendZero: return GL_ZERO;
    case kBlendOne: return GL_ONE;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
  }
}

GLenum GlCompare(uint32_t c) {
  switch (c) {
    case kCmpNever: return GL_NEVER;
    case kCmpLess: return GL_LESS;
    case kCmpEqual: return GL_EQUAL;
    case kCmpLessEqual: return GL_LEQUAL;
    case kCmpGreater: return GL_GREATER;
    case kCmpNotEqual: return GL_NOTEQUAL;
    case kCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum GlStencilOp(uint32_t op) {
  switch (op) {
    case kStencilZero: return GL_ZERO;
    case kStencilReplace: return GL_REPLACE;
    case kStencilIncrSat: return GL_INCR;
    case kStencilDecrSat: return GL_DECR;
    case kStencilInvert: return GL_INVERT;
    case kStencilIncr: return GL_INCR_WRAP;
    case kStencilDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum GlAddress(uint32_t a) {
  switch (a) {
    case kAddressMirror: return GL_MIRRORED_REPEAT;
    case kAddressClamp: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

// GL packs the minifying and mipmap filters into one value. A mip filter other than point or
// linear selects a mode that reads the base level alone.
GLenum GlMinFilter(uint32_t minF, uint32_t mipF) {
  bool lin = minF == kFilterLinear;
  if (mipF == kFilterPoint) return lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (mipF == kFilterLinear) return lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  return lin ? GL_LINEAR : GL_NEAREST;
}

GLenum GlSource(uint32_t arg) {
  switch (arg & kTaSelectMask) {
    case kTaDiffuse: return GL_PRIMARY_COLOR;
    case kTaTexture: return GL_TEXTURE;
    case kTaTFactor: return GL_CONSTANT;
    // Any other source, kTaCurrent included, reads the result of the previous unit; on unit 0 GL
    // defines that as the primary colour.
    default: return GL_PREVIOUS;
  }
}

GLenum GlOperand(uint32_t arg, bool alpha) {
  bool complement = (arg & kTaComplement) != 0;
  // An alpha combiner accepts only alpha operands in GL, so the alpha flag forces them. For the
  // colour combiner, kTaAlphaReplicate spreads the source's alpha over all three channels.
  if (alpha || (arg & kTaAlphaReplicate)) return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// Tells ApplyStage whether the unit's constant colour matters, either as an argument or as the
// weight of a factor blend, so that other stages skip sending it.
bool ReadsFactor(const uint32_t* s) {
  auto f = [](uint32_t a) { return (a & kTaSelectMask) == kTaTFactor; };
  return f(s[kTssColorArg1]) || f(s[kTssColorArg2]) || f(s[kTssAlphaArg1]) || f(s[kTssAlphaArg2]) ||
         s[kTssColorOp] == kTopBlendFactorAlpha || s[kTssAlphaOp] == kTopBlendFactorAlpha;
}

// One combiner (colour or alpha) of a texture unit from a stage's operation and arguments.
void SetCombiner(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2) {
  const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
  const GLenum src0 = alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB, src1 = alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB,
               src2 = alpha ? GL_SRC2_ALPHA : GL_SRC2_RGB;
  const GLenum opd0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB,
               opd1 = alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB,
               opd2 = alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB;
  const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
  // Plain modulate is the starting point: the 2x and 4x operations change just the scale, and an
  // operation without a case stays a modulate.
  GLenum mode = GL_MODULATE;
  float factor = 1.0f;
  uint32_t a = arg1, b = arg2;
  GLenum blendSource = 0;
  switch (op) {
    case kTopDisable:  // only reached for alpha: pass the current value through
      mode = GL_REPLACE;
      a = kTaCurrent;
      break;
    case kTopSelectArg1: mode = GL_REPLACE; break;
    // GL_REPLACE reads the first argument alone, so choosing the second means moving it into the
    // first slot.
    case kTopSelectArg2: mode = GL_REPLACE; a = arg2; break;
    case kTopModulate2x: factor = 2.0f; break;
    case kTopModulate4x: factor = 4.0f; break;
    case kTopAdd: mode = GL_ADD; break;
    case kTopAddSigned: mode = GL_ADD_SIGNED; break;
    case kTopSubtract: mode = GL_SUBTRACT; break;
    // Interpolation gives a * t + b * (1 - t), with t the alpha of blendSource. With t = 0.25 the
    // result is a quarter of arg1 and three quarters of arg2.
    case kTopBlendDiffuseAlpha: mode = GL_INTERPOLATE; blendSource = GL_PRIMARY_COLOR; break;
    case kTopBlendTextureAlpha: mode = GL_INTERPOLATE; blendSource = GL_TEXTURE; break;
    case kTopBlendFactorAlpha: mode = GL_INTERPOLATE; blendSource = GL_CONSTANT; break;
    case kTopBlendCurrentAlpha: mode = GL_INTERPOLATE; blendSource = GL_PREVIOUS; break;
    default: break;  // modulate
  }
  glTexEnvi(GL_TEXTURE_ENV, combine, GLint(mode));
  glTexEnvi(GL_TEXTURE_ENV, src0, GLint(GlSource(a)));
  glTexEnvi(GL_TEXTURE_ENV, opd0, GLint(GlOperand(a, alpha)));
  glTexEnvi(GL_TEXTURE_ENV, src1, GLint(GlSource(b)));
  glTexEnvi(GL_TEXTURE_ENV, opd1, GLint(GlOperand(b, alpha)));
  if (blendSource) {
    glTexEnvi(GL_TEXTURE_ENV, src2, GLint(blendSource));
    // The weight is an alpha value even in the colour combiner, so this operand does not go
    // through GlOperand.
    glTexEnvi(GL_TEXTURE_ENV, opd2, GL_SRC_ALPHA);
  }
  // Sent for every operation, 1.0 included; otherwise a scale left by an earlier 2x or 4x would go
  // on brightening this unit.
  glTexEnvf(GL_TEXTURE_ENV, scale, factor);
}

}  // namespace

// The projection's clip depth runs 0..w; GL's runs -w..w: z' = 2z - w.
Matrix ToGlProjection(const Matrix& p) {
  Matrix c = Matrix::Identity();
  c.m[2][2] = 2.0f;
  c.m[3][2] = -1.0f;
  // With row vectors the correction goes on the right, after the projection. A depth of 0 then
  // becomes -w and a depth of w stays w.
  return Multiply(p, c);
}

Device::~Device() { Shutdown(); }

bool Device::Init(int w, int h) {
  if (ready_) Shutdown();
  width_ = w;
  height_ = h;
  // The locals hold fallback values for the case where the query writes nothing.
  GLint units = 1;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  // The stage arrays are walked up to units_, so it must not exceed kMaxStages. States of stages
  // beyond units_ are stored but not sent to GL.
  units_ = std::clamp(int(units), 1, kMaxStages);
  GLint maxSize = 2048;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  maxTextureSize_ = std::max(64, int(maxSize));
  useSamplers_ = epoxy_gl_version() >= 33 || epoxy_has_gl_extension("GL_ARB_sampler_objects");
  if (useSamplers_) {
    glGenSamplers(units_, samplers_);
    // Sampler objects stay bound to their units for the device's life, and their settings override
    // those inside whatever texture is bound.
    for (int i = 0; i < units_; ++i) glBindSampler(GLuint(i), samplers_[i]);
  }
  // Fixed for every draw of pre-transformed vertices.
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glShadeModel(GL_SMOOTH);
  glDisable(GL_DITHER);
  ready_ = true;
  // Comes last because the default viewport is taken from width_ and height_.
  SetDefaults();
  return true;
}

void Device::Shutdown() {
  if (!ready_) return;
  if (useSamplers_) {
    for (int i = 0; i < units_; ++i) glBindSampler(GLuint(i), 0);
    glDeleteSamplers(units_, samplers_);
  }
  std::memset(samplers_, 0, sizeof samplers_);
  ready_ = false;
  // Textures still held elsewhere become empty shells; their GL names died with the context.
  for (Texture* t : textures_) t->device_ = nullptr;
  textures_.clear();
  for (GpuBuffer* b : buffers_) b->device_ = nullptr;
  buffers_.clear();
  stream_ = nullptr;
  indices_ = nullptr;
  std::fill(std::begin(stageTextures_), std::end(stageTextures_), nullptr);
}

// Existing textures and buffers survive, but their bindings and all states go back to the
// defaults, so the caller has to set them again before drawing.
void Device::Reset(int w, int h) {
  width_ = w;
  height_ = h;
  SetDefaults();
}

void Device::SetDefaults() {
  rs_[kRsZEnable] = 1;
  rs_[kRsZWriteEnable] = 1;
  rs_[kRsZFunc] = kCmpLessEqual;
  rs_[kRsAlphaBlendEnable] = 0;
  rs_[kRsSrcBlend] = kBlendOne;
  rs_[kRsDestBlend] = kBlendZero;
  rs_[kRsAlphaTestEnable] = 0;
  rs_[kRsAlphaRef] = 0;
  rs_[kRsAlphaFunc] = kCmpAlways;
  rs_[kRsCullMode] = kCullCcw;
  rs_[kRsLighting] = 1;
  rs_[kRsTextureFactor] = 0xFFFFFFFFu;
  rs_[kRsFogEnable] = 0;
  rs_[kRsFogColor] = 0;
  rs_[kRsFogVertexMode] = kFogNone;
  rs_[kRsFogStart] = FloatBits(0.0f);
  rs_[kRsFogEnd] = FloatBits(1.0f);
  rs_[kRsRangeFogEnable] = 0;
  rs_[kRsClipPlaneEnable] = 0;
  rs_[kRsStencilEnable] = 0;
  rs_[kRsStencilFunc] = kCmpAlways;
  rs_[kRsStencilRef] = 0;
  rs_[kRsStencilMask] = 0xFFFFFFFFu;
  rs_[kRsStencilWriteMask] = 0xFFFFFFFFu;
  rs_[kRsStencilFail] = kStencilKeep;
  rs_[kRsStencilZFail] = kStencilKeep;
  rs_[kRsStencilPass] = kStencilKeep;
  for (int s = 0; s < kMaxStages; ++s) {
    uint32_t* t = tss_[s];
    // Stage 0 modulates and the others are disabled, so a texture bound to a later stage has no
    // effect until that stage and those before it are enabled.
    t[kTssColorOp] = s == 0 ? kTopModulate : kTopDisable;
    t[kTssColorArg1] = kTaTexture;
    t[kTssColorArg2] = kTaCurrent;
    t[kTssAlphaOp] = s == 0 ? kTopSelectArg1 : kTopDisable;
    t[kTssAlphaArg1] = kTaTexture;
    t[kTssAlphaArg2] = kTaCurrent;
    t[kTssTexCoordIndex] = uint32_t(s);
    t[kTssTextureTransformFlags] = kTtfDisable;
    t[kTssAddressU] = kAddressWrap;
    t[kTssAddressV] = kAddressWrap;
    t[kTssMagFilter] = kFilterPoint;
    t[kTssMinFilter] = kFilterPoint;
    t[kTssMipFilter] = kFilterNone;
    stageTextures_[s] = nullptr;
  }
  for (auto& m : transforms_) m = Matrix::Identity();
  viewport_ = Viewport{0, 0, width_, height_, 0.0f, 1.0f};
  fvf_ = kFvfXyz;
  stream_ = nullptr;
  streamStride_ = 0;
  indices_ = nullptr;
  // The values above were written past the setters and raised no flags, so everything is marked
  // for sending at the next draw.
  ForgetAppliedState();
}

void Device::ForgetAppliedState() {
  std::fill(std::begin(rsDirty_), std::end(rsDirty_), true);
  std::fill(std::begin(stageDirty_), std::end(stageDirty_), true);
  std::fill(std::begin(samplerDirty_), std::end(samplerDirty_), true);
  std::fill(std::begin(textureDirty_), std::end(textureDirty_), true);
  transformDirty_ = true;
  viewportDirty_ = true;
  texTransformDirty_ = true;
  // With these two cleared, the comparisons with the last draw's space and fog switch cannot cause
  // a skip, whatever values those fields still hold.
  haveLastSpace_ = false;
  haveFogApplied_ = false;
}

void Device::SetRenderState(RenderState state, uint32_t value) {
  if (state < 0 || state >= kRsCount) return;
  // Setting the same value again costs nothing at the next draw.
  if (rs_[state] == value) return;
  rs_[state] = value;
  rsDirty_[state] = true;
  // The clip plane is switched in the transform part of ApplyState, so its flag has to trigger
  // that part.
  if (state == kRsClipPlaneEnable) transformDirty_ = true;
  // The factor is sent as each unit's constant colour, so a new value concerns every stage that
  // may read it.
  if (state == kRsTextureFactor) std::fill(std::begin(stageDirty_), std::end(stageDirty_), true);
}

uint32_t Device::GetRenderState(RenderState state) const {
  return (state >= 0 && state < kRsCount) ? rs_[state] : 0;
}

void Device::SetTextureStageState(int stage, TextureStageState state, uint32_t value) {
  if (stage < 0 || stage >= kMaxStages || state < 0 || state >= kTssCount) return;
  if (tss_[stage][state] == value) return;
  tss_[stage][state] = value;
  if (state == kTssTextureTransformFlags) texTransformDirty_ = true;
  // States from kTssAddressU up are treated as sampler settings and touch one stage. The others
  // dirty all later stages too, because disabling stage 1, for example, also ends stages 2 and up.
  if (state >= kTssAddressU) samplerDirty_[stage] = true;
  else std::fill(std::begin(stageDirty_) + stage, std::end(stageDirty_), true);
}

uint32_t Device::GetTextureStageState(int stage, TextureStageState state) const {
  if (stage < 0 || stage >= kMaxStages || state < 0 || state >= kTssCount) return 0;
  return tss_[stage][state];
}

void Device::SetTexture(int stage, Texture* texture) {
  if (stage < 0 || stage >= kMaxStages) return;
  if (stageTextures_[stage] == texture) return;
  // The device stores the bare pointer without owning it; FreeTexture clears the slot when the
  // texture goes away.
  stageTextures_[stage] = texture;
  textureDirty_[stage] = true;
  std::fill(std::begin(stageDirty_) + stage, std::end(stageDirty_), true);
}

Texture* Device::GetTexture(int stage) const {
  return (stage >= 0 && stage < kMaxStages) ? stageTextures_[stage] : nullptr;
}

void Device::SetTransform(TransformKind kind, const Matrix& m) {
  if (kind < 0 || kind >= kTransformCount) return;
  transforms_[kind] = m;
  if (kind >= kTransformTexture0) texTransformDirty_ = true;
  else transformDirty_ = true;
}

const Matrix& Device::GetTransform(TransformKind kind) const {
  // A reference has to refer to something, so a kind out of range falls back to the world matrix.
  return transforms_[(kind >= 0 && kind < kTransformCount) ? kind : kTransformWorld];
}

void Device::SetClipPlane(int index, const float plane[4]) {
  // There is a single plane, so other indices are ignored.
  if (index != 0 || !plane) return;
  for (int k = 0; k < 4; ++k) clipPlane_[k] = plane[k];
  transformDirty_ = true;
}

void Device::SetViewport(const Viewport& vp) {
  viewport_ = vp;
  viewportDirty_ = true;
}

// In the branch without sampler objects the calls act on the texture bound to the active unit, so
// ApplyState must have selected the unit and bound the texture first.
void Device::ApplySampler(int stage) {
  const uint32_t* t = tss_[stage];
  GLenum wrapS = GlAddress(t[kTssAddressU]), wrapT = GlAddress(t[kTssAddressV]);
  GLenum mag = t[kTssMagFilter] == kFilterLinear ? GL_LINEAR : GL_NEAREST;
  GLenum minF = GlMinFilter(t[kTssMinFilter], t[kTssMipFilter]);
  if (useSamplers_) {
    GLuint s = samplers_[stage];
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(wrapS));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(wrapT));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GLint(mag));
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(minF));
  } else {  // no sampler objects: the bound texture carries the stage's settings
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrapT));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(mag));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(minF));
  }
}

void Device::ApplyStage(int stage) {
  const uint32_t* t = tss_[stage];
  SetCombiner(false, t[kTssColorOp], t[kTssColorArg1], t[kTssColorArg2]);
  SetCombiner(true, t[kTssAlphaOp], t[kTssAlphaArg1], t[kTssAlphaArg2]);
  if (ReadsFactor(t)) {
    uint32_t f = rs_[kRsTextureFactor];
    // The factor is packed as ARGB while GL wants RGBA floats: 0x80FF0000 becomes 1, 0, 0 and
    // about 0.5.
    GLfloat c[4] = {float((f >> 16) & 255) / 255.0f, float((f >> 8) & 255) / 255.0f, float(f & 255) / 255.0f,
                    float(f >> 24) / 255.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
  }
}

// Brings GL in line with the recorded state before a draw. Render states, stages, transforms and
// texture matrices each go out if their flags are raised, and the flags are then cleared.
// screenSpace selects between pixel coordinates and the world, view and projection matrices.
void Device::ApplyState(bool screenSpace) {
  if (rsDirty_[kRsZEnable]) rs_[kRsZEnable] ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
  if (rsDirty_[kRsZWriteEnable]) glDepthMask(rs_[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
  if (rsDirty_[kRsZFunc]) glDepthFunc(GlCompare(rs_[kRsZFunc]));
  if (rsDirty_[kRsAlphaBlendEnable]) rs_[kRsAlphaBlendEnable] ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
  if (rsDirty_[kRsSrcBlend] || rsDirty_[kRsDestBlend])
    glBlendFunc(GlBlend(rs_[kRsSrcBlend]), GlBlend(rs_[kRsDestBlend]));
  if (rsDirty_[kRsAlphaTestEnable]) rs_[kRsAlphaTestEnable] ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
  if (rsDirty_[kRsAlphaRef] || rsDirty_[kRsAlphaFunc])
    glAlphaFunc(GlCompare(rs_[kRsAlphaFunc]), float(rs_[kRsAlphaRef] & 255) / 255.0f);
  if (rsDirty_[kRsCullMode]) {
    // Screen winding: GL's window y runs up, the screen's down, so the visible
    // winding is the same and "clockwise is front" keeps the meaning.
    if (rs_[kRsCullMode] == kCullNone) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glFrontFace(GL_CW);
      // With clockwise as front, counter-clockwise faces are GL's back faces, so kCullCcw culls
      // GL_BACK.
      glCullFace(rs_[kRsCullMode] == kCullCcw ? GL_BACK : GL_FRONT);
    }
  }
  ApplyFog(screenSpace);
  ApplyStencil();
  // ApplyFog and ApplyStencil read these flags too, so they are cleared after both have run.
  std::fill(std::begin(rsDirty_), std::end(rsDirty_), false);

  // Stages run in order and the first disabled one ends the cascade, as on the original.
  bool on = true;
  for (int s = 0; s < units_; ++s) {
    // Worked out before the skip below, so that an unchanged disabled stage still switches off the
    // ones after it.
    on = on && tss_[s][kTssColorOp] != kTopDisable;
    Texture* tex = on ? stageTextures_[s] : nullptr;
    // A texture cut loose by Shutdown, or belonging to another device, counts as no texture.
    bool live = tex && tex->device_ == this && tex->name_;
    if (!stageDirty_[s] && !textureDirty_[s] && !samplerDirty_[s]) continue;
    glActiveTexture(GL_TEXTURE0 + GLenum(s));
    if (!live) {
      glDisable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, 0);
    } else {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, tex->name_);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      ApplyStage(s);
      // Without sampler objects a newly bound texture brings its own old settings, so they are
      // sent again each time the stage is rebuilt.
      if (samplerDirty_[s] || !useSamplers_) ApplySampler(s);
      // Cleared only on this path. A sampler change made while the stage has no live texture stays
      // pending until one is bound.
      samplerDirty_[s] = false;
    }
    stageDirty_[s] = false;
    textureDirty_[s] = false;
  }
  glActiveTexture(GL_TEXTURE0);

  // Both kinds of draw share the viewport, scissor and matrices, so switching between them reloads
  // the set even when no value changed.
  if (screenSpace != lastScreenSpace_ || !haveLastSpace_ || transformDirty_ || viewportDirty_) {
    if (screenSpace) {
      // The original puts pixel centres on whole coordinates and fills by the top-left
      // rule. Shifting by a little less than half a pixel makes GL cover the same pixels
      // and sample the same texels, with no edge running exactly through a centre.
      const double shift = 0.5 - 1.0 / 64.0;
      glViewport(0, 0, width_, height_);
      // A world draw may have narrowed the depth range to its viewport's minZ and maxZ.
      glDepthRange(0.0, 1.0);
      glDisable(GL_CLIP_PLANE0);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      // The swapped bottom and top put y = 0 at the top, and the depth limits 0 and -1 carry z
      // from 0..1 unchanged into the depth buffer. A rectangle from x = 0 to 10 lands on 0.484 to
      // 10.484 and so covers the centres 0.5 to 9.5, which are pixels 0 to 9.
      glOrtho(-shift, width_ - shift, height_ - shift, -shift, 0.0, -1.0);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      bool full = viewport_.x <= 0 && viewport_.y <= 0 && viewport_.x + viewport_.width >= width_ &&
                  viewport_.y + viewport_.height >= height_;
      if (full) {
        glDisable(GL_SCISSOR_TEST);
      } else {
        glEnable(GL_SCISSOR_TEST);
        // Screen vertices are placed against the whole window, so the viewport acts as a clip
        // rectangle here. GL counts y from the bottom: in a 480-high window, y = 10 and height 100
        // start at 370.
        glScissor(viewport_.x, height_ - viewport_.y - viewport_.height, viewport_.width, viewport_.height);
      }
    } else {
      glDisable(GL_SCISSOR_TEST);
      glViewport(viewport_.x, height_ - viewport_.y - viewport_.height, viewport_.width, viewport_.height);
      glDepthRange(viewport_.minZ, viewport_.maxZ);
      Matrix proj = ToGlProjection(transforms_[kTransformProjection]);
      // World comes first and view second, in the row-vector order of Multiply.
      Matrix modelView = Multiply(transforms_[kTransformWorld], transforms_[kTransformView]);
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixf(&proj.m[0][0]);
      glMatrixMode(GL_MODELVIEW);
      if (rs_[kRsClipPlaneEnable] & 1) {
        // GL takes the plane through the inverse of the modelview at this call: with the
        // view alone loaded it keeps comparing world positions, as the original does.
        glLoadMatrixf(&transforms_[kTransformView].m[0][0]);
        const GLdouble eq[4] = {clipPlane_[0], clipPlane_[1], clipPlane_[2], clipPlane_[3]};
        glClipPlane(GL_CLIP_PLANE0, eq);
        glEnable(GL_CLIP_PLANE0);
      } else {
        glDisable(GL_CLIP_PLANE0);
      }
      // Loaded after the clip plane has been given; putting it before would make GL read the plane
      // in model coordinates.
      glLoadMatrixf(&modelView.m[0][0]);
    }
    lastScreenSpace_ = screenSpace;
    haveLastSpace_ = true;
    transformDirty_ = false;
    viewportDirty_ = false;
  }
  // Runs for both kinds of draw, since texture matrices also act on screen vertices.
  ApplyTextureTransforms();
}

void Device::ApplyTextureTransforms() {
  if (!texTransformDirty_) return;
  for (int s = 0; s < units_; ++s) {
    glActiveTexture(GL_TEXTURE0 + GLenum(s));
    glMatrixMode(GL_TEXTURE);
    if (tss_[s][kTssTextureTransformFlags] == kTtfCount2) {
      // GL feeds (s, t, 0, 1) where the original fed (u, v, 1, 0): the third row moves
      // to the fourth, and q stays 1.
      const Matrix& d = transforms_[kTransformTexture0 + s];
      Matrix g = Matrix::Identity();
      for (int c = 0; c < 2; ++c) {
        g.m[0][c] = d.m[0][c];
        // With g.m[3] as the translation row, a value of 0.25 in d.m[2][0] shifts u by 0.25.
        g.m[1][c] = d.m[1][c];
        g.m[3][c] = d.m[2][c];
      }
      glLoadMatrixf(&g.m[0][0]);
    } else {
      // A stage without the two-coordinate flag must lose any matrix it was given earlier.
      glLoadIdentity();
    }
  }
  // The matrix mode and active unit go back to what the rest of the code starts from.
  glMatrixMode(GL_MODELVIEW);
  glActiveTexture(GL_TEXTURE0);
  texTransformDirty_ = false;
}

void Device::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  if (!ready_) return;
  // glClear ignores the viewport but obeys the scissor, so the scissor confines the clear to the
  // viewport rectangle.
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport_.x, height_ - viewport_.y - viewport_.height, viewport_.width, viewport_.height);
  GLbitfield mask = 0;
  if (flags & kClearTarget) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f, float(argb & 255) / 255.0f,
                 float(argb >> 24) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & kClearZBuffer) {
    // glClear also obeys the write masks, so depth writes have to be on even if the current render
    // state turns them off.
    glDepthMask(GL_TRUE);
    glClearDepth(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & kClearStencil) {
    glStencilMask(0xFF);
    glClearStencil(GLint(stencil & 0xFF));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  if (mask) glClear(mask);
  // The masks and the scissor may now differ from the recorded state. Raising these flags makes
  // the next draw restore them.
  rsDirty_[kRsZWriteEnable] = true;
  rsDirty_[kRsStencilWriteMask] = true;
  viewportDirty_ = true;
}

Result Device::DrawScreenPrimitive(Primitive type, int primitiveCount, const ScreenVertex* v) {
  if (!ready_) return kErrNoDevice;
  if (primitiveCount <= 0 || !v) return kErrInvalidCall;
  ++drawCalls_;
  ApplyState(true);
  // With no buffer bound, GL takes the pointers below as addresses in client memory, which must
  // stay valid until the draw call returns.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const GLsizei stride = sizeof(ScreenVertex);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, &v->x);
  glEnableClientState(GL_COLOR_ARRAY);
  // In memory a little-endian 0xAARRGGBB value lies as B, G, R, A, which is the order GL_BGRA
  // reads.
  glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, &v->argb);
  glDisableClientState(GL_NORMAL_ARRAY);
  for (int s = 0; s < units_; ++s) {
    glClientActiveTexture(GL_TEXTURE0 + GLenum(s));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, &v->u);  // one coordinate set serves every stage
  }
  glClientActiveTexture(GL_TEXTURE0);
  glDrawArrays(GlPrimitive(type), 0, GLsizei(VertexCountOf(type, primitiveCount)));
  return kOk;
}

Result Device::CreateBuffer(GpuBuffer* b, size_t bytes) {
  // Drains errors left by earlier calls, so that the check below judges this allocation alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  glGenBuffers(1, &name);
  if (!name) return kErrOutOfMemory;
  glBindBuffer(GL_ARRAY_BUFFER, name);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &name);
    return kErrOutOfMemory;
  }
  b->device_ = this;
  b->name_ = name;
  b->size_ = bytes;
  // Registered only after the allocation succeeded, so the callers can simply delete the object on
  // failure.
  buffers_.insert(b);
  return kOk;
}

Result Device::CreateVertexBuffer(size_t bytes, VertexBuffer** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  if (!ready_) return kErrNoDevice;
  if (bytes == 0 || bytes > (size_t(1) << 31)) return kErrInvalidCall;
  auto* b = new VertexBuffer();
  Result r = CreateBuffer(b, bytes);
  if (Failed(r)) {
    delete b;
    return r;
  }
  *out = b;
  return kOk;
}

Result Device::CreateIndexBuffer(size_t bytes, bool wide, IndexBuffer** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  if (!ready_) return kErrNoDevice;
  if (bytes == 0 || bytes > (size_t(1) << 31)) return kErrInvalidCall;
  auto* b = new IndexBuffer();
  b->wide_ = wide;
  Result r = CreateBuffer(b, bytes);
  if (Failed(r)) {
    delete b;
    return r;
  }
  *out = b;
  return kOk;
}

Result Device::UploadBuffer(GpuBuffer* b) {
  if (!ready_ || !b->name_) return kErrNoDevice;
  while (glGetError() != GL_NO_ERROR) {
  }
  glBindBuffer(GL_ARRAY_BUFFER, b->name_);
  // Replaces the whole store. Partial updates do not exist, which fits the zero-filled staging
  // copy that Lock hands out.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b->size_), b->staging_.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return glGetError() == GL_NO_ERROR ? kOk : kErrOutOfMemory;
}

void Device::FreeBuffer(GpuBuffer* b) {
  // The erase result shows whether this device still tracks the buffer, so its GL name is deleted
  // at most once.
  if (buffers_.erase(b) && ready_ && b->name_) {
    GLuint name = b->name_;
    glDeleteBuffers(1, &name);
  }
  // Clears the bindings, so that a later draw is refused instead of following a pointer to a
  // deleted object.
  if (stream_ == b) stream_ = nullptr;
  if (indices_ == b) indices_ = nullptr;
  b->device_ = nullptr;
  b->name_ = 0;
}

void Device::SetVertexFormat(uint32_t fvf) { fvf_ = fvf; }

void Device::SetStreamSource(VertexBuffer* buffer, int stride) {
  // Nothing is sent to GL here. The draw calls bind the buffer and check the stride against its
  // size.
  stream_ = buffer;
  streamStride_ = stride;
}

void Device::SetIndices(IndexBuffer* buffer) { indices_ = buffer; }


// Client arrays for the current vertex format; base is a pointer, or an offset into the
// bound buffer.
bool Device::SetWorldArrays(const uint8_t* base, int stride) {
  // A larger stride is fine and skips extra bytes in each vertex; a smaller one would make
  // vertices overlap.
  if ((fvf_ & kFvfXyz) == 0 || stride < FvfStride(fvf_)) return false;
  auto at = [base](size_t offset) {
    // The sum is made on integers because base is null when a buffer is bound, and the result is
    // then a plain byte offset.
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + offset);
  };
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, at(0));
  size_t offset = 12;
  if (fvf_ & kFvfDiffuse) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at(offset));
    offset += 4;
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);  // no diffuse part reads as opaque white
  }
  glDisableClientState(GL_NORMAL_ARRAY);
  // The two-set flag is tested first, as in FvfStride.
  uint32_t sets = (fvf_ & kFvfTex2) ? 2 : ((fvf_ & kFvfTex1) ? 1 : 0);
  for (int s = 0; s < units_; ++s) {
    glClientActiveTexture(GL_TEXTURE0 + GLenum(s));
    // Each stage picks its coordinate set by index, so two stages may share one. With position and
    // diffuse present, set 0 starts at byte 16 and set 1 at byte 24. An index beyond the format's
    // sets turns the array off for that unit.
    uint32_t set = tss_[s][kTssTexCoordIndex];
    if (set < sets) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, stride, at(offset + 8 * set));
    } else {
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  }
  glClientActiveTexture(GL_TEXTURE0);
  return true;
}

Result Device::DrawPrimitive(Primitive type, int startVertex, int primitiveCount) {
  if (!ready_) return kErrNoDevice;
  if (!stream_ || streamStride_ <= 0 || primitiveCount <= 0 || startVertex < 0) return kErrInvalidCall;
  int64_t count = VertexCountOf(type, primitiveCount);
  // A 1000-byte buffer with stride 20 holds 50 vertices, so a single triangle starting at vertex
  // 48 would need 51 and is refused.
  if (startVertex + count > int64_t(stream_->size_ / size_t(streamStride_))) return kErrInvalidCall;
  ++drawCalls_;
  ApplyState(false);
  // The array pointers remember the buffer bound at the moment they are set, so the binding has to
  // come before SetWorldArrays.
  glBindBuffer(GL_ARRAY_BUFFER, stream_->name_);
  bool ok = SetWorldArrays(nullptr, streamStride_);
  if (ok) glDrawArrays(GlPrimitive(type), startVertex, GLsizei(count));
  // Unbound again, so that later client-memory pointers are not mistaken for offsets.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return ok ? kOk : kErrInvalidCall;
}

// Two ranges are checked: the indices read must lie in the index buffer, and the vertices named by
// minIndex and vertexCount in the vertex buffer. The index values themselves must stay within that
// second range, which GL is given as a promise.
Result Device::DrawIndexedPrimitive(Primitive type, int minIndex, int vertexCount, int startIndex,
                                    int primitiveCount) {
  if (!ready_) return kErrNoDevice;
  if (!stream_ || !indices_ || streamStride_ <= 0 || primitiveCount <= 0 || startIndex < 0 || minIndex < 0 ||
      vertexCount <= 0)
    return kErrInvalidCall;
  int64_t count = VertexCountOf(type, primitiveCount);
  size_t indexSize = indices_->wide_ ? 4 : 2;
  if (startIndex + count > int64_t(indices_->size_ / indexSize)) return kErrInvalidCall;
  if (int64_t(minIndex) + vertexCount > int64_t(stream_->size_ / size_t(streamStride_))) return kErrInvalidCall;
  ++drawCalls_;
  ApplyState(false);
  glBindBuffer(GL_ARRAY_BUFFER, stream_->name_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->name_);
  bool ok = SetWorldArrays(nullptr, streamStride_);
  if (ok)
    glDrawRangeElements(GlPrimitive(type), GLuint(minIndex), GLuint(minIndex + vertexCount - 1), GLsizei(count),
                        indices_->wide_ ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(uintptr_t(startIndex) * indexSize));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return ok ? kOk : kErrInvalidCall;
}

Result Device::DrawPrimitiveUP(Primitive type, int primitiveCount, const void* vertices, int stride) {
  if (!ready_) return kErrNoDevice;
  if (!vertices || primitiveCount <= 0 || stride <= 0) return kErrInvalidCall;
  ++drawCalls_;
  ApplyState(false);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The vertices are read straight from the caller's memory during the draw and no copy is kept,
  // so they can be freed once this returns.
  if (!SetWorldArrays(static_cast<const uint8_t*>(vertices), stride)) return kErrInvalidCall;
  glDrawArrays(GlPrimitive(type), 0, GLsizei(VertexCountOf(type, primitiveCount)));
  return kOk;
}

void Device::BindForUpload(unsigned name) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, name);
  // The upload displaces whatever stage 0 had bound, so ApplyState is told to bind it again.
  textureDirty_[0] = true;
}

Result Device::CreateTexture(const plat::Image& source, Texture** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  if (!ready_) return kErrNoDevice;
  if (source.width <= 0 || source.height <= 0 ||
      source.rgba.size() != size_t(source.width) * size_t(source.height) * 4)
    return kErrInvalidData;
  // Larger than the hardware takes: scale down to fit, as the original loader did.
  const plat::Image* img = &source;
  plat::Image fitted;
  if (source.width > maxTextureSize_ || source.height > maxTextureSize_) {
    // Each side is limited by itself: with a maximum of 2048, an image of 4096 by 1024 becomes
    // 2048 by 1024. Texture coordinates run from 0 to 1, so the mapping onto the geometry is
    // unchanged.
    fitted = plat::ResizeImage(source, std::min(source.width, maxTextureSize_), std::min(source.height, maxTextureSize_));
    img = &fitted;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  if (!name) return kErrOutOfMemory;
  BindForUpload(name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img->width, img->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img->rgba.data());
  // The mip chain is built for every texture, so a stage can switch to a mip filter at any time.
  glGenerateMipmap(GL_TEXTURE_2D);
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    return err == GL_OUT_OF_MEMORY ? kErrOutOfMemory : kErrInvalidData;
  }
  Texture* t = new Texture();
  t->device_ = this;
  t->name_ = name;
  // These hold the size actually uploaded, which is smaller than the source's after a scale-down.
  t->width_ = img->width;
  t->height_ = img->height;
  textures_.insert(t);
  *out = t;
  return kOk;
}

Result Device::CreateTextureFromFileInMemory(const void* data, size_t size, int width, int height,
                                             uint32_t colourKey, Texture** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  if (!ready_) return kErrNoDevice;
  plat::Image img;
  std::string why;
  if (!plat::DecodeImage(static_cast<const uint8_t*>(data), size, &img, &why)) return kErrInvalidData;
  // A key of zero means no keying. It runs before the resize, so it compares decoded pixels and
  // not resampled ones.
  if (colourKey) plat::ApplyColourKey(&img, colourKey);
  // A width or height of zero or less takes the image's own. The limit is checked before resizing,
  // so an excessive request does no work.
  int w = width > 0 ? width : img.width;
  int h = height > 0 ? height : img.height;
  if (w > plat::kMaxImageSide || h > plat::kMaxImageSide) return kErrInvalidCall;
  if (w != img.width || h != img.height) img = plat::ResizeImage(img, w, h);
  return CreateTexture(img, out);
}

Result Device::CreateTextureFromFile(const std::string& path, int width, int height, uint32_t colourKey,
                                     Texture** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  std::vector<uint8_t> bytes;
  // The limit is 256 MiB. A file that is absent, unreadable or larger than that gives kErrNotFound
  // in each case.
  if (!plat::ReadWholeFile(path, &bytes, size_t(256) << 20)) return kErrNotFound;
  return CreateTextureFromFileInMemory(bytes.data(), bytes.size(), width, height, colourKey, out);
}

void Device::FreeTexture(Texture* t) {
  if (textures_.erase(t) && ready_ && t->name_) {
    GLuint name = t->name_;
    glDeleteTextures(1, &name);
  }
  // The texture may be bound to several stages, so all slots are searched, including those beyond
  // units_.
  for (int s = 0; s < kMaxStages; ++s)
    if (stageTextures_[s] == t) {
      stageTextures_[s] = nullptr;
      textureDirty_[s] = true;
      stageDirty_[s] = true;
    }
  t->device_ = nullptr;
  t->name_ = 0;
}

// Pre-transformed vertices are never fogged, as on the original device.
void Device::ApplyFog(bool screenSpace) {
  // Fog needs a world draw, the enable state and linear mode together; any other vertex mode
  // leaves it off.
  const bool on = !screenSpace && rs_[kRsFogEnable] && rs_[kRsFogVertexMode] == kFogLinear;
  // The same render states give a different result when the kind of draw changes, so the switch
  // last sent is compared as well. A fog colour set before a screen draw is not lost: that draw
  // clears its flag, but the next world draw turns fog on and sends all the values again.
  if (!rsDirty_[kRsFogEnable] && !rsDirty_[kRsFogVertexMode] && !rsDirty_[kRsFogColor] && !rsDirty_[kRsFogStart] &&
      !rsDirty_[kRsFogEnd] && !rsDirty_[kRsRangeFogEnable] && fogApplied_ == on && haveFogApplied_)
    return;
  haveFogApplied_ = true;
  fogApplied_ = on;
  if (!on) {
    glDisable(GL_FOG);
    return;
  }
  const uint32_t c = rs_[kRsFogColor];
  const GLfloat colour[4] = {float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f, float(c & 255) / 255.0f,
                             float(c >> 24) / 255.0f};
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogfv(GL_FOG_COLOR, colour);
  glFogf(GL_FOG_START, BitsFloat(rs_[kRsFogStart]));
  glFogf(GL_FOG_END, BitsFloat(rs_[kRsFogEnd]));
  // Without the extension GL picks the fog distance itself, and kRsRangeFogEnable has no effect;
  // GetCaps reports this through fogRange.
  if (epoxy_has_gl_extension("GL_NV_fog_distance"))
    glFogi(GL_FOG_DISTANCE_MODE_NV, rs_[kRsRangeFogEnable] ? GL_EYE_RADIAL_NV : GL_EYE_PLANE_ABSOLUTE_NV);
  glEnable(GL_FOG);
}

DeviceCaps Device::GetCaps() const {
  DeviceCaps caps;
  // Before Init the caps keep their default values and no GL query is made.
  if (!ready_) return caps;
  caps.maxSimultaneousTextures = units_;
  caps.fogRange = epoxy_has_gl_extension("GL_NV_fog_distance");
  return caps;
}

size_t Device::AvailableTextureMemory() const {
  if (!ready_) return 0;
  // Four entries are needed because the second extension's query writes four integers; the first
  // of them is used.
  GLint kb[4] = {0, 0, 0, 0};
  if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
    glGetIntegerv(0x9049, kb);  // current available video memory, in KiB
    // Negative readings count as zero before the conversion to an unsigned byte count: 1024 KiB
    // gives 1048576 bytes.
    return size_t(std::max(0, int(kb[0]))) * 1024;
  }
  if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
    glGetIntegerv(0x87FC, kb);  // free texture memory, in KiB
    return size_t(std::max(0, int(kb[0]))) * 1024;
  }
  // Zero also stands for "not known", when the driver offers neither extension.
  return 0;
}

void Device::EvictManagedResources() {}

// The stencil states, sent with the other render states before a draw.
void Device::ApplyStencil() {
  if (rsDirty_[kRsStencilEnable]) rs_[kRsStencilEnable] ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
  // GL takes function, reference and mask in one call, so a change to any of them sends all three.
  // They are cut to 8 bits, as Clear does with its stencil value.
  if (rsDirty_[kRsStencilFunc] || rsDirty_[kRsStencilRef] || rsDirty_[kRsStencilMask])
    glStencilFunc(GlCompare(rs_[kRsStencilFunc]), GLint(rs_[kRsStencilRef] & 0xFF), GLuint(rs_[kRsStencilMask] & 0xFF));
  if (rsDirty_[kRsStencilFail] || rsDirty_[kRsStencilZFail] || rsDirty_[kRsStencilPass])
    glStencilOp(GlStencilOp(rs_[kRsStencilFail]), GlStencilOp(rs_[kRsStencilZFail]), GlStencilOp(rs_[kRsStencilPass]));
  if (rsDirty_[kRsStencilWriteMask]) glStencilMask(GLuint(rs_[kRsStencilWriteMask] & 0xFF));
}

}  // namespace gfx
