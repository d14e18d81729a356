/*
 * Implements the Display interface with one SDL window and its OpenGL context. SDL events pass
 * through registered listeners and are then translated into window events, which also update the
 * focus, minimised and device-status flags that the framework queries. Drawing helpers work on the
 * default framebuffer and put back the GL state they change, because the device caches its own
 * view of that state. Present runs the gamma table over the back buffer before the swap. Init must
 * succeed before a window is created, and calls that need a window or context return early without
 * one.
 */
#include "platform/display.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"

namespace plat {

int FormatBits(int format) {
  return (format == kFormatR8G8B8 || format == kFormatA8R8G8B8 || format == kFormatX8R8G8B8) ? 32 : 16;
}

bool IsIdentityRamp(const uint16_t red[256], const uint16_t green[256], const uint16_t blue[256]) {
  const uint16_t* ramps[3] = {red, green, blue};
  // The tolerance of 257 is one 8-bit level on the 16-bit scale: level 128 maps to 32896, and
  // entries from 32639 to 33153 pass. A single entry outside its range makes the ramp count as
  // non-identity.
  for (const uint16_t* r : ramps)
    for (int i = 0; i < 256; ++i)
      if (std::abs(int(r[i]) - i * 257) > 257) return false;
  return true;
}

namespace {

constexpr int kMaxListeners = 8;
// Empty slots are null and may lie between used ones, since removal does not shift the table.
void (*g_listeners[kMaxListeners])(const void*) = {};

int SdlFormatToOurs(uint32_t sdlFormat) {
  int bits = SDL_BITSPERPIXEL(sdlFormat);
  if (bits == 16 || bits == 15) {
    if (sdlFormat == SDL_PIXELFORMAT_RGB565) return kFormatR5G6B5;
    if (sdlFormat == SDL_PIXELFORMAT_ARGB1555) return kFormatA1R5G5B5;
    return kFormatX1R5G5B5;
  }
  // SDL counts only colour bits, so a 32-bit pixel without alpha also reports 24. The byte size
  // separates packed three-byte pixels from those, which fall through to X8R8G8B8.
  if (bits == 24 && SDL_BYTESPERPIXEL(sdlFormat) == 3) return kFormatR8G8B8;
  return kFormatX8R8G8B8;
}

// Binds the default framebuffer for drawing and reading while it lives, so that a render
// target chosen by the device does not catch our clears, read-backs and gamma pass.
class DefaultFramebuffer {
 public:
  // Remembers both bindings, as drawing and reading may use different framebuffers. Zero already
  // means the default one, so no bind is needed then or on the way out.
  DefaultFramebuffer() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
    if (draw_) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (read_) glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  }
  ~DefaultFramebuffer() {
    if (draw_) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_));
    if (read_) glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_));
  }

 private:
  GLint draw_ = 0;
  GLint read_ = 0;
};

class SdlDisplayImpl final : public Display {
 public:
  bool Init() override {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // Our own SIGINT/SIGTERM handlers run the game's shut-down; SDL must not replace them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // Registered once and kept across Shutdown and a later Init, so repeated starts do not use up
    // event numbers. SDL returns the largest 32-bit value when none are left, which PostClose
    // checks for.
    if (closeEventType_ == 0) closeEventType_ = SDL_RegisterEvents(1);
    return true;
  }

  void Shutdown() override {
    DestroyWindow();
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  std::string AdapterName() override {
    const char* n = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetDisplayName(0) : nullptr;
    return n ? n : "";
  }

  std::string DriverName() override {
    const char* n = SDL_GetCurrentVideoDriver();
    return n ? n : "";
  }

  DisplayMode DesktopMode() override {
    // Keeps the struct's 0 x 0 size and default format when SDL cannot report the desktop mode.
    DisplayMode m;
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0) {
      m.width = dm.w;
      m.height = dm.h;
      m.format = SdlFormatToOurs(dm.format);
    }
    return m;
  }

  std::vector<DisplayMode> SystemModes() override {
    std::vector<DisplayMode> modes;
    // A negative count signals an error; the loop then does not run and the list is empty.
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode dm;
      if (SDL_GetDisplayMode(0, i, &dm) != 0) continue;
      modes.push_back({dm.w, dm.h, SdlFormatToOurs(dm.format)});
    }
    return modes;
  }

  // Tries depth and stencil sizes from best to least, for example 24/8, 24/0, 16/0 when a stencil
  // is wanted. An existing window is kept as it is and the arguments are ignored. The members are
  // set only once both window and context exist, so a failed call leaves the display without a
  // window.
  bool CreateWindow(int w, int h, int x, int y, bool wantStencil) override {
    if (window_) return true;
    struct Attempt { int depth, stencil; };
    const Attempt withStencil[] = {{24, 8}, {24, 0}, {16, 0}};
    const Attempt withoutStencil[] = {{24, 0}, {16, 0}};
    const Attempt* attempts = wantStencil ? withStencil : withoutStencil;
    int count = wantStencil ? 3 : 2;
    for (int a = 0; a < count; ++a) {
      // The attributes take effect when a window and context are created, so they are set before
      // each attempt and the window is made anew each time.
      SDL_GL_ResetAttributes();
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, attempts[a].depth);
      SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, attempts[a].stencil);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      SDL_Window* win = SDL_CreateWindow("", x, y, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
      if (!win) continue;
      SDL_GLContext ctx = SDL_GL_CreateContext(win);
      if (!ctx) {
        SDL_DestroyWindow(win);
        continue;
      }
      window_ = win;
      context_ = ctx;
      SDL_GL_MakeCurrent(window_, context_);
      SDL_GL_SetSwapInterval(0);
      // The driver may grant other sizes than were requested, so the actual ones are read from the
      // context. Each query starts from 0 in case it writes nothing.
      GLint bits = 0;
      glGetIntegerv(GL_DEPTH_BITS, &bits);
      depthBits_ = bits;
      bits = 0;
      glGetIntegerv(GL_STENCIL_BITS, &bits);
      stencilBits_ = bits;
      // A new window starts with a clean device status, whatever happened to the one before it.
      minimized_ = false;
      lost_ = false;
      needsReset_ = false;
      // Takes the starting state from the window itself; later changes arrive as focus events in
      // Translate.
      focus_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
      if (!title_.empty()) SDL_SetWindowTitle(window_, title_.c_str());
      return true;
    }
    return false;
  }

  void DestroyWindow() override {
    // The context goes before the window it was created for.
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
    focus_ = false;
  }

  bool HasWindow() override { return window_ != nullptr; }
  bool HasGlContext() override { return context_ != nullptr; }
  int DepthBits() override { return depthBits_; }
  int StencilBits() override { return stencilBits_; }

  std::string RendererName() override {
    if (!context_) return "";
    const GLubyte* r = glGetString(GL_RENDERER);
    return r ? reinterpret_cast<const char*>(r) : "";
  }

  long long AvailableTextureMemory() override {
    if (!context_) return 0;
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
      GLint kb = 0;
      glGetIntegerv(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, &kb);
      // The driver answers in kilobytes. Widening before the multiplication matters: 8388608 KB,
      // or 8 GB, times 1024 does not fit in an int.
      return (long long)kb * 1024;
    }
    if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
      // This query writes four integers, so the array must have four elements even though only the
      // first is used.
      GLint kb[4] = {0, 0, 0, 0};
      glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, kb);
      return (long long)kb[0] * 1024;
    }
    return 0;
  }

  bool SetWindowed(int w, int h) override {
    if (!window_) return false;
    // Full screen is left before the size is set; if leaving fails, the size stays untouched.
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP))
      if (SDL_SetWindowFullscreen(window_, 0) != 0) return false;
    SDL_SetWindowSize(window_, w, h);
    return true;
  }

  bool SetFullscreen(int w, int h) override {
    if (!window_) return false;
    SDL_DisplayMode want;
    // The zeroed format and refresh rate let SDL fall back to the desktop's values when it looks
    // for a match.
    std::memset(&want, 0, sizeof want);
    want.w = w;
    want.h = h;
    SDL_DisplayMode got;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0) display = 0;
    // The closest mode may be larger than the one asked for, so only an exact size is accepted. If
    // 1000 x 700 yields 1024 x 768, or the mode switch fails, the desktop's mode is used instead.
    if (SDL_GetClosestDisplayMode(display, &want, &got) && got.w == w && got.h == h &&
        SDL_SetWindowDisplayMode(window_, &got) == 0) {
      if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0) return true;
    }
    return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
  }

  bool IsFullscreen() override {
    return window_ && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP));
  }

  void GetBackBufferSize(int* w, int* h) override {
    *w = 0;
    *h = 0;
    // Asks for the drawable size in pixels, which can differ from the window size on high-density
    // displays. Both outputs stay 0 without a window.
    if (window_) SDL_GL_GetDrawableSize(window_, w, h);
  }

  DeviceStatus TestCooperativeLevel() override {
    // Lost is tested first: a window minimised again before Reset must report Lost until it is
    // back.
    if (lost_) return DeviceStatus::Lost;
    if (needsReset_) return DeviceStatus::NeedsReset;
    return DeviceStatus::Ok;
  }

  bool Reset() override {
    if (!window_) return false;
    needsReset_ = false;
    return true;
  }

  void Clear(uint32_t argb) override {
    if (!context_) return;
    // Declared before the attributes are pushed, so they are popped while the default framebuffer
    // is still bound and the earlier binding returns last.
    DefaultFramebuffer fb;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_SCISSOR_BIT);
    // The scissor box and the write masks also limit glClear, so they are opened to cover the
    // whole buffer.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);
    // Splits the packed colour into channels: 0xFF336699 gives red 0.2, green 0.4, blue 0.6 and
    // alpha 1.
    glClearColor(((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
                 ((argb >> 24) & 255) / 255.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glPopAttrib();
  }

  bool Present() override {
    if (!window_) return false;
    // Must come before the swap, as the back buffer's contents are undefined afterwards.
    ApplyGammaPass();
    SDL_GL_SwapWindow(window_);
    return true;
  }

  bool ReadBackBuffer(std::vector<uint8_t>* rgb, int* width, int* height) override {
    if (!context_) return false;
    int w = 0, h = 0;
    GetBackBufferSize(&w, &h);
    if (w <= 0 || h <= 0) return false;
    DefaultFramebuffer fb;
    GLint packBuffer = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer
    // instead of writing to our memory.
    if (packBuffer) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glReadBuffer(GL_BACK);
    // Rows are packed without padding to match the vector's size. At width 3 a row has 9 bytes,
    // while an alignment of 4 would place rows 12 bytes apart and run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    size_t row = size_t(w) * 3;
    std::vector<uint8_t> bottomUp(row * size_t(h));
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glPopClientAttrib();
    glPopAttrib();
    if (packBuffer) glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    rgb->resize(bottomUp.size());
    // GL returns the bottom row first, so the rows are reversed: with h = 3, output row 0 comes
    // from row 2.
    for (int y = 0; y < h; ++y)
      std::memcpy(rgb->data() + size_t(y) * row, bottomUp.data() + size_t(h - 1 - y) * row, row);
    *width = w;
    *height = h;
    return true;
  }

  void SetGammaRamp(const uint16_t red[256], const uint16_t green[256], const uint16_t blue[256]) override {
    gammaIdentity_ = IsIdentityRamp(red, green, blue);
    const uint16_t* ramps[3] = {red, green, blue};
    // Scales 16-bit entries to 8 bits with rounding: 32768 becomes 128 and 65535 becomes 255. The
    // largest product, 65535 * 255 plus the rounding term, fits in 32 bits.
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) gammaTable_[c][i] = uint8_t((uint32_t(ramps[c][i]) * 255u + 32767u) / 65535u);
  }

  // Termination and a pending close are checked before the SDL queue, and both work without a
  // video system. Events that translate to nothing are consumed and the loop goes on, so false
  // means that the queue is empty.
  bool PollEvent(WindowEvent* ev) override {
    if (TakeTermination(ev)) return true;
    if (closePending_) {
      closePending_ = false;
      ev->type = EventType::Close;
      return true;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (Translate(e, ev)) return true;
    }
    return false;
  }

  bool WaitEvent(WindowEvent* ev) override {
    for (;;) {
      if (PollEvent(ev)) return true;
      if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SleepMs(100);
        continue;
      }
      // A timeout, so that a termination request is seen while nothing else happens.
      SDL_Event e;
      // The wait removes the event from the queue, so it must be translated here; the next
      // PollEvent would not see it. An event of no interest just starts another round.
      if (SDL_WaitEventTimeout(&e, 100) && Translate(e, ev)) return true;
    }
  }

  void PostClose() override {
    // Falls back to a flag that PollEvent reads when there is no video system, no event number, or
    // the push is refused, so the request still arrives.
    if (SDL_WasInit(SDL_INIT_VIDEO) && closeEventType_ != 0 && closeEventType_ != uint32_t(-1)) {
      SDL_Event e;
      std::memset(&e, 0, sizeof e);
      e.type = closeEventType_;
      if (SDL_PushEvent(&e) == 1) return;
    }
    closePending_ = true;
  }

  void SetTitle(const char* title) override {
    // Kept even without a window, so that CreateWindow can apply it later.
    title_ = title ? title : "";
    if (window_) SDL_SetWindowTitle(window_, title_.c_str());
  }

  void ShowCursor(bool show) override {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  }

  void ConfineCursor(bool confine) override {
    if (window_) SDL_SetWindowGrab(window_, confine ? SDL_TRUE : SDL_FALSE);
  }

  bool HasFocus() override { return window_ && focus_; }
  bool IsMinimized() override { return window_ && minimized_; }

  // Runs the back buffer through the ramp, so that the ramp reaches our window only and
  // never the desktop. (Mesa's copy with pixel maps leaves blue alone, so the table is
  // applied on the way back.) The device keeps its own record of GL state, so everything
  // touched here is put back.
  void ApplyGammaPass() override {
    if (gammaIdentity_ || !context_) return;
    int w = 0, h = 0;
    GetBackBufferSize(&w, &h);
    if (w <= 0 || h <= 0) return;
    DefaultFramebuffer fb;
    // The program and the pixel buffer bindings are saved by hand, because pushing the attributes
    // does not cover the program. They are unbound so that fixed-function drawing and plain memory
    // pointers work below.
    GLint program = 0, packBuffer = 0, unpackBuffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    if (program) glUseProgram(0);
    if (packBuffer) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (unpackBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // glDrawPixels produces fragments that pass through texturing, so a texture left enabled on
    // some unit would tint the result.
    for (int u = 0; u < units; ++u) {
      glActiveTexture(GLenum(GL_TEXTURE0 + u));
      glDisable(GL_TEXTURE_1D);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_TEXTURE_3D);
      glDisable(GL_TEXTURE_CUBE_MAP);
    }
    glActiveTexture(GL_TEXTURE0);
    // These stages would also alter or reject the redrawn pixels. With the depth test off, the
    // depth buffer is not written either.
    const GLenum off[] = {GL_BLEND,   GL_DEPTH_TEST, GL_STENCIL_TEST,   GL_ALPHA_TEST, GL_SCISSOR_TEST,
                          GL_FOG,     GL_LIGHTING,   GL_COLOR_LOGIC_OP, GL_COLOR_SUM,  GL_DITHER};
    for (GLenum cap : off) glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    // Neutral transfer settings, unit scale and zero bias, keep GL from changing the values on the
    // way out or back; the table alone does the mapping.
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    const GLenum unit[] = {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE};
    const GLenum zero[] = {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS};
    for (GLenum e : unit) glPixelTransferf(e, 1.0f);
    for (GLenum e : zero) glPixelTransferf(e, 0.0f);
    glPixelZoom(1.0f, 1.0f);
    const GLenum store[] = {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                            GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};
    for (GLenum e : store) glPixelStorei(e, 0);
    // Pixels of four bytes make each row a multiple of 4, so this alignment adds no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    // A member rather than a local, so its memory is reused from frame to frame.
    gammaPixels_.resize(size_t(w) * size_t(h) * 4);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, gammaPixels_.data());
    for (size_t i = 0; i < gammaPixels_.size(); i += 4) {
      // Bytes arrive as blue, green, red, alpha, while the table is ordered red, green, blue;
      // hence index 2 for the first byte. Alpha is left as read.
      gammaPixels_[i] = gammaTable_[2][gammaPixels_[i]];
      gammaPixels_[i + 1] = gammaTable_[1][gammaPixels_[i + 1]];
      gammaPixels_[i + 2] = gammaTable_[0][gammaPixels_[i + 2]];
    }
    // Sets the raster position directly in window coordinates, so the device's matrices and
    // viewport have no influence.
    glWindowPos2i(0, 0);
    glDrawPixels(w, h, GL_BGRA, GL_UNSIGNED_BYTE, gammaPixels_.data());

    // The pushed state is popped before the bindings are put back, and the framebuffer follows
    // when fb goes out of scope.
    glPopClientAttrib();
    glPopAttrib();
    if (unpackBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpackBuffer));
    if (packBuffer) glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    if (program) glUseProgram(GLuint(program));
  }

 private:
  // Reports a termination request as a single Close; the request itself stays set, so without the
  // flag each poll would return another one.
  bool TakeTermination(WindowEvent* ev) {
    if (!TerminationRequested() || terminationSeen_) return false;
    terminationSeen_ = true;
    ev->type = EventType::Close;
    return true;
  }

  // Returns true when the event became a window event. Listeners are called first, so they also
  // see events that are dropped here, such as those of other windows.
  bool Translate(const SDL_Event& e, WindowEvent* ev) {
    for (auto* l : g_listeners)
      if (l) l(&e);
    ev->button = 0;
    if (e.type == SDL_QUIT || (closeEventType_ != 0 && e.type == closeEventType_)) {
      ev->type = EventType::Close;
      return true;
    }
    if (e.type == SDL_MOUSEBUTTONDOWN && window_ && e.button.windowID == SDL_GetWindowID(window_)) {
      if (e.button.button == SDL_BUTTON_LEFT) ev->button = 0;
      else if (e.button.button == SDL_BUTTON_RIGHT) ev->button = 1;
      else if (e.button.button == SDL_BUTTON_MIDDLE) ev->button = 2;
      else ev->button = 3 + (e.button.button - SDL_BUTTON_X1);
      ev->type = EventType::ButtonDown;
      return true;
    }
    if (e.type != SDL_WINDOWEVENT || !window_ || e.window.windowID != SDL_GetWindowID(window_)) return false;
    switch (e.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        ev->type = EventType::Close;
        return true;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        focus_ = true;
        ev->type = EventType::FocusGained;
        return true;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        focus_ = false;
        ev->type = EventType::FocusLost;
        return true;
      case SDL_WINDOWEVENT_MINIMIZED:
        minimized_ = true;
        // Only a full-screen window counts as lost; minimising an ordinary one leaves the device
        // status at Ok.
        if (IsFullscreen()) lost_ = true;
        ev->type = EventType::Minimized;
        return true;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
        // Restored and maximised also arrive when the window was not minimised, for example when
        // it is maximised from its normal size. Those are ignored.
        if (!minimized_) return false;
        minimized_ = false;
        // Moves the status from Lost to NeedsReset, which then holds until Reset is called.
        if (lost_) {
          lost_ = false;
          needsReset_ = true;
        }
        ev->type = EventType::Restored;
        return true;
      default:
        return false;
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  uint32_t closeEventType_ = 0;
  int depthBits_ = 0;
  int stencilBits_ = 0;
  bool focus_ = false;
  bool minimized_ = false;
  bool lost_ = false;
  bool needsReset_ = false;
  bool closePending_ = false;
  bool terminationSeen_ = false;
  bool gammaIdentity_ = true;
  uint8_t gammaTable_[3][256] = {};
  std::vector<uint8_t> gammaPixels_;
  std::string title_;
};

}  // namespace

Display& SdlDisplay() {
  static SdlDisplayImpl display;
  return display;
}

void AddEventListener(void (*listener)(const void*)) {
  // The whole table is searched for a duplicate before a slot is filled, as a free slot may come
  // before the listener's existing entry. When all eight slots are taken, the table stays
  // unchanged.
  for (auto*& l : g_listeners)
    if (l == listener) return;
  for (auto*& l : g_listeners)
    if (!l) {
      l = listener;
      return;
    }
}

void RemoveEventListener(void (*listener)(const void*)) {
  // Clearing the slot in place keeps the other entries where they are, so a listener may remove
  // itself while Translate walks the table.
  for (auto*& l : g_listeners)
    if (l == listener) l = nullptr;
}

}  // namespace plat
