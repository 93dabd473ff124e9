#include "package/portable/package_writer.h"

#include <algorithm>

#include "package/portable/crc32.h"

namespace zt {

bool PlanPackage(const std::vector<PackageItem>& items, PackagePlan* plan) {
  const uint64_t table_size = uint64_t(items.size()) * kDirectoryEntrySize;
  uint64_t directory_size = table_size;
  for (const PackageItem& item : items) directory_size += item.name.size() + 1;
  if (directory_size > UINT32_MAX) return false;

  plan->directory.assign(size_t(directory_size), 0);
  uint8_t* table = plan->directory.data();
  uint8_t* names = table + table_size;
  uint64_t name_offset = 0;
  uint64_t data_offset = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const PackageItem& item = items[i];
    DirectoryEntry entry;
    entry.name_offset = uint32_t(name_offset);
    entry.attributes = item.attributes;
    entry.data_offset = data_offset;
    entry.size = item.size;
    entry.last_write_time = item.last_write_time;
    EncodeDirectoryEntry(entry, table + i * kDirectoryEntrySize);
    std::copy(item.name.begin(), item.name.end(), names + name_offset);
    name_offset += item.name.size() + 1;
    data_offset += item.size;
  }

  PackageHeader& header = plan->header;
  header = PackageHeader();
  header.entry_count = uint32_t(items.size());
  header.directory_size = uint32_t(directory_size);
  header.directory_crc32 = Crc32(plan->directory.data(), plan->directory.size());
  header.data_size = data_offset;
  return true;
}

std::vector<uint8_t> PackageStreamer::Start() const {
  PackageHeader header = plan_.header;
  header.data_crc32 = 0;
  uint8_t bytes[kHeaderSize];
  EncodeHeader(header, bytes);
  std::vector<uint8_t> out(kHeaderSize + plan_.directory.size());
  std::copy(bytes, bytes + kHeaderSize, out.begin());
  std::copy(plan_.directory.begin(), plan_.directory.end(), out.begin() + kHeaderSize);
  return out;
}

void PackageStreamer::AddData(const void* data, size_t size) {
  data_crc32_ = Crc32Update(data_crc32_, data, size);
  data_written_ += size;
}

bool PackageStreamer::Finish(uint8_t (&header)[kHeaderSize], uint8_t (&trailer)[kTrailerSize]) const {
  if (data_written_ != plan_.header.data_size) return false;
  PackageHeader final_header = plan_.header;
  final_header.data_crc32 = data_crc32_;
  EncodeHeader(final_header, header);
  EncodeTrailer(final_header, trailer);
  return true;
}

std::vector<uint8_t> BuildPackage(const std::vector<PackageItem>& items, const std::vector<std::string>& contents) {
  PackagePlan plan;
  if (!PlanPackage(items, &plan)) return {};
  PackageStreamer streamer(plan);
  std::vector<uint8_t> out = streamer.Start();
  for (const std::string& content : contents) {
    streamer.AddData(content.data(), content.size());
    out.insert(out.end(), content.begin(), content.end());
  }
  uint8_t header[kHeaderSize];
  uint8_t trailer[kTrailerSize];
  if (!streamer.Finish(header, trailer)) return {};
  std::copy(header, header + kHeaderSize, out.begin());
  out.insert(out.end(), trailer, trailer + kTrailerSize);
  return out;
}

}  // namespace zt
