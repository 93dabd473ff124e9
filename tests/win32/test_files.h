// Files and folders for tests that run under Wine.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "package/portable/package_writer.h"

namespace zt::test {

// A fresh folder under the temporary folder, removed with all it holds.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// Deletes the folder and all it holds, read-only files included.
void RemoveTree(const std::string& path);
// The names in a folder, "." and ".." left out.
std::vector<std::string> FilesIn(const std::string& folder);

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);  // empty when the file cannot be read
bool Exists(const std::string& path);
DWORD Attributes(const std::string& path);

enum class Packing { kStored, kCompressed };

// A package of either kind; a compressed one in blocks of 256 KiB, far
// smaller than ztpack's, so that the installer meets chains of blocks,
// stored ones among them, in small tests.
std::vector<uint8_t> BuildTestPackage(const std::vector<PackageItem>& items, const std::vector<std::string>& contents,
                                      Packing packing);
// An "image" followed by a package of the given entries, written to path.
void WritePackageFile(const std::string& path, const std::vector<PackageItem>& items,
                      const std::vector<std::string>& contents, const std::string& image = "MZ image",
                      Packing packing = Packing::kStored);

// One entry of the given name and contents, with archive set.
PackageItem Item(const std::string& name, const std::string& contents, uint32_t attributes = 0x20);

// A package's entries and their contents, added in order.
struct PackageFiles {
  std::vector<PackageItem> items;
  std::vector<std::string> contents;
  void Add(const std::string& name, const std::string& data) {
    items.push_back(Item(name, data));
    contents.push_back(data);
  }
};

}  // namespace zt::test
