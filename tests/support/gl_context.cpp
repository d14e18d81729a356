/*
 * Gives drawing tests a hidden double-buffered window with a current GL context, reads the drawn
 * picture back, and makes textures from ARGB words. Create must succeed before anything is drawn
 * or read, and Destroy undoes it and may be called repeatedly.
 */
#include "support/gl_context.h"

#include "platform/gfx_device.h"
#include "platform/image.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>

namespace testgl {

bool GlContext::Create(int width, int height) {
  // A second Create lets go of the first window and context instead of leaking them.
  Destroy();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return false;
  }
  // SDL uses these attributes when it creates the window and the context, so they have to be set
  // before either.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* w = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) {
    std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_GLContext c = SDL_GL_CreateContext(w);
  if (!c) {
    std::fprintf(stderr, "GL context: %s\n", SDL_GetError());
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_GL_MakeCurrent(w, c);
  // The members are set only after every step has worked; the failure paths above clean up
  // themselves and leave nothing for Destroy.
  window_ = w;
  context_ = c;
  width_ = width;
  height_ = height;
  glViewport(0, 0, width, height);
  return true;
}

void GlContext::Destroy() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) {
    SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    // Tied to the window, so each successful Create is matched by exactly one quit.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  context_ = nullptr;
  window_ = nullptr;
}

std::vector<uint32_t> GlContext::ReadBack() const {
  std::vector<uint32_t> raw(size_t(width_) * size_t(height_));
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // On a little-endian machine the bytes B, G, R, A form the word 0xAARRGGBB.
  glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, raw.data());
  std::vector<uint32_t> out(raw.size());
  // GL delivers the bottom row first, so rows are swapped: at height 64, row 0 is taken from row
  // 63.
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      out[size_t(y) * size_t(width_) + size_t(x)] = raw[size_t(height_ - 1 - y) * size_t(width_) + size_t(x)];
  return out;
}

gfx::Texture* MakeTexture(gfx::Device* device, int w, int h, const std::vector<uint32_t>& argb) {
  plat::Image img;
  img.width = w;
  img.height = h;
  // Splits each word into R, G, B, A bytes: 0xFF102030 becomes 10 20 30 FF.
  for (uint32_t c : argb) {
    img.rgba.push_back(uint8_t(c >> 16));
    img.rgba.push_back(uint8_t(c >> 8));
    img.rgba.push_back(uint8_t(c));
    img.rgba.push_back(uint8_t(c >> 24));
  }
  gfx::Texture* t = nullptr;
  return device->CreateTexture(img, &t) == gfx::kOk ? t : nullptr;
}

}  // namespace testgl
