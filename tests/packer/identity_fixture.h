// Icon files and settings for the tests of the installer's identity (its
// icon and version information), shared by the Linux and the Windows tests
// so that both ztpacks get the same input. Icons are made here, image by
// image, with the layout the .ico format gives them.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package/portable/crc32.h"

namespace ztpack::fixture {

struct IconShape {
  int size;  // pixels; 256 is stored as 0 in the directory
  int bits;  // 4, 8 or 32 for a bitmap
  bool png;  // a PNG image (32-bit RGBA) instead of a bitmap
};

inline void Add16(std::string& b, uint32_t v) {
  b += char(v & 0xFF);
  b += char((v >> 8) & 0xFF);
}
inline void Add32(std::string& b, uint32_t v) {
  Add16(b, v & 0xFFFF);
  Add16(b, v >> 16);
}
inline void Add32BigEndian(std::string& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b += char((v >> shift) & 0xFF);
}

// A bitmap as icons store it: the header with twice the height (colour
// rows, then the mask), the palette, the colour rows and the mask rows.
// seed varies the pixels, so that different icons differ.
inline std::string IconBitmap(int size, int bits, int seed) {
  std::string b;
  Add32(b, 40);
  Add32(b, uint32_t(size));
  Add32(b, uint32_t(2 * size));
  Add16(b, 1);
  Add16(b, uint32_t(bits));
  for (int i = 0; i < 6; ++i) Add32(b, 0);
  if (bits <= 8) {
    for (int i = 0; i < (1 << bits); ++i) Add32(b, uint32_t(i * 0x010305 + seed) & 0xFFFFFF);
  }
  const int row = (size * bits + 31) / 32 * 4, mask_row = (size + 31) / 32 * 4;
  for (int i = 0; i < row * size; ++i) b += char((i * 7 + seed) & 0xFF);
  b.append(size_t(mask_row * size), '\0');
  return b;
}

inline std::string PngChunk(const char* type, const std::string& data) {
  std::string chunk;
  Add32BigEndian(chunk, uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  chunk += body;
  Add32BigEndian(chunk, zt::Crc32(body.data(), body.size()));
  return chunk;
}

// A valid RGBA PNG, its pixels in stored (uncompressed) deflate blocks.
inline std::string Png(int size, int seed) {
  std::string raw;
  for (int y = 0; y < size; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < 4 * size; ++x) raw += char((x + y + seed) & 0xFF);
  }
  std::string z = "\x78\x01";
  for (size_t at = 0; at < raw.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z += char(at + n == raw.size() ? 1 : 0);
    Add16(z, uint32_t(n));
    Add16(z, uint32_t(~n & 0xFFFF));
    z += raw.substr(at, n);
  }
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Add32BigEndian(z, b << 16 | a);
  std::string header;
  Add32BigEndian(header, uint32_t(size));
  Add32BigEndian(header, uint32_t(size));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", z) + PngChunk("IEND", "");
}

inline std::string IconImageOf(const IconShape& shape, int seed) {
  return shape.png ? Png(shape.size, seed) : IconBitmap(shape.size, shape.bits, seed);
}

// An .ico file: its directory, then the images back to back.
inline std::string IconFile(const std::vector<IconShape>& shapes, int seed = 1) {
  std::string file;
  Add16(file, 0);
  Add16(file, 1);
  Add16(file, uint32_t(shapes.size()));
  std::string images;
  size_t offset = 6 + 16 * shapes.size();
  for (const IconShape& shape : shapes) {
    const std::string image = IconImageOf(shape, seed++);
    file += char(shape.size & 0xFF);
    file += char(shape.size & 0xFF);
    file += char(!shape.png && shape.bits < 8 ? 1 << shape.bits : 0);
    file += '\0';
    Add16(file, 1);
    Add16(file, uint32_t(shape.png ? 32 : shape.bits));
    Add32(file, uint32_t(image.size()));
    Add32(file, uint32_t(offset));
    offset += image.size();
    images += image;
  }
  return file + images;
}

// The settings of an installer with version information: a publisher in
// Japanese, so that code page 932 text reaches the UTF-16 strings.
constexpr char kIdentitySettings[] =
    "[Preference]\n"
    "DefaultDirectory=%Program Files%\\ZT Sample\n"
    "UninstallName=ZT サンプル\n"
    "DisplayVersion=1.2.3\n"
    "Publisher=ゼット工房\n"
    "DisplayIcon=app.exe\n";

// Larger than the stub's own icon (four images, one a 256-pixel PNG).
inline std::vector<IconShape> LargeIcon() { return {{16, 32, false}, {32, 32, false}, {48, 32, false}, {256, 32, true}}; }

// The checked-in installer's icon: every kind of image, kept small.
inline std::vector<IconShape> GoldenIcon() { return {{16, 8, false}, {32, 32, false}, {64, 32, true}}; }

}  // namespace ztpack::fixture
