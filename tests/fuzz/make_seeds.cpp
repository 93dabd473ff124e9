// Writes a few valid packages into a folder as the fuzzer's starting corpus:
// bare, and at the end of a signed PE32 or PE32+ image; and version-2
// packages with each kind of block.
#include <stdio.h>

#include <string>
#include <vector>

#include "package/portable/block_encoder.h"
#include "package/portable/package_writer.h"
#include "pe_test_image.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  return f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<std::vector<zt::PackageItem>> sets(3);
  std::vector<std::vector<std::string>> contents(3);
  sets[1] = {{"ZTInstaller.cfg", 0x20, 3, 1}};
  contents[1] = {"[a]"};
  sets[2] = {{"a.txt", 0x21, 2, 2}, {"dir\\b.bin", 0x20, 0, 3}, {"c", 0x22, 4, 4}};
  contents[2] = {"hi", "", "data"};
  for (size_t i = 0; i < sets.size(); ++i) {
    // The fuzzer reads a mode byte first: bit 0 makes it mend the CRCs,
    // bit 1 the certificate table's entry.
    const std::vector<uint8_t> package = zt::BuildPackage(sets[i], contents[i]);
    std::vector<uint8_t> bare = package;
    bare.insert(bare.begin(), 1);
    const bool pe32plus = i % 2 == 1;
    std::vector<uint8_t> signed_image = zt::test::PeImage(pe32plus);
    signed_image.insert(signed_image.end(), package.begin(), package.end());
    zt::test::AppendCertificateTable(signed_image, pe32plus);
    signed_image.insert(signed_image.begin(), 3);
    const std::string seed = std::string(argv[1]) + "/seed" + std::to_string(i);
    if (!Write(seed, bare) || !Write(seed + "-signed", signed_image)) return 1;
  }
  // Version 2: every kind of block, empty entries without blocks, and a
  // chain of small blocks with a stored one inside.
  std::string text;
  for (int i = 0; text.size() < 3000; ++i) text += "line " + std::to_string(i % 13) + "\r\n";
  const std::vector<uint8_t> image = zt::test::PeImage(false);
  std::string random(600, 0);
  for (size_t i = 0; i < random.size(); ++i) random[i] = char((i * 2654435761u) >> 13);
  const std::vector<std::vector<std::string>> v2_contents = {
      {"[a]\r\n", text}, {std::string(image.begin(), image.end()) + text}, {random}, {"", ""}, {text, random, text}};
  zt::LzmaSettings small_blocks;
  small_blocks.block_size = 512;
  for (size_t i = 0; i < v2_contents.size(); ++i) {
    std::vector<zt::PackageItem> items;
    for (size_t k = 0; k < v2_contents[i].size(); ++k) {
      items.push_back({k == 0 && i == 0 ? "ZTInstaller.cfg" : "f" + std::to_string(k), 0x20, v2_contents[i][k].size(), 5});
    }
    std::vector<uint8_t> package =
        zt::BuildPackageV2(items, v2_contents[i], i == 4 ? small_blocks : zt::LzmaSettings());
    if (package.empty()) return 1;
    package.insert(package.begin(), uint8_t(i * 8));
    if (!Write(std::string(argv[1]) + "/seed-v2-" + std::to_string(i), package)) return 1;
  }
  return 0;
}
