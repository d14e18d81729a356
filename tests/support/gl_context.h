// A small hidden SDL window with a GL compatibility context for the tests that draw, and
// back-buffer read-back as ARGB words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {
class Device;
class Texture;
}  // namespace gfx

namespace testgl {

// A texture of w x h ARGB words on the device, or none.
gfx::Texture* MakeTexture(gfx::Device* device, int w, int h, const std::vector<uint32_t>& argb);

class GlContext {
 public:
  GlContext() = default;
  ~GlContext() { Destroy(); }
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool Create(int width, int height);
  void Destroy();
  int Width() const { return width_; }
  int Height() const { return height_; }

  // The back buffer, rows from the top.
  std::vector<uint32_t> ReadBack() const;
  uint32_t Pixel(const std::vector<uint32_t>& image, int x, int y) const {
    return image[size_t(y) * size_t(width_) + size_t(x)];
  }

 private:
  void* window_ = nullptr;
  void* context_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace testgl
