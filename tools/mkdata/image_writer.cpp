/*
 * Encodes canvases as TGA, PNG or JPEG and writes the result to disk. WriteImage picks the format
 * from the path's ending; each encoder takes 8-bit RGBA from the canvas, builds the complete file
 * in memory and hands it to WriteBytes, which creates the parent directory first. An encoding
 * error therefore leaves a file already at that path untouched. The PNG and JPEG libraries report
 * errors by jumping back into the encoder, which cleans up and returns false.
 */
#include "image_writer.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>

#include <jpeglib.h>
#include <png.h>

namespace mkdata {

bool EnsureParentDir(const std::string& path) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has no parent and needs no directory.
  if (parent.empty()) return true;
  std::filesystem::create_directories(parent, ec);
  // The error code decides, because create_directories also returns false when the directory
  // already exists.
  return !ec;
}

bool WriteBytes(const std::string& path, const void* data, size_t size) {
  if (!EnsureParentDir(path)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = std::fwrite(data, 1, size, f) == size;
  // Closing flushes buffered data, so a full disk may show only here. fclose stands first in the
  // expression so that the file is closed even after a short write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "mkdata: write failed on %s\n", path.c_str());
  return ok;
}

bool WriteText(const std::string& path, const std::string& text) { return WriteBytes(path, text.data(), text.size()); }

bool WriteTga(const std::string& path, const Canvas& image, bool withAlpha) {
  const int w = image.width(), h = image.height();
  std::vector<uint8_t> rgba = image.ToRgba8();
  const int bpp = withAlpha ? 4 : 3;
  // 18 is the size of the TGA header; bytes not set below stay zero.
  std::vector<uint8_t> out(18 + size_t(w) * h * bpp);
  out[2] = 2;  // uncompressed true colour
  // Sizes are stored low byte first: 512 becomes 0, 2.
  out[12] = uint8_t(w & 255);
  out[13] = uint8_t(w >> 8);
  out[14] = uint8_t(h & 255);
  out[15] = uint8_t(h >> 8);
  out[16] = uint8_t(bpp * 8);
  out[17] = uint8_t((withAlpha ? 8 : 0) | 0x20);  // alpha bits; rows from the top
  size_t o = 18;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      // TGA keeps its pixels in blue, green, red order.
      out[o++] = p[2];
      out[o++] = p[1];
      out[o++] = p[0];
      if (withAlpha) out[o++] = p[3];
    }
  return WriteBytes(path, out.data(), out.size());
}

namespace {

struct PngSink {
  std::vector<uint8_t> bytes;
};

// libpng delivers the file in many pieces, in order, so appending them rebuilds it.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->bytes.insert(sink->bytes.end(), data, data + length);
}

void PngFlush(png_structp) {}

}  // namespace

bool WritePng(const std::string& path, const Canvas& image, bool withAlpha) {
  const int w = image.width(), h = image.height();
  std::vector<uint8_t> rgba = image.ToRgba8();
  std::vector<uint8_t> rows(size_t(w) * h * (withAlpha ? 4 : 3));
  for (size_t i = 0, o = 0; i < size_t(w) * h; ++i) {
    rows[o++] = rgba[4 * i];
    rows[o++] = rgba[4 * i + 1];
    rows[o++] = rgba[4 * i + 2];
    if (withAlpha) rows[o++] = rgba[4 * i + 3];
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  PngSink sink;
  // With no error handlers given, libpng's own jump to this point on failure. The vectors and the
  // sink are declared before it, so returning from here still destroys them.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fprintf(stderr, "mkdata: PNG encoding failed for %s\n", path.c_str());
    return false;
  }
  png_set_write_fn(png, &sink, PngWrite, PngFlush);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = size_t(w) * (withAlpha ? 4 : 3);
  for (int y = 0; y < h; ++y) png_write_row(png, &rows[size_t(y) * stride]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return WriteBytes(path, sink.bytes.data(), sink.bytes.size());
}

namespace {

// mgr has to stay the first member: JpegFail casts the library's pointer to it back to the whole
// struct.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// The library's default handler ends the process, and a replacement must not return, so this one
// jumps back to WriteJpeg.
void JpegFail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  longjmp(err->jump, 1);
}

}  // namespace

bool WriteJpeg(const std::string& path, const Canvas& image, int quality) {
  const int w = image.width(), h = image.height();
  std::vector<uint8_t> rgba = image.ToRgba8();
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  // JPEG has no alpha, so colours are laid over black. Adding 127 rounds to nearest: 200 at alpha
  // 130 gives 26127 / 255 = 102, where plain division would give 101.
  for (size_t i = 0; i < size_t(w) * h; ++i)
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = uint8_t((rgba[4 * i + c] * rgba[4 * i + 3] + 127) / 255);

  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    std::fprintf(stderr, "mkdata: JPEG encoding failed for %s\n", path.c_str());
    return false;
  }
  jpeg_create_compress(&cinfo);
  // Given a null buffer, the library allocates one with malloc and enlarges it as needed; it
  // belongs to this function, which has to free it.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; quality and coding
  // options follow because this call would overwrite them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.optimize_coding = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  // Writing a row advances next_scanline, which is what ends the loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &rgb[size_t(cinfo.next_scanline) * w * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Buffer and size are final only after this call. Destroying the compressor leaves the buffer
  // alone, so it can still be written out.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  bool ok = WriteBytes(path, buffer, size);
  std::free(buffer);
  return ok;
}

// The canvas is taken by value, so bleeding its colours does not alter the caller's image.
bool WriteImage(const std::string& path, Canvas image) {
  auto ends = [&](const char* ext) {
    size_t n = std::char_traits<char>::length(ext);
    // The length test comes first because the subtraction would wrap on a path shorter than the
    // ending. Case matters: ".PNG" does not match.
    return path.size() >= n && path.compare(path.size() - n, n, ext) == 0;
  };
  if (ends(".jpg")) return WriteJpeg(path, image);
  bool alpha = image.HasTransparency();
  if (alpha) image.BleedColours();
  if (ends(".png")) return WritePng(path, image, alpha);
  // Any other ending lands here, and the alpha channel is kept even for an opaque image, while PNG
  // drops it.
  return WriteTga(path, image, true);
}

}  // namespace mkdata
