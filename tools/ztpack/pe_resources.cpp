/*
 * Reads and rewrites the resource tree of a PE32 i386 image. ReadLayout validates the headers and
 * section table into a Layout, which both public entry points start from. TreeReader then walks
 * the three-level type, name and language tree of the section that the resource directory starts.
 * ReplaceResources first proves that only a relocation section follows .rsrc and that nothing
 * staying put depends on what moves. It then has WriteTree lay out a fresh tree, splices it in,
 * shifts the later sections and patches the size fields. ImageExtent uses only the section table.
 */
#include "ztpack/pe_resources.h"

#include <algorithm>
#include <map>

namespace ztpack {

namespace {

// Little-endian reads, independent of host byte order; callers must have checked, usually with
// Fits, that every byte read lies inside b.
uint16_t Get16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | uint32_t(Get16(b, at + 2)) << 16; }
void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, uint16_t(v));
  Put16(b, at + 2, uint16_t(v >> 16));
}
// Written as size <= size() - at after at <= size() is known, so at + size is never computed and
// cannot overflow; e.g. a 100-byte buffer fits at 96 for 4 bytes but not for 5.
bool Fits(const std::string& b, uint64_t at, uint64_t size) { return at <= b.size() && size <= b.size() - at; }
// Rounds up to a multiple of alignment, which must not be 0; e.g. AlignUp(0x1234, 0x200) = 0x1433
// / 0x200 * 0x200 = 0x1400.
uint64_t AlignUp(uint64_t v, uint64_t alignment) { return (v + alignment - 1) / alignment * alignment; }
// v & (v - 1) clears the lowest set bit, so only a single set bit leaves 0: 0x1000 passes, 0x1800
// leaves 0x800 and fails.
bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
// Uppercase digits without leading zeros for messages; the do-while still emits one digit for 0,
// giving "0x0".
std::string Hex(uint32_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  } while (v);
  return "0x" + s;
}

constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kPe32Magic = 0x10B;
// Indices into the optional header's data directory table, whose 8-byte entries hold an RVA and
// then a size.
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kCertificateDirectory = 4;
constexpr uint32_t kRelocationDirectory = 5;
// Section flag for initialized data; ReplaceResources adjusts SizeOfInitializedData only when
// .rsrc carries it.
constexpr uint32_t kInitializedData = 0x40;
constexpr size_t kSectionHeaderSize = 40;
// A bound on the entries read, so that a tree whose directories point at
// each other many times over cannot take forever.
constexpr size_t kMaxTreeEntries = 100000;

// One section header as read, plus header_at so ReplaceResources can patch that header in place.
struct Section {
  std::string name;
  size_t header_at = 0;  // of its section header, in the file
  uint32_t virtual_size = 0, rva = 0, raw_size = 0, raw_at = 0, flags = 0;
  // The extent in memory: the virtual size, or the raw size when the virtual size is 0.
  uint32_t Span() const { return virtual_size ? virtual_size : raw_size; }
};

// Header fields that later steps need; optional_at and directories_at are file offsets so that
// fields can be written back into the copy.
struct Layout {
  size_t optional_at = 0;
  uint32_t image_base = 0, section_alignment = 0, file_alignment = 0, headers_size = 0;
  uint32_t symbol_table = 0;
  size_t directories_at = 0;
  uint32_t directory_count = 0;
  std::vector<Section> sections;

  // An index past the declared count reads as an absent directory (0), so callers may ask for any
  // index without checking.
  uint32_t DirectoryRva(uint32_t i) const { return i < directory_count ? rva_[i] : 0; }
  uint32_t DirectorySize(uint32_t i) const { return i < directory_count ? size_[i] : 0; }
  std::vector<uint32_t> rva_, size_;
};

// The headers and the section table, with the checks every later step
// relies on: sections in order, aligned, apart, and inside the file.
bool ReadLayout(const std::string& b, Layout* l, std::string* problem) {
  // Every failure sets *problem and yields false through the comma operator.
  if (b.compare(0, 2, "MZ") != 0) return *problem = "no MZ header", false;
  if (!Fits(b, 0, 64)) return *problem = "no PE header", false;
  // The offset at 0x3C locates the PE signature; the 24 bytes checked are the signature plus the
  // COFF file header.
  const uint32_t pe = Get32(b, 0x3C);
  if (!Fits(b, pe, 24) || b.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return *problem = "no PE header", false;
  const uint16_t machine = Get16(b, pe + 4);
  if (machine != kMachineI386) return *problem = "not an i386 program (machine " + Hex(machine) + ")", false;
  const uint16_t section_count = Get16(b, pe + 6);
  l->symbol_table = Get32(b, pe + 12);
  const uint16_t optional_size = Get16(b, pe + 20);
  l->optional_at = pe + 24;
  // 96 bytes is the PE32 optional header up to and including NumberOfRvaAndSizes; the data
  // directories follow it.
  if (optional_size < 96 || !Fits(b, l->optional_at, optional_size)) return *problem = "optional header cut short", false;
  if (Get16(b, l->optional_at) != kPe32Magic) return *problem = "not a PE32 image", false;
  l->image_base = Get32(b, l->optional_at + 28);
  l->section_alignment = Get32(b, l->optional_at + 32);
  l->file_alignment = Get32(b, l->optional_at + 36);
  l->headers_size = Get32(b, l->optional_at + 60);
  // NumberOfRvaAndSizes, capped at 16 entries and then checked against optional_size.
  l->directory_count = std::min<uint32_t>(Get32(b, l->optional_at + 92), 16);
  l->directories_at = l->optional_at + 96;
  // 8ull keeps the product in 64 bits; e.g. 16 directories need 96 + 128 = 224 bytes of optional
  // header.
  if (96 + 8ull * l->directory_count > optional_size) return *problem = "data directories past the optional header", false;
  for (uint32_t i = 0; i < l->directory_count; ++i) {
    l->rva_.push_back(Get32(b, l->directories_at + 8 * i));
    l->size_.push_back(Get32(b, l->directories_at + 8 * i + 4));
  }
  // Windows' own rules for a normal image: file alignment 512 to 64 KiB,
  // sections aligned to at least a page.
  if (!PowerOfTwo(l->file_alignment) || l->file_alignment < 512 || l->file_alignment > 0x10000 ||
      !PowerOfTwo(l->section_alignment) || l->section_alignment < 0x1000) {
    return *problem = "odd alignment (file " + Hex(l->file_alignment) + ", sections " + Hex(l->section_alignment) + ")",
           false;
  }
  const size_t table_at = l->optional_at + optional_size;
  // The section table must end within SizeOfHeaders, since section data starts after the headers.
  if (!Fits(b, table_at, kSectionHeaderSize * section_count) || table_at + kSectionHeaderSize * section_count > l->headers_size) {
    return *problem = "section table past the headers", false;
  }
  // next_rva and next_raw hold the lowest address the next section may use, so each section must
  // start aligned and not before the previous one ended; e.g. headers of 0x400 with 0x1000 section
  // alignment give a first next_rva of 0x1000.
  uint64_t next_rva = AlignUp(l->headers_size, l->section_alignment);
  uint64_t next_raw = l->headers_size;
  for (size_t i = 0; i < section_count; ++i) {
    Section s;
    s.header_at = table_at + kSectionHeaderSize * i;
    // c_str() stops at the first NUL, so a zero-padded 8-byte name becomes a plain string such as
    // ".rsrc".
    s.name = b.substr(s.header_at, 8).c_str();
    s.virtual_size = Get32(b, s.header_at + 8);
    s.rva = Get32(b, s.header_at + 12);
    s.raw_size = Get32(b, s.header_at + 16);
    s.raw_at = Get32(b, s.header_at + 20);
    s.flags = Get32(b, s.header_at + 36);
    const std::string what = "section '" + s.name + "'";
    if (s.rva % l->section_alignment != 0 || s.rva < next_rva) return *problem = what + " overlaps or is not aligned", false;
    next_rva = AlignUp(uint64_t(s.rva) + s.Span(), l->section_alignment);
    // Linkers may leave a size short of the alignment: the loader rounds it up.
    if (s.raw_size != 0) {
      if (s.raw_at % l->file_alignment != 0 || s.raw_at < next_raw) {
        return *problem = what + "'s data overlaps or is not aligned", false;
      }
      if (!Fits(b, s.raw_at, s.raw_size)) return *problem = what + " runs past the end of the file", false;
      next_raw = AlignUp(uint64_t(s.raw_at) + s.raw_size, l->file_alignment);
    }
    l->sections.push_back(s);
  }
  return true;
}

// The section whose first byte the resource directory is, or -1.
int ResourceSection(const Layout& l) {
  for (size_t i = 0; i < l.sections.size(); ++i) {
    if (l.sections[i].rva == l.DirectoryRva(kResourceDirectory) && l.sections[i].raw_size != 0) return int(i);
  }
  return -1;
}

// Walks the tree recursively, filling one Resource with the key of each level and appending a copy
// at every data entry. Tree offsets are relative to the section's start and are checked by Inside
// against its raw size.
class TreeReader {
 public:
  TreeReader(const std::string& image, const Section& section, std::vector<Resource>* out)
      : b_(image), s_(section), out_(out) {}

  // Level 0 is the root (type keys), 1 a type directory (name keys), 2 a name directory (language
  // ids); path carries the keys chosen on the way down and is overwritten per entry.
  bool Directory(uint32_t offset, int level, Resource& path, std::string* problem) {
    if (!Inside(offset, 16)) return *problem = "a resource directory lies outside .rsrc", false;
    const size_t at = s_.raw_at + offset;
    // Named plus numbered entry counts from the 16-byte directory header; their 8-byte entries
    // follow it directly.
    const uint32_t count = uint32_t(Get16(b_, at + 12)) + Get16(b_, at + 14);
    if (!Inside(offset + 16, 8ull * count)) return *problem = "a resource directory runs past .rsrc", false;
    for (uint32_t i = 0; i < count; ++i) {
      // entries_ counts over the whole walk, so the bound also holds when several entries lead to
      // the same directory.
      if (++entries_ > kMaxTreeEntries) return *problem = "too many resource entries", false;
      const uint32_t name = Get32(b_, at + 16 + 8 * i), target = Get32(b_, at + 20 + 8 * i);
      ResourceKey key;
      // High bit set: the other 31 bits are the offset of a length-prefixed UTF-16 name.
      if (name & 0x80000000u) {
        if (!Name(name & 0x7FFFFFFF, &key.name, problem)) return false;
      } else {
        key.id = name;
      }
      if (level == 0) path.type = key;
      else if (level == 1) path.name = key;
      else path.language = key.id;  // languages are numbers
      const bool is_directory = (target & 0x80000000u) != 0;
      // Levels 0 and 1 must lead to directories and level 2 to data entries; any other shape is
      // refused, which also ends the recursion at depth 3.
      if (is_directory != (level < 2)) return *problem = "the resource tree is not three levels deep", false;
      if (is_directory) {
        if (!Directory(target & 0x7FFFFFFF, level + 1, path, problem)) return false;
      } else if (!Data(target, path, problem)) {
        return false;
      }
    }
    return true;
  }

 private:
  // The same overflow-proof form as Fits, measured against the section's file data.
  bool Inside(uint64_t offset, uint64_t size) const { return offset <= s_.raw_size && size <= s_.raw_size - offset; }

  bool Name(uint32_t offset, std::u16string* name, std::string* problem) {
    if (!Inside(offset, 2)) return *problem = "a resource name lies outside .rsrc", false;
    const uint16_t length = Get16(b_, s_.raw_at + offset);
    // length counts UTF-16 units; an empty name is refused, since ResourceKey treats an empty name
    // as a number.
    if (length == 0 || !Inside(offset + 2, 2ull * length)) return *problem = "a resource name runs past .rsrc", false;
    for (uint16_t i = 0; i < length; ++i) name->push_back(char16_t(Get16(b_, s_.raw_at + offset + 2 + 2 * i)));
    return true;
  }

  bool Data(uint32_t offset, Resource& path, std::string* problem) {
    if (!Inside(offset, 16)) return *problem = "a resource data entry lies outside .rsrc", false;
    const size_t at = s_.raw_at + offset;
    const uint32_t rva = Get32(b_, at), size = Get32(b_, at + 4);
    // Data entries hold RVAs; the data must lie inside the section's file data, where its offset
    // is rva - s_.rva.
    if (rva < s_.rva || !Inside(rva - s_.rva, size)) return *problem = "resource data lies outside .rsrc", false;
    path.code_page = Get32(b_, at + 8);
    path.data = b_.substr(s_.raw_at + (rva - s_.rva), size);
    out_->push_back(path);
    return true;
  }

  const std::string& b_;
  const Section& s_;
  std::vector<Resource>* out_;
  size_t entries_ = 0;
};

bool KeyLess(const ResourceKey& a, const ResourceKey& b) { return a < b; }

// The tree laid out as the linker lays it out: every directory (root,
// types, names), then the data entries, the names, and the data, each
// piece of data on an 8-byte boundary.
std::string WriteTree(std::vector<Resource> resources, uint32_t section_rva) {
  // Puts the resources into the loader's search order. It is stable, so entries with equal type,
  // name and language keep their given order.
  std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    if (a.type != b.type) return KeyLess(a.type, b.type);
    if (a.name != b.name) return KeyLess(a.name, b.name);
    return a.language < b.language;
  });
  // Indices of the resources grouped by type, then by name.
  std::vector<std::vector<std::vector<size_t>>> types;
  // After sorting, runs of equal keys form the groups; e.g. (A,x,0),(A,x,1),(A,y,0),(B,x,0) give
  // {{{0,1},{2}},{{3}}}.
  for (size_t i = 0; i < resources.size(); ++i) {
    const bool new_type = i == 0 || resources[i].type != resources[i - 1].type;
    if (new_type) types.emplace_back();
    if (new_type || resources[i].name != resources[i - 1].name) types.back().emplace_back();
    types.back().back().push_back(i);
  }
  size_t names_count = 0;
  for (const auto& t : types) names_count += t.size();
  // Each directory header (root, one per type, one per name) is 16 bytes and each entry (types in
  // root, names in types, languages in names) 8 bytes. E.g. one type, one name and one language
  // give 16*3 + 8*3 = 72, where the data entries start.
  const size_t directories = 16 * (1 + types.size() + names_count) + 8 * (types.size() + names_count + resources.size());
  const size_t data_entries_at = directories;
  size_t strings_size = 0;
  std::map<std::u16string, uint32_t> string_at;
  std::vector<const std::u16string*> strings;
  for (const Resource& r : resources) {
    // Each distinct name string is stored once: emplace reports false for a repeat, so strings
    // keeps first-seen order.
    for (const ResourceKey* k : {&r.type, &r.name}) {
      if (k->is_name() && string_at.emplace(k->name, 0).second) strings.push_back(&k->name);
    }
  }
  // Strings follow the 16-byte data entries, each as a 2-byte length and 2 bytes per unit, with no
  // terminator.
  size_t at = data_entries_at + 16 * resources.size();
  for (const std::u16string* s : strings) {
    string_at[*s] = uint32_t(at);
    at += 2 + 2 * s->size();
  }
  strings_size = at;
  std::vector<uint32_t> data_at;
  // Each piece of data starts on an 8-byte boundary; e.g. strings ending at 0x5A put the first
  // data at 0x60.
  at = AlignUp(strings_size, 8);
  for (const Resource& r : resources) {
    data_at.push_back(uint32_t(at));
    at = AlignUp(at + r.data.size(), 8);
  }
  // The tree ends right after the last data, without padding; with no resources it is the 16-byte
  // empty root alone.
  const size_t end = resources.empty() ? strings_size : data_at.back() + resources.back().data.size();
  std::string out(end, '\0');

  size_t next_directory = 0;
  // Hands out directory space in call order, so the call order below fixes the layout: root, every
  // type directory, then every name directory. Only the two counts are written; the rest of each
  // header stays 0.
  const auto directory = [&](size_t named, size_t numbered) {
    const size_t here = next_directory;
    Put16(out, here + 12, uint16_t(named));
    Put16(out, here + 14, uint16_t(numbered));
    next_directory += 16 + 8 * (named + numbered);
    return here;
  };
  const auto entry = [&](size_t directory_at, size_t i, const ResourceKey& key, uint32_t target) {
    // A name key points to its string with the high bit set; a number is stored as it is.
    Put32(out, directory_at + 16 + 8 * i, key.is_name() ? (string_at[key.name] | 0x80000000u) : key.id);
    Put32(out, directory_at + 20 + 8 * i, target);
  };
  const auto named = [](const std::vector<ResourceKey>& keys) {
    return size_t(std::count_if(keys.begin(), keys.end(), [](const ResourceKey& k) { return k.is_name(); }));
  };
  std::vector<ResourceKey> type_keys;
  for (const auto& t : types) type_keys.push_back(resources[t[0][0]].type);
  // Sorting put named types first, matching the header's order of named then numbered entries.
  const size_t root = directory(named(type_keys), type_keys.size() - named(type_keys));
  std::vector<size_t> type_at;
  for (size_t t = 0; t < types.size(); ++t) {
    std::vector<ResourceKey> name_keys;
    for (const auto& n : types[t]) name_keys.push_back(resources[n[0]].name);
    type_at.push_back(directory(named(name_keys), name_keys.size() - named(name_keys)));
    entry(root, t, type_keys[t], uint32_t(type_at.back()) | 0x80000000u);
  }
  for (size_t t = 0; t < types.size(); ++t) {
    for (size_t n = 0; n < types[t].size(); ++n) {
      const std::vector<size_t>& languages = types[t][n];
      // Language directories hold numbered entries only.
      const size_t name_at = directory(0, languages.size());
      entry(type_at[t], n, resources[languages[0]].name, uint32_t(name_at) | 0x80000000u);
      for (size_t l = 0; l < languages.size(); ++l) {
        const size_t i = languages[l];
        // Data entry slots follow the sorted resources, so resource i's entry is at
        // data_entries_at + 16 * i.
        entry(name_at, l, ResourceKey::Number(resources[i].language), uint32_t(data_entries_at + 16 * i));
      }
    }
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    // OffsetToData is an RVA, so the section's RVA is added; the fourth field stays 0.
    Put32(out, data_entries_at + 16 * i, section_rva + data_at[i]);
    Put32(out, data_entries_at + 16 * i + 4, uint32_t(resources[i].data.size()));
    Put32(out, data_entries_at + 16 * i + 8, resources[i].code_page);
    out.replace(data_at[i], resources[i].data.size(), resources[i].data);
  }
  for (const std::u16string* s : strings) {
    const size_t where = string_at[*s];
    Put16(out, where, uint16_t(s->size()));
    for (size_t i = 0; i < s->size(); ++i) Put16(out, where + 2 + 2 * i, uint16_t((*s)[i]));
  }
  return out;
}

// Relocations are applied where the code or data lies, to addresses of
// what it refers to: both must stay put, or the moved image would break.
bool RelocationsStayBefore(const std::string& b, const Layout& l, uint32_t moving_from, std::string* problem) {
  const uint32_t table = l.DirectoryRva(kRelocationDirectory), table_size = l.DirectorySize(kRelocationDirectory);
  if (table_size == 0) return true;
  // Maps an RVA range to a file offset only when the whole range lies in one section's file data.
  const auto file_offset = [&](uint32_t rva, uint32_t size, size_t* at) {
    for (const Section& s : l.sections) {
      if (rva >= s.rva && rva - s.rva <= s.raw_size && size <= s.raw_size - (rva - s.rva)) {
        *at = s.raw_at + (rva - s.rva);
        return true;
      }
    }
    return false;
  };
  size_t at = 0;
  if (!file_offset(table, table_size, &at)) return *problem = "the relocation table lies outside the file", false;
  const size_t end = at + table_size;
  // Each block is an 8-byte header (page RVA, then block size including the header) followed by
  // 2-byte items: type in the top 4 bits, offset in the page in the low 12.
  while (at + 8 <= end) {
    const uint32_t page = Get32(b, at), block = Get32(b, at + 4);
    if (block < 8 || block > end - at) return *problem = "a damaged relocation block", false;
    for (size_t e = at + 8; e + 2 <= at + block; e += 2) {
      const uint16_t item = Get16(b, e);
      // E.g. item 0x3A10 in the block for page 0x2000 is type 3 at RVA 0x2A10.
      const uint32_t type = item >> 12, where = page + (item & 0xFFF);
      if (type == 0) continue;  // padding
      // Type 3 patches a full 32-bit address; it is the only type accepted here.
      if (type != 3) return *problem = "a relocation of type " + std::to_string(type) + ", which PE32 does not use", false;
      size_t value_at = 0;
      if (where >= moving_from || !file_offset(where, 4, &value_at)) {
        return *problem = "a relocation at " + Hex(where) + " lies in what would move", false;
      }
      // The stored value is an absolute address; subtracting ImageBase gives the RVA it refers to.
      const uint32_t target = Get32(b, value_at) - l.image_base;
      if (target >= moving_from) {
        return *problem = "the value at " + Hex(where) + " refers to " + Hex(target) + ", in what would move", false;
      }
    }
    at += block;
  }
  return true;
}

}  // namespace

// Named keys sort before numbered ones; names compare by UTF-16 units, numbers by value.
bool ResourceKey::operator<(const ResourceKey& o) const {
  if (is_name() != o.is_name()) return is_name();
  return is_name() ? name < o.name : id < o.id;
}

bool ReadResources(const std::string& image, std::vector<Resource>* resources, std::string* problem) {
  resources->clear();
  Layout l;
  if (!ReadLayout(image, &l, problem)) return false;
  // No resource directory: success with an empty list.
  if (l.DirectorySize(kResourceDirectory) == 0) return true;
  const int index = ResourceSection(l);
  if (index < 0) return *problem = "the resource directory does not start a section", false;
  Resource path;
  // Parsing starts at the root, offset 0 of the section, level 0.
  return TreeReader(image, l.sections[size_t(index)], resources).Directory(0, 0, path, problem);
}

bool ReplaceResources(const std::string& image, const std::vector<Resource>& resources, std::string* result,
                      std::string* problem) {
  Layout l;
  if (!ReadLayout(image, &l, problem)) return false;
  // Neither a certificate table nor a COFF symbol table is moved or updated by this rewrite, so an
  // image with either is refused.
  if (l.DirectorySize(kCertificateDirectory) != 0) return *problem = "it carries a certificate table", false;
  if (l.symbol_table != 0) return *problem = "it carries a symbol table", false;
  if (l.DirectorySize(kResourceDirectory) == 0) return *problem = "it has no .rsrc section", false;
  const int index = ResourceSection(l);
  if (index < 0) return *problem = "the resource directory does not start a section", false;
  const Section rsrc = l.sections[size_t(index)];
  // image_end is where the furthest section's file data ends; only padding up to file alignment
  // may follow it, so no trailing data would be dropped by the splice.
  uint64_t image_end = l.headers_size;
  for (const Section& s : l.sections) {
    if (s.raw_size) image_end = std::max<uint64_t>(image_end, uint64_t(s.raw_at) + s.raw_size);
  }
  if (image.size() < image_end || image.size() > AlignUp(image_end, l.file_alignment)) {
    return *problem = "data follows its last section", false;
  }
  // Only the relocation table may follow: nothing but its data directory
  // refers to it, and that is mended below.
  for (size_t i = size_t(index) + 1; i < l.sections.size(); ++i) {
    const Section& s = l.sections[i];
    if (s.rva != l.DirectoryRva(kRelocationDirectory) || l.DirectorySize(kRelocationDirectory) == 0) {
      return *problem = "section '" + s.name + "' follows .rsrc and is not the relocation table", false;
    }
    if (s.raw_size == 0) return *problem = "section '" + s.name + "' after .rsrc holds no data", false;
  }
  // Every other directory must end before .rsrc starts, because it keeps its address while .rsrc
  // and what follows change.
  for (uint32_t d = 0; d < l.directory_count; ++d) {
    if (d == kResourceDirectory || d == kRelocationDirectory || d == kCertificateDirectory) continue;
    if (l.DirectorySize(d) != 0 && uint64_t(l.DirectoryRva(d)) + l.DirectorySize(d) > rsrc.rva) {
      return *problem = "data directory " + std::to_string(d) + " points into .rsrc or past it", false;
    }
  }
  if (!RelocationsStayBefore(image, l, rsrc.rva, problem)) return false;

  const std::string tree = WriteTree(resources, rsrc.rva);
  // The section's file space is the tree rounded up to file alignment.
  const uint64_t raw_size = AlignUp(tree.size(), l.file_alignment);
  const bool last = size_t(index) + 1 == l.sections.size();
  // What follows keeps its place relative to the end of .rsrc's file space.
  const uint64_t old_raw_end = last ? image.size() : l.sections[size_t(index) + 1].raw_at;
  // Shift for the file data of later sections; e.g. .rsrc at 0x5000 with a new raw size of 0x1200
  // and the next section at 0x5800 gives 0x6200 - 0x5800 = +0xA00.
  const int64_t raw_delta = int64_t(rsrc.raw_at + raw_size) - int64_t(old_raw_end);
  const uint64_t old_end = AlignUp(uint64_t(rsrc.rva) + rsrc.Span(), l.section_alignment);
  const uint64_t new_end = AlignUp(uint64_t(rsrc.rva) + std::max<size_t>(tree.size(), 1), l.section_alignment);
  // Shift in whole alignment units for later RVAs; e.g. .rsrc at 0x8000 spanning 0x1800 ended at
  // 0xA000, a new 0x2100-byte tree ends at 0xB000, so +0x1000.
  const int64_t rva_delta = int64_t(new_end) - int64_t(old_end);
  if (raw_size > 0x7FFFFFFF) return *problem = "the resources would be too large", false;

  // The bytes before .rsrc are copied unchanged, then the tree padded with zeros to raw_size, then
  // everything from the old start of the next section's data.
  std::string out = image.substr(0, rsrc.raw_at);
  out += tree;
  out.resize(size_t(rsrc.raw_at + raw_size), '\0');
  out += image.substr(size_t(old_raw_end));

  // VirtualSize and SizeOfRawData in .rsrc's own section header.
  Put32(out, rsrc.header_at + 8, uint32_t(tree.size()));
  Put32(out, rsrc.header_at + 16, uint32_t(raw_size));
  uint64_t image_size = new_end;
  // Each later section moves by both deltas; SizeOfImage ends at the last section's aligned end,
  // or at .rsrc's new end when it is last.
  for (size_t i = size_t(index) + 1; i < l.sections.size(); ++i) {
    const Section& s = l.sections[i];
    Put32(out, s.header_at + 12, uint32_t(s.rva + rva_delta));
    Put32(out, s.header_at + 20, uint32_t(s.raw_at + raw_delta));
    image_size = AlignUp(uint64_t(s.rva + rva_delta) + s.Span(), l.section_alignment);
  }
  Put32(out, l.directories_at + 8 * kResourceDirectory, rsrc.rva);
  Put32(out, l.directories_at + 8 * kResourceDirectory + 4, uint32_t(tree.size()));
  // Only a relocation table placed after .rsrc has moved.
  if (l.DirectorySize(kRelocationDirectory) != 0 && l.DirectoryRva(kRelocationDirectory) > rsrc.rva) {
    Put32(out, l.directories_at + 8 * kRelocationDirectory, uint32_t(l.DirectoryRva(kRelocationDirectory) + rva_delta));
  }
  Put32(out, l.optional_at + 56, uint32_t(image_size));  // SizeOfImage
  if (rsrc.flags & kInitializedData) {  // SizeOfInitializedData
    // Measured between aligned raw sizes and possibly negative; the sum is formed in 64 bits
    // before the cast back.
    const int64_t grown = int64_t(raw_size) - int64_t(AlignUp(rsrc.raw_size, l.file_alignment));
    Put32(out, l.optional_at + 8, uint32_t(Get32(out, l.optional_at + 8) + grown));
  }
  Put32(out, l.optional_at + 64, 0);  // the checksum, summed again as the installer is written
  *result = std::move(out);
  return true;
}

// Reads only what locating the section table needs, without ReadLayout's checks. The result is the
// end of the furthest section with file data; e.g. a section at 0x6000 with 0x800 raw bytes gives
// 0x6800.
uint64_t ImageExtent(const std::string& headers) {
  if (!Fits(headers, 0, 64) || headers[0] != 'M' || headers[1] != 'Z') return 0;
  const uint32_t pe = Get32(headers, 0x3C);
  if (!Fits(headers, pe, 24) || headers.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
  const uint16_t count = Get16(headers, pe + 6);
  const size_t table_at = pe + 24 + Get16(headers, pe + 20);
  if (!Fits(headers, table_at, kSectionHeaderSize * count)) return 0;
  uint64_t end = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = table_at + kSectionHeaderSize * i;
    if (Get32(headers, at + 16)) end = std::max<uint64_t>(end, uint64_t(Get32(headers, at + 20)) + Get32(headers, at + 16));
  }
  return end;
}

}  // namespace ztpack
