/*
 * Builds and reads the Windows resources that make up an installer's identity: its main icon group
 * with its images, and its version-information block. ReadIconFile checks an .ico file and splits
 * it into IconImage records, and ReplaceMainIcon stores them as icon resources plus a group
 * directory that refers to them by id. Version information is written as a tree of nested blocks
 * by Block and walked back by ReadNode and Children. DescribeIdentity reads both parts back for
 * listing and compares them with the stub's resources. Every multi-byte field is little-endian,
 * read and written through the helpers below.
 */
#include "ztpack/identity.h"

#include <algorithm>
#include <set>

#include "ztpack/text.h"

namespace ztpack {

namespace {

// Little-endian reads; the caller must make sure that 2 or 4 bytes exist at `at`.
uint16_t Get16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | uint32_t(Get16(b, at + 2)) << 16; }
// Add16 and Add32 append, while Put16 overwrites in place, so a header can be filled in once its
// size is known.
void Add16(std::string& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}
void Add32(std::string& b, uint32_t v) {
  Add16(b, uint16_t(v));
  Add16(b, uint16_t(v >> 16));
}
void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
// Rounds the size up to a multiple of 4 with zero bytes: 10 becomes 12, and 12 stays 12.
void Pad4(std::string& b) { b.resize((b.size() + 3) / 4 * 4, '\0'); }

const std::string kPngSignature("\x89PNG\r\n\x1A\n", 8);
// File entries end with a 32-bit size and a 32-bit offset (16 bytes); group entries end with a
// 32-bit size and a 16-bit resource id (14 bytes).
constexpr size_t kIconDirSize = 6, kIconFileEntrySize = 16, kIconGroupEntrySize = 14;
constexpr size_t kBitmapInfoHeaderSize = 40;

// compare at position 0 never throws; data shorter than the signature compares only its prefix and
// is unequal.
bool IsPng(const std::string& image) { return image.compare(0, kPngSignature.size(), kPngSignature) == 0; }

// The colour depth an image holds, for group entries whose file left it 0
// (common for PNG images) and for listings.
uint16_t BitsOf(const std::string& image) {
  if (IsPng(image)) {
    // Reads the depth and colour bytes of the first chunk, which must be IHDR; for example, depth
    // 8 with colour byte 6 gives 8 * 4 = 32.
    if (image.size() < 26 || image.compare(12, 4, "IHDR") != 0) return 0;
    const uint8_t depth = uint8_t(image[24]), colour = uint8_t(image[25]);
    static const uint8_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    return colour < sizeof kChannels ? uint16_t(depth * kChannels[colour]) : 0;
  }
  // The 16-bit field at offset 14 of a bitmap header; 0 when the data is shorter than a 40-byte
  // header.
  return image.size() >= kBitmapInfoHeaderSize ? Get16(image, 14) : 0;
}

// A high surrogate joins with a following low one, so D83D DE00 gives 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600; unpaired surrogates are copied as they are.
std::u32string Utf32(const std::u16string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      out += char32_t(0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else {
      out += char32_t(c);
    }
  }
  return out;
}

std::u16string Ascii16(const char* s) {
  std::u16string out;
  while (*s) out += char16_t(*s++);
  return out;
}

// UTF-16LE code units plus a zero word, which is why string values count size() + 1 words.
void AddText(std::string& b, const std::u16string& text) {
  for (char16_t c : text) Add16(b, uint16_t(c));
  Add16(b, 0);
}

// One node of a version block: its header, key, value and children, each
// on a 4-byte boundary; its length leaves out the padding after it.
std::string Block(const std::u16string& key, uint16_t type, const std::string& value, uint16_t value_length,
                  const std::vector<std::string>& children) {
  // A 6-byte placeholder for length, value length and type, filled in last because the total size
  // is known only then.
  std::string b(6, '\0');
  AddText(b, key);
  Pad4(b);
  b += value;
  for (const std::string& child : children) {
    // Padding goes before each child and never after the last one, so the stored length leaves out
    // any trailing padding.
    Pad4(b);
    b += child;
  }
  Put16(b, 0, uint16_t(b.size()));
  Put16(b, 2, value_length);
  Put16(b, 4, type);
  return b;
}

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr size_t kFixedSize = 52;

std::string FixedInfo(const VersionInfo& info) {
  std::string b;
  Add32(b, kFixedSignature);
  Add32(b, 0x00010000);  // structure version 1.0
  Add32(b, uint32_t(info.file_version[0]) << 16 | info.file_version[1]);
  Add32(b, uint32_t(info.file_version[2]) << 16 | info.file_version[3]);
  Add32(b, uint32_t(info.product_version[0]) << 16 | info.product_version[1]);
  Add32(b, uint32_t(info.product_version[2]) << 16 | info.product_version[3]);
  Add32(b, 0x3F);     // every flag is meaningful, and none is set: a release
  Add32(b, 0);
  Add32(b, 0x40004);  // Windows NT, Win32
  Add32(b, 1);        // an application
  Add32(b, 0);
  Add32(b, 0);  // no date: builds stay reproducible
  Add32(b, 0);
  return b;
}

// Four uppercase hex digits for the language, then four for the code page: 0x0411 and 1200 give
// "041104B0".
std::u16string TableKey() {
  static const char kHex[] = "0123456789ABCDEF";
  std::u16string key;
  for (uint32_t v : {uint32_t(kVersionLanguage), uint32_t(kVersionCodePage)}) {
    for (int shift = 12; shift >= 0; shift -= 4) key += char16_t(kHex[(v >> shift) & 15]);
  }
  return key;
}

// Offsets into the whole buffer for one block; `end` is the unpadded end, and `children_at` is
// 4-aligned after the value.
struct Node {
  std::u16string key;
  uint16_t type = 0;
  size_t value_at = 0, value_length = 0;  // value_length as stored (words for text)
  size_t children_at = 0, end = 0;
};

// The node at `at`, which must end by `limit`.
bool ReadNode(const std::string& b, size_t at, size_t limit, Node* node) {
  if (at + 6 > limit) return false;
  const size_t length = Get16(b, at);
  if (length < 6 || at + length > limit) return false;
  node->end = at + length;
  node->value_length = Get16(b, at + 2);
  node->type = Get16(b, at + 4);
  node->key.clear();
  size_t p = at + 6;
  for (;; p += 2) {
    // The key must end with a zero word inside the node, otherwise the node is refused.
    if (p + 2 > node->end) return false;
    const uint16_t c = Get16(b, p);
    if (c == 0) break;
    node->key += char16_t(c);
  }
  node->value_at = (p + 2 + 3) / 4 * 4;
  // Type 1 marks text, whose stored length counts 2-byte words; other types count bytes.
  const size_t value_bytes = node->type == 1 ? 2 * node->value_length : node->value_length;
  if (node->value_at + value_bytes > node->end) {
    // Some writers count text values in bytes; a value may also be empty.
    if (node->value_at > node->end) node->value_at = node->end;
    // Clamps to what remains: a text value stored as 40 "bytes" with only 20 bytes left becomes 10
    // words.
    node->value_length = (node->end - node->value_at) / (node->type == 1 ? 2 : 1);
  }
  node->children_at = (node->value_at + (node->type == 1 ? 2 * node->value_length : node->value_length) + 3) / 4 * 4;
  return true;
}

std::vector<Node> Children(const std::string& b, const Node& parent) {
  std::vector<Node> children;
  // Stops at the first child that does not fit; siblings start on 4-byte boundaries, hence the
  // rounding of `at`.
  for (size_t at = parent.children_at; at + 6 <= parent.end;) {
    Node child;
    if (!ReadNode(b, at, parent.end, &child)) break;
    children.push_back(child);
    at = (child.end + 3) / 4 * 4;
  }
  return children;
}

std::string VersionText(const uint16_t parts[4]) {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
         std::to_string(parts[3]);
}

// Returns the first numeric match of any language; named resources never match.
const Resource* Find(const std::vector<Resource>& resources, uint32_t type, uint32_t id) {
  for (const Resource& r : resources) {
    if (r.type == ResourceKey::Number(type) && r.name == ResourceKey::Number(id)) return &r;
  }
  return nullptr;
}

// The RT_ICON ids a group names.
std::vector<uint16_t> GroupIconIds(const std::string& group) {
  std::vector<uint16_t> ids;
  if (group.size() < kIconDirSize) return ids;
  const size_t count = Get16(group, 4);
  for (size_t i = 0; i < count && kIconDirSize + kIconGroupEntrySize * (i + 1) <= group.size(); ++i) {
    // Offset 12 of a group entry is its 16-bit icon id.
    ids.push_back(Get16(group, kIconDirSize + kIconGroupEntrySize * i + 12));
  }
  return ids;
}

}  // namespace

// Code points from 0x10000 up become surrogate pairs: 0x1F600 gives D83D DE00.
std::u16string Utf16(const std::u32string& text) {
  std::u16string out;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

bool ReadIconFile(const std::string& bytes, std::vector<IconImage>* images, std::string* problem) {
  images->clear();
  if (bytes.size() < kIconDirSize || Get16(bytes, 0) != 0 || Get16(bytes, 2) != 1) {
    // The comma expression stores the message and returns false, a pattern this function repeats
    // for every refusal.
    return *problem = "no icon file header (it must start 00 00 01 00)", false;
  }
  const size_t count = Get16(bytes, 4);
  if (count == 0) return *problem = "it holds no images", false;
  const size_t directory_end = kIconDirSize + kIconFileEntrySize * count;
  if (directory_end > bytes.size()) {
    return *problem = "its directory of " + std::to_string(count) + " images runs past the end of the file", false;
  }
  std::vector<std::pair<uint64_t, uint64_t>> extents;  // offset, end
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kIconDirSize + kIconFileEntrySize * i;
    IconImage image;
    image.width = uint8_t(bytes[at]);
    image.height = uint8_t(bytes[at + 1]);
    image.colors = uint8_t(bytes[at + 2]);
    image.planes = Get16(bytes, at + 4);
    image.bit_count = Get16(bytes, at + 6);
    // Read as 64-bit, so offset + size cannot wrap even when both 32-bit fields are near their
    // maximum.
    const uint64_t size = Get32(bytes, at + 8), offset = Get32(bytes, at + 12);
    const std::string which = "image " + std::to_string(i + 1) + " of " + std::to_string(count);
    if (size == 0) return *problem = which + " is empty", false;
    // Images must lie after the directory and inside the file.
    if (offset < directory_end || offset + size > bytes.size()) {
      return *problem = which + " (" + std::to_string(size) + " bytes at " + std::to_string(offset) +
                        ") lies outside the file's " + std::to_string(bytes.size()) + " bytes of images",
             false;
    }
    image.data = bytes.substr(size_t(offset), size_t(size));
    extents.emplace_back(offset, offset + size);
    images->push_back(std::move(image));
  }
  // Once extents are sorted, an overlap shows between neighbours; an image may begin exactly where
  // the previous one ends.
  std::sort(extents.begin(), extents.end());
  for (size_t i = 1; i < extents.size(); ++i) {
    if (extents[i].first < extents[i - 1].second) return *problem = "two of its images overlap", false;
  }
  for (size_t i = 0; i < images->size(); ++i) {
    IconImage& image = (*images)[i];
    const size_t size = image.data.size();
    // A bitmap's first word is its header size, which must be at least 40 and no larger than the
    // image.
    if (!IsPng(image.data) && (size < kBitmapInfoHeaderSize || Get32(image.data, 0) < kBitmapInfoHeaderSize ||
                               Get32(image.data, 0) > size)) {
      return *problem = "image " + std::to_string(i + 1) + " of " + std::to_string(count) +
                        " is neither a PNG nor a bitmap",
             false;
    }
    // Zero planes or bit counts are filled in, so the group entries written later carry usable
    // values.
    if (image.planes == 0) image.planes = 1;
    if (image.bit_count == 0) image.bit_count = BitsOf(image.data);
  }
  return true;
}

void ReplaceMainIcon(std::vector<Resource>& resources, const std::vector<IconImage>& images) {
  // The new resources take the old group 100's language (the last one seen, if there are several),
  // else kVersionLanguage.
  uint32_t language = kVersionLanguage;
  std::set<uint32_t> old_ids, kept_ids;
  for (const Resource& r : resources) {
    if (r.type != ResourceKey::Number(kRtGroupIcon)) continue;
    const bool main = r.name == ResourceKey::Number(kMainIconGroup);
    if (main) language = r.language;
    // Images named by group 100 are candidates for removal; those also named by another group are
    // kept.
    for (uint16_t id : GroupIconIds(r.data)) (main ? old_ids : kept_ids).insert(id);
  }
  // Removes group 100 in every language, plus each numbered icon only it used.
  resources.erase(std::remove_if(resources.begin(), resources.end(),
                                 [&](const Resource& r) {
                                   if (r.type == ResourceKey::Number(kRtGroupIcon)) {
                                     return r.name == ResourceKey::Number(kMainIconGroup);
                                   }
                                   return r.type == ResourceKey::Number(kRtIcon) && !r.name.is_name() &&
                                          old_ids.count(r.name.id) && !kept_ids.count(r.name.id);
                                 }),
                  resources.end());
  std::set<uint32_t> taken;
  for (const Resource& r : resources) {
    if (r.type == ResourceKey::Number(kRtIcon) && !r.name.is_name()) taken.insert(r.name.id);
  }
  std::string group;
  Add16(group, 0);
  Add16(group, 1);
  Add16(group, uint16_t(images.size()));
  // New ids are the smallest free ones from 1: with {1, 2, 5} taken, three images get 3, 4 and 6.
  uint32_t next = 1;
  for (const IconImage& image : images) {
    while (taken.count(next)) ++next;
    taken.insert(next);
    group += char(image.width);
    group += char(image.height);
    group += char(image.colors);
    // The group entry's reserved byte.
    group += '\0';
    Add16(group, image.planes);
    Add16(group, image.bit_count);
    Add32(group, uint32_t(image.data.size()));
    Add16(group, uint16_t(next));
    Resource icon;
    icon.type = ResourceKey::Number(kRtIcon);
    icon.name = ResourceKey::Number(next);
    icon.language = language;
    icon.data = image.data;
    resources.push_back(icon);
  }
  Resource entry;
  entry.type = ResourceKey::Number(kRtGroupIcon);
  entry.name = ResourceKey::Number(kMainIconGroup);
  entry.language = language;
  entry.data = group;
  resources.push_back(entry);
}

bool ParseVersionNumber(const std::u32string& text, uint16_t parts[4]) {
  // Parts are zeroed first, so unused parts read 0; on failure, earlier parts may already be
  // written.
  for (int i = 0; i < 4; ++i) parts[i] = 0;
  int count = 0;
  for (size_t start = 0;;) {
    const size_t dot = std::min(text.find(U'.', start), text.size());
    const std::u32string part = text.substr(start, dot - start);
    // Refuses a fifth part, an empty part ("", "1..2", "1.") and more than five digits.
    if (count == 4 || part.empty() || part.size() > 5) return false;
    uint32_t value = 0;
    for (char32_t c : part) {
      if (c < U'0' || c > U'9') return false;
      value = value * 10 + (c - U'0');
    }
    if (value > 0xFFFF) return false;
    parts[count++] = uint16_t(value);
    if (dot == text.size()) return true;
    start = dot + 1;
  }
}

std::string EncodeVersionInfo(const VersionInfo& info) {
  std::vector<std::string> strings;
  for (const auto& s : info.strings) {
    std::string value;
    AddText(value, s.second);
    // Strings are written in the order given; the value length counts words, the terminator
    // included.
    strings.push_back(Block(s.first, 1, value, uint16_t(s.second.size() + 1), {}));
  }
  const std::string table = Block(TableKey(), 1, "", 0, strings);
  std::string translation;
  Add16(translation, kVersionLanguage);
  Add16(translation, kVersionCodePage);
  // The translation is binary (type 0), so its length counts its 4 bytes.
  const std::string var = Block(Ascii16("Translation"), 0, translation, uint16_t(translation.size()), {});
  return Block(Ascii16("VS_VERSION_INFO"), 0, FixedInfo(info), kFixedSize,
               {Block(Ascii16("StringFileInfo"), 1, "", 0, {table}), Block(Ascii16("VarFileInfo"), 1, "", 0, {var})});
}

bool DecodeVersionInfo(const std::string& data, VersionInfo* info) {
  *info = VersionInfo();
  Node root;
  // The clamped value_length of at least 52 keeps every field read below inside the data.
  if (!ReadNode(data, 0, data.size(), &root) || root.key != Ascii16("VS_VERSION_INFO") ||
      root.value_length < kFixedSize || Get32(data, root.value_at) != kFixedSignature) {
    return false;
  }
  const size_t f = root.value_at;
  // File version high and low words, then product version high and low words, at offsets 8 to 20
  // of the fixed part.
  const uint32_t fields[4] = {Get32(data, f + 8), Get32(data, f + 12), Get32(data, f + 16), Get32(data, f + 20)};
  for (int i = 0; i < 2; ++i) {
    info->file_version[2 * i] = uint16_t(fields[i] >> 16);
    info->file_version[2 * i + 1] = uint16_t(fields[i]);
    info->product_version[2 * i] = uint16_t(fields[2 + i] >> 16);
    info->product_version[2 * i + 1] = uint16_t(fields[2 + i]);
  }
  // Reads only the first StringFileInfo and its first table, keeping strings in stored order.
  for (const Node& child : Children(data, root)) {
    if (child.key != Ascii16("StringFileInfo")) continue;
    const std::vector<Node> tables = Children(data, child);
    if (tables.empty()) break;
    for (const Node& s : Children(data, tables[0])) {
      std::u16string value;
      for (size_t i = 0; i < s.value_length; ++i) value += char16_t(Get16(data, s.value_at + 2 * i));
      while (!value.empty() && value.back() == 0) value.pop_back();
      info->strings.emplace_back(s.key, value);
    }
    break;
  }
  return true;
}

void ReplaceVersionInfo(std::vector<Resource>& resources, const VersionInfo& info) {
  // Removes every version resource, whatever its id or language, so exactly one remains.
  resources.erase(std::remove_if(resources.begin(), resources.end(),
                                 [](const Resource& r) { return r.type == ResourceKey::Number(kRtVersion); }),
                  resources.end());
  Resource r;
  r.type = ResourceKey::Number(kRtVersion);
  r.name = ResourceKey::Number(1);
  r.language = kVersionLanguage;
  r.data = EncodeVersionInfo(info);
  resources.push_back(r);
}

// Produces, for example, "icon: 256x256 32-bit PNG, 48x48 32-bit (replaced)", then the version
// lines.
std::string DescribeIdentity(const std::vector<Resource>& resources, const std::vector<Resource>* stub) {
  std::string text = "icon:";
  const Resource* group = Find(resources, kRtGroupIcon, kMainIconGroup);
  if (!group) {
    text += " none\n";
  } else {
    const std::vector<uint16_t> ids = GroupIconIds(group->data);
    // "same" holds only when the stub has a group 100 with identical bytes and, below, every image
    // is found in both with identical data.
    bool same = stub && Find(*stub, kRtGroupIcon, kMainIconGroup) &&
                Find(*stub, kRtGroupIcon, kMainIconGroup)->data == group->data;
    for (size_t i = 0; i < ids.size(); ++i) {
      const size_t at = kIconDirSize + kIconGroupEntrySize * i;
      // Safe to index, because GroupIconIds returned ids only for entries that lie within the
      // data; 0 is shown as 256.
      const unsigned width = uint8_t(group->data[at]), height = uint8_t(group->data[at + 1]);
      const Resource* image = Find(resources, kRtIcon, ids[i]);
      uint16_t bits = Get16(group->data, at + 6);
      if (image && bits == 0) bits = BitsOf(image->data);
      text += std::string(i ? ", " : " ") + std::to_string(width ? width : 256) + "x" +
              std::to_string(height ? height : 256) + " " + std::to_string(bits) + "-bit" +
              (image && IsPng(image->data) ? " PNG" : "") + (image ? "" : " (image missing)");
      const Resource* own = stub ? Find(*stub, kRtIcon, ids[i]) : nullptr;
      same = same && image && own && own->data == image->data;
    }
    if (stub) text += same ? " (the stub's own)" : " (replaced)";
    text += "\n";
  }
  VersionInfo info;
  const auto version = std::find_if(resources.begin(), resources.end(),
                                    [](const Resource& r) { return r.type == ResourceKey::Number(kRtVersion); });
  // With no version resource, or one that cannot be read, the text ends there.
  if (version == resources.end()) return text + "version: none\n";
  if (!DecodeVersionInfo(version->data, &info)) return text + "version: unreadable\n";
  text += "version: file " + VersionText(info.file_version) + ", product " + VersionText(info.product_version) + "\n";
  for (const auto& s : info.strings) text += "version " + ToDisplay(Utf32(s.first)) + ": " + ToDisplay(Utf32(s.second)) + "\n";
  return text;
}

}  // namespace ztpack
