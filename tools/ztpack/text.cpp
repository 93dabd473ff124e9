/*
 * Converts text between UTF-8, code points and code page 932, one character at a time. ASCII and
 * half-width katakana are mapped inline; any other character goes to the platform's converter (the
 * Windows code page calls or glibc's iconv), and a result is kept only when it is two bytes that
 * decode back to the same character. Encoding results, failures included, are cached per
 * character. The display helpers write bytes that do not decode, and control characters, as \xNN
 * escapes.
 */
#include "ztpack/text.h"

#include <stdint.h>
#include <stdio.h>

#include <unordered_map>

#include "package/portable/entry_name.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace ztpack {

namespace {

constexpr unsigned kCodePage = 932;

// A second byte must lie in 0x40–0xFC other than 0x7F; checking this first means the platform is
// never asked to decode a pair that cannot be one.
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The platform's table for one double-byte character, or one character
// outside ASCII and half-width katakana (which are fixed and done inline).
#ifdef _WIN32

bool PlatformEncode(char32_t c, std::string* bytes) {
  // A character above U+FFFF, or a surrogate, does not fit the single wchar_t passed in, so it is
  // refused before the call.
  if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  const wchar_t wide = wchar_t(c);
  char out[4];
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, &wide, 1, out, sizeof out, nullptr, &used_default);
  // WC_NO_BEST_FIT_CHARS and used_default make an approximated or substituted character count as a
  // failure instead of yielding bytes.
  if (n <= 0 || used_default) return false;
  bytes->assign(out, size_t(n));
  return true;
}

bool PlatformDecode(const char* bytes, size_t size, char32_t* c) {
  wchar_t wide[2];
  const int n = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, int(size), wide, 2);
  if (n != 1) return false;
  *c = wide[0];
  return true;
}

#else

// glibc's CP932 table, through descriptors opened once and kept.
iconv_t Descriptor(bool encode) {
  static const iconv_t encoder = iconv_open("CP932", "UTF-32LE");
  static const iconv_t decoder = iconv_open("UTF-32LE", "CP932");
  return encode ? encoder : decoder;
}

bool Convert(iconv_t cd, const char* in, size_t in_size, char* out, size_t* out_size) {
  if (cd == iconv_t(-1)) return false;
  // Resets the shift state so that nothing left from an earlier failed conversion affects this
  // one; the descriptors are shared by every call.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in_pointer = const_cast<char*>(in);
  size_t in_left = in_size;
  char* out_pointer = out;
  size_t out_left = *out_size;
  if (iconv(cd, &in_pointer, &in_left, &out_pointer, &out_left) == size_t(-1) || in_left != 0) return false;
  *out_size -= out_left;
  return true;
}

bool PlatformEncode(char32_t c, std::string* bytes) {
  // The character is laid out little-endian, as the UTF-32LE descriptor expects: U+3042 becomes 42
  // 30 00 00.
  const unsigned char in[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
  char out[8];
  size_t size = sizeof out;
  if (!Convert(Descriptor(true), reinterpret_cast<const char*>(in), 4, out, &size)) return false;
  bytes->assign(out, size);
  return true;
}

bool PlatformDecode(const char* bytes, size_t size, char32_t* c) {
  unsigned char out[8];
  size_t out_size = sizeof out;
  if (!Convert(Descriptor(false), bytes, size, reinterpret_cast<char*>(out), &out_size) || out_size != 4) {
    return false;
  }
  *c = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
  return true;
}

#endif

// Decodes the character at bytes[i]; returns its length, 0 when invalid.
size_t DecodeOne(const std::string& bytes, size_t i, char32_t* c) {
  const unsigned char b = bytes[i];
  if (b < 0x80) {
    *c = b;
    return 1;
  }
  // The single bytes 0xA1–0xDF map linearly upward from U+FF61, so 0xB1 gives U+FF61 + 0x10 =
  // U+FF71.
  if (b >= 0xA1 && b <= 0xDF) {
    *c = 0xFF61 + (b - 0xA1);
    return 1;
  }
  // A lead byte needs a valid trail byte after it. A lead byte at the end of the input, or one
  // followed by anything else, gives 0, and callers treat it as invalid.
  if (!zt::IsCp932LeadByte(b) || i + 1 >= bytes.size() || !IsTrailByte(bytes[i + 1])) return 0;
  return PlatformDecode(bytes.data() + i, 2, c) ? 2 : 0;
}

bool EncodeOne(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(char(c));
    return true;
  }
  if (c >= 0xFF61 && c <= 0xFF9F) {
    out->push_back(char(0xA1 + (c - 0xFF61)));
    return true;
  }
  // A failure is cached as an empty string, which no successful form can be.
  static std::unordered_map<char32_t, std::string> cache;
  auto found = cache.find(c);
  if (found == cache.end()) {
    std::string bytes;
    char32_t back = 0;
    // Only a double-byte form that decodes back to c is taken.
    if (!PlatformEncode(c, &bytes) || bytes.size() != 2 || DecodeOne(bytes, 0, &back) != 2 || back != c) {
      bytes.clear();
    }
    found = cache.emplace(c, bytes).first;
  }
  if (found->second.empty()) return false;
  *out += found->second;
  return true;
}

}  // namespace

bool DecodeUtf8(const std::string& utf8, std::u32string* text) {
  text->clear();
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = utf8[i];
    size_t length;
    char32_t c;
    if (b < 0x80) {
      length = 1;
      c = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      c = b & 0x07;
    } else {
      // The lead byte alone fixes the length. Bytes 0x80–0xC1, and 0xF5 and above, start no valid
      // sequence, so decoding stops with false.
      return false;
    }
    if (i + length > utf8.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char t = utf8[i + k];
      if ((t & 0xC0) != 0x80) return false;
      c = c << 6 | (t & 0x3F);
    }
    // smallest, indexed by length, catches overlong forms: E0 80 AF decodes to 0x2F, which is
    // below the 0x800 that a three-byte form needs, so it fails.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    text->push_back(c);
    i += length;
  }
  return true;
}

// U+00E9 takes the two-byte branch: 0xC0 | 0x03 and 0x80 | 0x29 give C3 A9.
std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

std::string EncodeUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) out += EncodeUtf8(c);
  return out;
}

// Stops at the first character that has no form. bytes then holds only what came before it, and
// bad is written only when it is non-null.
bool ToCp932(const std::u32string& text, std::string* bytes, char32_t* bad) {
  bytes->clear();
  for (char32_t c : text) {
    if (!EncodeOne(c, bytes)) {
      if (bad) *bad = c;
      return false;
    }
  }
  return true;
}

bool FromCp932(const std::string& bytes, std::u32string* text) {
  text->clear();
  for (size_t i = 0; i < bytes.size();) {
    char32_t c;
    const size_t n = DecodeOne(bytes, i, &c);
    if (n == 0) return false;
    text->push_back(c);
    i += n;
  }
  return true;
}

namespace {

void AppendEscaped(std::string* out, unsigned char b) {
  char escape[8];
  snprintf(escape, sizeof escape, "\\x%02X", b);
  *out += escape;
}

}  // namespace

std::string Cp932ToDisplay(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    char32_t c;
    const size_t n = DecodeOne(bytes, i, &c);
    // An undecodable or control byte is escaped on its own, and the scan resumes at the very next
    // byte, so a bad lead byte does not swallow the byte after it.
    if (n == 0 || c < 0x20 || c == 0x7F) {
      AppendEscaped(&out, bytes[i]);
      ++i;
    } else {
      out += EncodeUtf8(c);
      i += n;
    }
  }
  return out;
}

std::string ToDisplay(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x20 || c == 0x7F) AppendEscaped(&out, uint8_t(c));
    else out += EncodeUtf8(c);
  }
  return out;
}

// Maps upper case to lower case by a fixed offset for each range; U+FF21 (full-width A) + 0x20
// gives U+FF41.
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;              // full-width Latin
  if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return c + 0x20;  // Greek
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;              // Cyrillic
  if (c == 0x0401) return 0x0451;                               // Cyrillic Io
  if (c >= 0x2160 && c <= 0x216F) return c + 0x10;              // Roman numerals
  return c;
}

std::u32string FoldCase(const std::u32string& text) {
  std::u32string out = text;
  for (char32_t& c : out) c = FoldCase(c);
  return out;
}

std::string DescribeCharacter(char32_t c) {
  char code[16];
  snprintf(code, sizeof code, "U+%04X", unsigned(c));
  if (c < 0x20 || c == 0x7F) return code;
  return "'" + EncodeUtf8(c) + "' (" + code + ")";
}

}  // namespace ztpack
