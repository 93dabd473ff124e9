// Writes a few valid packages into a folder as the fuzzer's starting corpus.
#include <stdio.h>

#include <string>
#include <vector>

#include "package/portable/package_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<std::vector<zt::PackageItem>> sets(3);
  std::vector<std::vector<std::string>> contents(3);
  sets[1] = {{"ZTInstaller.cfg", 0x20, 3, 1}};
  contents[1] = {"[a]"};
  sets[2] = {{"a.txt", 0x21, 2, 2}, {"dir\\b.bin", 0x20, 0, 3}, {"c", 0x22, 4, 4}};
  contents[2] = {"hi", "", "data"};
  for (size_t i = 0; i < sets.size(); ++i) {
    // The fuzzer reads a mode byte first: 1 makes it mend the CRCs.
    std::vector<uint8_t> bytes = zt::BuildPackage(sets[i], contents[i]);
    bytes.insert(bytes.begin(), 1);
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) return 1;
  }
  return 0;
}
