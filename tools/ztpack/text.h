// Text as the packer meets it: UTF-8 on the build machine, code page 932
// in the package. Both platforms must give the same bytes for a name, so
// every conversion goes one character at a time and is checked both ways.
#pragma once

#include <string>

namespace ztpack {

// Strict UTF-8 (no overlong forms, no surrogates); false at the first
// malformed sequence.
bool DecodeUtf8(const std::string& utf8, std::u32string* text);
std::string EncodeUtf8(const std::u32string& text);
std::string EncodeUtf8(char32_t c);

// Code page 932 as Windows reads it. A character counts as encodable only
// when it decodes back to itself: converters map some characters one way
// only (U+00A5 to 0x5C, which is the path separator). On failure *bad is
// the first character that cannot be encoded.
bool ToCp932(const std::u32string& text, std::string* bytes, char32_t* bad);
bool FromCp932(const std::string& bytes, std::u32string* text);
// For messages and listings: UTF-8, with \xNN for bytes that do not decode
// and for control characters.
std::string Cp932ToDisplay(const std::string& bytes);
std::string ToDisplay(const std::u32string& text);

// The installer compares names without regard to letter case; these are
// the case pairs code page 932 can hold (Latin, full-width Latin, Greek,
// Cyrillic, Roman numerals).
char32_t FoldCase(char32_t c);
std::u32string FoldCase(const std::u32string& text);

// "'X' (U+0058)" for messages about one character.
std::string DescribeCharacter(char32_t c);

}  // namespace ztpack
