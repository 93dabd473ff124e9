/*
 * Win32 file helpers for the tests. A TempFolder is created empty under the temporary folder, with
 * a name unique per process and instance, and is removed recursively on destruction. Files are
 * read and written whole, folders are listed, and packages are built stored or compressed and
 * written after an image.
 */
#include "test_files.h"

#include "package/portable/block_encoder.h"

#include <gtest/gtest.h>

namespace zt::test {

// Attributes are cleared first so that read-only entries can be deleted. Subfolders are emptied
// before RemoveDirectoryA, which removes only empty folders. Errors are ignored, and a missing
// path does nothing.
void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(child);
      else DeleteFileA(child.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

TempFolder::TempFolder() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  static unsigned counter = 0;
  // GetTempPathA's result ends in a backslash, hence no separator here. In process 1234, the
  // second folder made is <temp>zt-test-1234-2. RemoveTree first clears anything left by an
  // earlier process with the same id.
  path_ = std::string(temp) + "zt-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
  RemoveTree(path_);
  EXPECT_TRUE(CreateDirectoryA(path_.c_str(), nullptr)) << path_;
}

TempFolder::~TempFolder() { RemoveTree(path_); }

void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // ASSERT_NE returns from this void function on failure, so nothing is written.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
  EXPECT_EQ(written, bytes.size());
  CloseHandle(file);
}

std::string ReadBytes(const std::string& path) {
  // Shared read and write access lets the open succeed while another handle still has the file
  // open for writing.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD got = 0;
  ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  // The string is trimmed to the bytes actually read.
  bytes.resize(got);
  CloseHandle(file);
  return bytes;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

std::vector<uint8_t> BuildTestPackage(const std::vector<PackageItem>& items, const std::vector<std::string>& contents,
                                      Packing packing) {
  if (packing == Packing::kStored) return BuildPackage(items, contents);
  LzmaSettings settings;
  // 256 << 10 is 262144 bytes per block.
  settings.block_size = 256 << 10;
  return BuildPackageV2(items, contents, settings);
}

void WritePackageFile(const std::string& path, const std::vector<PackageItem>& items,
                      const std::vector<std::string>& contents, const std::string& image, Packing packing) {
  const std::vector<uint8_t> package = BuildTestPackage(items, contents, packing);
  WriteBytes(path, image + std::string(package.begin(), package.end()));
}

// Only the length of contents is recorded; the bytes themselves travel in the separate contents
// vector, in the same order. The write time is a fixed value.
PackageItem Item(const std::string& name, const std::string& contents, uint32_t attributes) {
  PackageItem item;
  item.name = name;
  item.size = contents.size();
  item.attributes = attributes;
  item.last_write_time = 0x01C3D3A1B2C3D4E5;
  return item;
}

// Names come in the order FindNextFileA returns them, unsorted. A missing folder gives an empty
// list.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

}  // namespace zt::test
