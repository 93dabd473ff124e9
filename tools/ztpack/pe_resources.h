// The resources of the stub, a PE32 image for i386: read from its .rsrc
// section, and written back as a new .rsrc with everything that depends on
// the section's size moved along. Portable byte readers, so that the Linux
// and the Windows ztpack write the same bytes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace ztpack {

constexpr uint32_t kRtIcon = 3;
constexpr uint32_t kRtGroupIcon = 14;
constexpr uint32_t kRtVersion = 16;

// A type, name or language: a number, or a string when name is not empty.
struct ResourceKey {
  uint32_t id = 0;
  std::u16string name;

  static ResourceKey Number(uint32_t id) { return ResourceKey{id, {}}; }
  bool is_name() const { return !name.empty(); }
  bool operator==(const ResourceKey& o) const { return id == o.id && name == o.name; }
  bool operator!=(const ResourceKey& o) const { return !(*this == o); }
  // The order the loader's binary search needs: names first, then numbers.
  bool operator<(const ResourceKey& o) const;
};

struct Resource {
  ResourceKey type;
  ResourceKey name;
  uint32_t language = 0;
  uint32_t code_page = 0;
  std::string data;
};

// The resources in tree order. False, with *problem, when the headers or
// the tree cannot be read; an image without resources gives none.
bool ReadResources(const std::string& image, std::vector<Resource>* resources, std::string* problem);

// The image with a .rsrc section of these resources. The sections after
// .rsrc move; only a relocation table may follow it, and nothing that
// stays put may point into what moves. False, with *problem, for any
// layout this does not handle; the checksum field is left at 0.
bool ReplaceResources(const std::string& image, const std::vector<Resource>& resources, std::string* result,
                      std::string* problem);

// How many bytes at the start of a file the image takes, read from its
// headers (given at least the first ones), or 0 when they are not PE32's.
uint64_t ImageExtent(const std::string& headers);

}  // namespace ztpack
