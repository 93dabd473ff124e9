// What Windows shows of an installer before it runs: its icon (group 100
// and its images) and its version information. Built from an .ico file and
// the settings, into the stub's resources; read back for `ztpack list`.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "ztpack/pe_resources.h"

namespace ztpack {

// The executable's own icon, the one Explorer shows.
constexpr uint32_t kMainIconGroup = 100;
// Japanese, as are the stub's other resources.
constexpr uint16_t kVersionLanguage = 0x0411;
constexpr uint16_t kVersionCodePage = 1200;  // UTF-16

struct IconImage {
  uint8_t width = 0, height = 0;  // 0 stands for 256
  uint8_t colors = 0;
  uint16_t planes = 0, bit_count = 0;
  std::string data;  // a DIB without its file header, or a PNG
};

// The images of an .ico file; false, with *problem, for a damaged one.
bool ReadIconFile(const std::string& bytes, std::vector<IconImage>* images, std::string* problem);

// Group 100 and the images only it uses replaced by these; images of other
// groups stay, and the new images take ids that no remaining one has.
void ReplaceMainIcon(std::vector<Resource>& resources, const std::vector<IconImage>& images);

// "1.2.3" into {1, 2, 3, 0}: one to four decimal parts of 0 to 65535.
bool ParseVersionNumber(const std::u32string& text, uint16_t parts[4]);

struct VersionInfo {
  uint16_t file_version[4] = {0, 0, 0, 0};
  uint16_t product_version[4] = {0, 0, 0, 0};
  std::vector<std::pair<std::u16string, std::u16string>> strings;  // key, value, in this order
};

// A VS_VERSIONINFO block with one string table for kVersionLanguage in
// UTF-16 and the translation that names it.
std::string EncodeVersionInfo(const VersionInfo& info);
// False when the data is not such a block; reads the first string table.
bool DecodeVersionInfo(const std::string& data, VersionInfo* info);

// Any version information replaced by this one (id 1, kVersionLanguage).
void ReplaceVersionInfo(std::vector<Resource>& resources, const VersionInfo& info);

// What `list` shows: an "icon: ..." line and "version..." lines. stub:
// the resources of the stub ztpack would use, to tell whether the icon is
// its own; null when there is none.
std::string DescribeIdentity(const std::vector<Resource>& resources, const std::vector<Resource>* stub);

std::u16string Utf16(const std::u32string& text);

}  // namespace ztpack
