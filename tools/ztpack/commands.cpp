#include "ztpack/commands.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <unordered_set>

#include "package/portable/block_encoder.h"
#include "package/portable/memory_source.h"
#include "package/portable/package_format.h"
#include "package/portable/package_verify.h"
#include "package/portable/package_writer.h"
#include "package/portable/unpacked_stream.h"
#include "ztpack/attributes_file.h"
#include "ztpack/console.h"
#include "ztpack/filetime.h"
#include "ztpack/folder_tokens.h"
#include "ztpack/identity.h"
#include "ztpack/names.h"
#include "ztpack/platform.h"
#include "ztpack/settings_check.h"
#include "ztpack/stub_location.h"
#include "ztpack/temporary_names.h"
#include "ztpack/text.h"
#include "ztpack/typical_destination.h"

namespace ztpack {

namespace {

// Large enough that system calls cost little, small enough to stay in cache.
constexpr size_t kCopyBuffer = 1 << 20;
const std::string kSettingsName = "ZTInstaller.cfg";

bool AllZero(const uint8_t* p, size_t n) { return n > 0 && p[0] == 0 && memcmp(p, p + 1, n - 1) == 0; }

// " (27%)": a packed size against the unpacked one.
std::string Percent(uint64_t part, uint64_t whole) {
  return " (" + std::to_string(whole ? (part * 100 + whole / 2) / whole : 100) + "%)";
}

std::u32string Utf32(const std::string& utf8) {
  std::u32string text;
  DecodeUtf8(utf8, &text);
  return text;
}

// Warnings become errors under --strict; either way they are all shown
// before the build gives up.
class Diagnostics {
 public:
  explicit Diagnostics(bool strict) : strict_(strict) {}
  void Error(const std::string& message) {
    PrintError(message);
    ++errors_;
  }
  void Warn(const std::string& message) {
    if (strict_) Error(message + " [--strict]");
    else PrintWarning(message);
  }
  bool failed() const { return errors_ > 0; }

 private:
  bool strict_;
  int errors_ = 0;
};

struct SourceFile {
  std::string path;      // on disk
  std::string relative;  // below the source folder, '/' between folders
  std::u32string name;   // the entry name, '\' between folders
  std::string stored;    // the entry name in code page 932
  FileStatus status;
  uint32_t attributes = kArchive;
  uint64_t last_write_time = 0;  // as stored (SOURCE_DATE_EPOCH applied)
  bool is_settings = false;
};

// Walks the source folder: every file below it, links followed (with a
// warning where one leads out of it), none of ztpack's temporary files.
class Scanner {
 public:
  Scanner(Diagnostics& diagnostics, const std::set<std::string>& skip) : diagnostics_(diagnostics), skip_(skip) {}

  std::vector<SourceFile> Scan(const std::string& root) {
    root_ = ResolvedPath(root);
    Walk(root, "", {FolderIdentity(root)}, false);
    for (const auto& folder : empty_folders_) {
      diagnostics_.Warn(folder.second + ": folder holds no files; packages carry files only, so it will not be created");
    }
    return std::move(files_);
  }

 private:
  // A link that leads out of the source folder packs what nobody put there
  // (a key, a home folder); reported once, at the outermost such link.
  bool LeadsOutside(const FolderItem& item, const std::string& path) {
    if (!item.is_link) return false;
    const std::string target = ResolvedPath(path);
    if (target.empty() || !PathInside(root_, target).empty()) return false;
    diagnostics_.Warn(path + ": a symbolic link to " + target + ", outside the source folder: " +
                      (item.status.kind == FileStatus::kFolder ? "the files below it are" : "it is") +
                      " packed all the same");
    return true;
  }

  // Returns the number of files found below folder; outside: it was reached
  // through a link that leads out of the source folder.
  size_t Walk(const std::string& folder, const std::string& relative, std::vector<std::string> ancestors,
              bool outside) {
    std::vector<FolderItem> items = ListFolder(folder);
    // Listing order differs between file systems; messages should not.
    std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
    size_t found = 0;
    for (const FolderItem& item : items) {
      const std::string path = JoinPath(folder, item.name);
      const std::string below = relative.empty() ? item.name : relative + "/" + item.name;
      if (skip_.count(below)) continue;
      if (item.status.kind == FileStatus::kFile && IsTemporaryName(item.name)) {
        PrintNote(path + ": not packed: ztpack writes installers under such names before it renames them; this one "
                         "was left by a build that was killed: delete it");
        continue;
      }
      if (!item.problem.empty()) {
        diagnostics_.Error(path + ": cannot be packed: " + item.problem);
        continue;
      }
      switch (item.status.kind) {
        case FileStatus::kFolder: {
          const std::string id = FolderIdentity(path);
          if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
            diagnostics_.Error(path + ": a symbolic link leads back to a folder above it");
            break;
          }
          std::vector<std::string> inner = ancestors;
          inner.push_back(id);
          const bool leads_outside = !outside && LeadsOutside(item, path);
          const size_t below_count = Walk(path, below, inner, outside || leads_outside);
          if (below_count == 0) {
            // Only the outermost folder of an empty tree is worth a warning.
            const std::string prefix = below + "/";
            const auto inside = [&](const std::pair<std::string, std::string>& f) {
              return f.first.compare(0, prefix.size(), prefix) == 0;
            };
            empty_folders_.erase(std::remove_if(empty_folders_.begin(), empty_folders_.end(), inside),
                                 empty_folders_.end());
            empty_folders_.emplace_back(below, path);
          }
          found += below_count;
          break;
        }
        case FileStatus::kFile: {
          if (!outside) LeadsOutside(item, path);
          SourceFile file;
          file.path = path;
          file.relative = below;
          file.status = item.status;
          files_.push_back(file);
          ++found;
          break;
        }
        default:
          diagnostics_.Error(path + ": cannot be packed: it is not a regular file");
      }
    }
    return found;
  }

  Diagnostics& diagnostics_;
  const std::set<std::string>& skip_;
  std::string root_;  // links resolved
  std::vector<SourceFile> files_;
  std::vector<std::pair<std::string, std::string>> empty_folders_;  // relative name, path
};

// Gives each file its entry name; false (after reporting) for names the
// installer cannot carry or find.
bool NameEntries(std::vector<SourceFile>& files, Diagnostics& diagnostics) {
  bool ok = true;
  std::map<std::u32string, const SourceFile*> by_folded;
  std::map<std::u32string, const SourceFile*> folders;
  for (SourceFile& file : files) {
    const std::u32string relative = Utf32(file.relative);
    std::u32string name;
    std::string problem;
    for (size_t start = 0;;) {
      const size_t slash = relative.find(U'/', start);
      const std::u32string component = relative.substr(start, slash == std::u32string::npos ? slash : slash - start);
      problem = SourceComponentProblem(component);
      if (!problem.empty()) break;
      name += component;
      if (slash == std::u32string::npos) break;
      name += U'\\';
      folders.emplace(FoldCase(name.substr(0, name.size() - 1)), &file);
      start = slash + 1;
    }
    char32_t bad = 0;
    if (problem.empty() && !ToCp932(name, &file.stored, &bad)) {
      problem = "its name has " + DescribeCharacter(bad) + ", which code page 932 cannot encode";
    }
    if (problem.empty()) {
      const std::string refusal = InstallerRefusal(file.stored);
      if (!refusal.empty()) problem = "entry '" + ToDisplay(name) + "': " + refusal + "; the installer would stop at it";
    }
    if (problem.empty() && file.stored.size() > kMaxNameBytes) {
      problem = "its name is " + std::to_string(file.stored.size()) + " bytes in code page 932; Windows paths end at " +
                std::to_string(kMaxNameBytes);
    }
    if (!problem.empty()) {
      diagnostics.Error(file.path + ": cannot be packed: " + problem);
      ok = false;
      continue;
    }
    file.name = name;
    const auto inserted = by_folded.emplace(FoldCase(name), &file);
    if (!inserted.second) {
      diagnostics.Error(file.path + ": its name differs only in letter case from " + inserted.first->second->path +
                        ": the installer would only ever find one of them");
      ok = false;
    }
  }
  for (const auto& folder : folders) {
    const auto clash = by_folded.find(folder.first);
    if (clash != by_folded.end()) {
      diagnostics.Error(clash->second->path + ": a file of this name is also a folder (of " + folder.second->path +
                        ") on Windows, where letter case does not count");
      ok = false;
    }
  }
  return ok;
}

// Line number (1-based) of a byte offset, for messages about a file's text.
int LineAt(const std::string& text, size_t offset) {
  return 1 + int(std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n'));
}

// The settings file as the installer will store it: code page 932 with
// CR LF line ends, from UTF-8 unless it is taken as it is.
bool ConvertSettings(const std::string& path, const std::string& raw, bool as_is, std::string* stored,
                     std::u32string* text, Diagnostics& diagnostics) {
  if (as_is) {
    *stored = raw;
    if (!FromCp932(raw, text)) {
      diagnostics.Warn(path + ": not valid code page 932 text; the installer may misread it");
      text->clear();
      for (unsigned char c : raw) text->push_back(c < 0x80 ? c : U'\uFFFD');
    }
    return true;
  }
  std::string utf8 = raw;
  if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
  std::u32string decoded;
  if (!DecodeUtf8(utf8, &decoded)) {
    size_t good = 0;
    std::u32string prefix;
    while (good < utf8.size() && DecodeUtf8(utf8.substr(0, good + 1), &prefix)) ++good;
    diagnostics.Error(path + ":" + std::to_string(LineAt(utf8, good)) +
                      ": not valid UTF-8 (give --raw-config for a file already in code page 932)");
    return false;
  }
  text->clear();
  for (size_t i = 0; i < decoded.size(); ++i) {
    if (decoded[i] == U'\n' && (i == 0 || decoded[i - 1] != U'\r')) text->push_back(U'\r');
    text->push_back(decoded[i]);
  }
  char32_t bad = 0;
  if (!ToCp932(*text, stored, &bad)) {
    const size_t at = text->find(bad);
    diagnostics.Error(path + ":" + std::to_string(1 + std::count(text->begin(), text->begin() + at, U'\n')) + ": " +
                      DescribeCharacter(bad) + " has no code page 932 form");
    return false;
  }
  return true;
}

std::string FindStub(const BuildOptions& options) {
  if (!options.stub.empty()) return options.stub;
  const std::string stub = DefaultStub();
  if (stub.empty()) {
    throw Failure(std::string("no stub: ") + kStubName + " is not beside ztpack (in " + ProgramFolder() +
                  ") nor at " + kInstalledStub + " from there; name one with --stub");
  }
  return stub;
}

struct Stub {
  std::string bytes;
  bool is_pe = false;  // a stub for tests may be no more than "MZ"
  zt::PeHeaders pe;
};

Stub ReadStub(const std::string& path) {
  Stub stub;
  stub.bytes = ReadWholeFile(path);
  const std::string& bytes = stub.bytes;
  if (bytes.compare(0, 2, "MZ") != 0) throw Failure(path + ": not a Windows program (no MZ header), so not a stub");
  const uint8_t magic[] = {'Z', 'Q', 'A', 'R'};
  if (bytes.size() >= 4 && memcmp(bytes.data() + bytes.size() - 4, magic, 4) == 0) {
    throw Failure(path + ": already carries a package; give the bare stub");
  }
  zt::MemorySource source(bytes.data(), bytes.size());
  stub.is_pe = zt::ReadPeHeaders(source, bytes.size(), &stub.pe);
  // A signature covers the file as it was signed: the package would break
  // it, and the installer would look for its package before the table.
  if (stub.is_pe && (stub.pe.certificate_table_offset != 0 || stub.pe.certificate_table_size != 0)) {
    throw Failure(path + ": already signed (it carries a certificate table of " +
                  std::to_string(stub.pe.certificate_table_size) +
                  " bytes): sign after packing; give the unsigned stub");
  }
  return stub;
}

uint64_t ClampTime(uint64_t ticks) {
  // Reproducible builds: SOURCE_DATE_EPOCH caps every time stored.
  static const uint64_t limit = [] {
    const char* epoch = getenv("SOURCE_DATE_EPOCH");
    char* end = nullptr;
    const long long seconds = epoch ? strtoll(epoch, &end, 10) : 0;
    return epoch && *epoch && *end == '\0' && seconds >= 0 ? FileTimeFromUnix(seconds, 0) : UINT64_MAX;
  }();
  return std::min(ticks, limit);
}

// The installer as it is written, and its PE checksum as it goes, so that
// the file is never read back. Sums only for a stub with PE headers.
class ImageWriter {
 public:
  ImageWriter(OutputFile& out, bool sums) : out_(out), sums_(sums) {}

  void Write(const void* data, size_t size) {
    Sum(position_, data, size);
    out_.Write(data, size);
    position_ += size;
  }
  // Zeros add nothing to the sum.
  void Skip(size_t size) {
    out_.Skip(size);
    position_ += size;
  }
  // Unsummed: for what WriteAt replaces later.
  void Reserve(const void* data, size_t size) {
    out_.Write(data, size);
    position_ += size;
  }
  void WriteAt(uint64_t position, const void* data, size_t size) {
    Sum(position, data, size);
    out_.WriteAt(position, data, size);
  }
  uint64_t position() const { return position_; }
  const zt::PeChecksum& checksum() const { return checksum_; }

 private:
  void Sum(uint64_t position, const void* data, size_t size) {
    if (sums_) checksum_.Add(position, data, size);
  }

  OutputFile& out_;
  bool sums_;
  zt::PeChecksum checksum_;
  uint64_t position_ = 0;
};

// Entry data on its way out: each file is read in pieces and every piece
// goes to `put`, which packs it and writes it.
class DataWriter {
 public:
  explicit DataWriter(std::function<void(const uint8_t*, size_t)> put) : put_(std::move(put)), buffer_(kCopyBuffer) {}

  void Put(const void* data, size_t size) { put_(static_cast<const uint8_t*>(data), size); }

  // Streams one file into the package; its size and time must hold still.
  void Copy(const SourceFile& file) {
    InputFile in(file.path);
    for (uint64_t left = file.status.size; left > 0;) {
      const size_t want = size_t(std::min<uint64_t>(left, buffer_.size()));
      const size_t got = in.ReadFull(buffer_.data(), want);
      if (got == 0) throw Failure(file.path + ": became shorter while it was being packed");
      Put(buffer_.data(), got);
      left -= got;
    }
    uint8_t extra;
    const FileStatus now = in.Status();
    if (in.ReadFull(&extra, 1) != 0 || now.size != file.status.size ||
        now.last_write_time != file.status.last_write_time) {
      throw Failure(file.path + ": changed while it was being packed");
    }
  }

 private:
  std::function<void(const uint8_t*, size_t)> put_;
  std::vector<uint8_t> buffer_;
};

// Runs of zeros stay holes in the output where the file system keeps them.
void WriteOrSkip(ImageWriter& out, const uint8_t* bytes, size_t size) {
  if (AllZero(bytes, size)) out.Skip(size);
  else out.Write(bytes, size);
}

// The phases of Build, in the order it runs them.

// Read before the scan, so that a wrong argument stops the build before a
// long walk of the source folder.
struct Inputs {
  std::string stub_path;
  Stub stub;
  AttributeRules rules;
  std::vector<IconImage> icon;  // empty: the stub keeps its own
};

Inputs ReadInputs(const BuildOptions& options) {
  const FileStatus source = StatPath(options.source);
  if (source.kind != FileStatus::kFolder) {
    throw Failure(options.source + ": " + (source.kind == FileStatus::kMissing ? "no such folder" : "not a folder"));
  }
  if (StatPath(options.output).kind == FileStatus::kFolder) throw Failure(options.output + ": is a folder");
  Inputs inputs;
  inputs.stub_path = FindStub(options);
  inputs.stub = ReadStub(inputs.stub_path);
  if (!options.attributes.empty()) {
    inputs.rules = AttributeRules::Parse(ReadWholeFile(options.attributes), options.attributes);
  }
  if (!options.icon.empty()) {
    std::string problem;
    if (!ReadIconFile(ReadWholeFile(options.icon), &inputs.icon, &problem)) {
      throw Failure(options.icon + ": not a usable icon file: " + problem);
    }
  }
  return inputs;
}

std::vector<SourceFile> ScanSource(const BuildOptions& options, const Inputs& inputs, Diagnostics& diagnostics) {
  // Build inputs that sit inside the source folder are not payload.
  std::set<std::string> skip;
  for (const std::string& input : {options.output, options.config, options.attributes, inputs.stub_path}) {
    if (input.empty()) continue;
    const std::string inside = PathInside(options.source, input);
    if (!inside.empty()) skip.insert(inside);
  }
  return Scanner(diagnostics, skip).Scan(options.source);
}

struct Settings {
  std::string path;        // "" for none: the installer uses its defaults
  std::string bytes;       // as stored
  std::u32string text;     // as the installer reads it
  bool checkable = false;  // converted without errors
};

// The settings file, --config or the source folder's own, leaves the scanned
// files and comes back as the entry that is packed from memory.
Settings TakeSettings(const BuildOptions& options, std::vector<SourceFile>& files, Diagnostics& diagnostics) {
  Settings settings;
  settings.path = options.config;
  const std::u32string folded_name = FoldCase(Utf32(kSettingsName));
  for (auto it = files.begin(); it != files.end(); ++it) {
    if (it->relative.find('/') == std::string::npos && FoldCase(Utf32(it->relative)) == folded_name) {
      if (settings.path.empty()) settings.path = it->path;
      else diagnostics.Warn(it->path + ": not packed: --config " + options.config + " takes its place");
      files.erase(it);
      break;
    }
  }
  if (settings.path.empty()) {
    PrintNote("no " + kSettingsName + " in " + options.source +
              " and no --config: the installer will use its defaults");
    return settings;
  }
  const std::string raw = ReadWholeFile(settings.path);
  SourceFile entry;
  entry.path = settings.path;
  entry.relative = kSettingsName;
  entry.status = StatPath(settings.path);
  entry.is_settings = true;
  settings.checkable =
      ConvertSettings(settings.path, raw, options.raw_config, &settings.bytes, &settings.text, diagnostics);
  entry.status.size = settings.bytes.size();
  files.push_back(entry);
  return settings;
}

// Attributes and times as the package stores them.
void SetAttributes(std::vector<SourceFile>& files, AttributeRules& rules, const std::string& rules_path,
                   Diagnostics& diagnostics) {
  for (SourceFile& file : files) {
    if (!rules.Find(Utf32(file.relative), &file.attributes)) file.attributes = kArchive;
    if (!file.status.writable) file.attributes |= kReadOnly;
    file.last_write_time = ClampTime(file.status.last_write_time);
  }
  for (const AttributeRule* rule : rules.Unused()) {
    diagnostics.Warn(rules_path + ":" + std::to_string(rule->line) + ": '" + ToDisplay(rule->pattern) +
                     "' matches no packed file");
  }
}

// The settings can only be judged against the final list of entries. False
// when anything so far stops the build.
bool PassesChecks(const Settings& settings, const std::vector<SourceFile>& files, Diagnostics& diagnostics) {
  if (settings.checkable) {
    std::unordered_set<std::u32string> packaged;
    for (const SourceFile& file : files) packaged.insert(FoldCase(file.name));
    const auto is_packaged = [&](const std::u32string& name) { return packaged.count(FoldCase(name)) != 0; };
    for (const SettingsProblem& p : CheckSettings(settings.text, is_packaged)) {
      const std::string message = settings.path + (p.line ? ":" + std::to_string(p.line) : "") + ": " + p.message;
      if (p.is_error) diagnostics.Error(message);
      else diagnostics.Warn(message);
    }
  }
  return !diagnostics.failed();
}

// The installer stops at an entry whose path below the destination would
// be too long; only the destination's typical length is known here.
void CheckTargetLengths(const Settings& settings, const std::vector<SourceFile>& files, Diagnostics& diagnostics) {
  const std::u32string value = ReadSetting(settings.text, U"Preference", U"DefaultDirectory", kDefaultDirectory);
  Destination destination;
  if (!TypicalDestination(value, &destination)) return;
  const size_t room = destination.length + 1 <= kMaxNameBytes ? kMaxNameBytes - destination.length - 1 : 0;
  const SourceFile* longest = nullptr;
  size_t too_long = 0;
  for (const SourceFile& file : files) {
    if (file.is_settings || file.stored.size() <= room) continue;
    ++too_long;
    if (!longest || file.stored.size() > longest->stored.size()) longest = &file;
  }
  if (!longest) return;
  std::string message = longest->path + ": entry '" + ToDisplay(longest->name) + "' would need a path of " +
                        std::to_string(destination.length + 1 + longest->stored.size()) + " bytes below " +
                        destination.shown + ", where DefaultDirectory '" + ToDisplay(value) + "' typically leads";
  if (destination.shown.find("<user>") != std::string::npos) {
    message += " (<user>: a user name of " + std::to_string(kTypicalUserNameLength) + " characters)";
  }
  message += "; Windows paths end at " + std::to_string(kMaxNameBytes) + " bytes, so the installer would stop at it";
  if (too_long > 1) {
    message += " (and at " + std::to_string(too_long - 1) + (too_long == 2 ? " more entry)" : " more entries)");
  }
  diagnostics.Warn(message);
}

// The version information the settings ask for; false when they name
// neither a version nor a publisher, and the stub keeps what it has.
bool VersionFromSettings(const Settings& settings, VersionInfo* info) {
  const auto read = [&](const char32_t* key) { return ReadSetting(settings.text, U"Preference", key, U""); };
  const std::u32string version = read(U"DisplayVersion"), publisher = read(U"Publisher");
  if (version.empty() && publisher.empty()) return false;
  // The name the uninstall entry shows, or else the dialog's caption.
  std::u32string product = read(U"UninstallName");
  if (product.empty()) product = read(U"TitleFormat");
  if (!version.empty() && !ParseVersionNumber(version, info->file_version)) {
    throw Failure(settings.path + ": DisplayVersion '" + ToDisplay(version) + "' is not a version number");
  }
  std::copy(info->file_version, info->file_version + 4, info->product_version);
  const std::pair<const char32_t*, std::u32string> strings[] = {
      {U"CompanyName", publisher},
      {U"FileDescription", product.empty() ? product : product + U" セットアップ"},
      {U"FileVersion", version},
      {U"ProductName", product},
      {U"ProductVersion", version},
  };
  for (const auto& s : strings) {
    if (!s.second.empty()) info->strings.emplace_back(Utf16(s.first), Utf16(s.second));
  }
  return true;
}

// The stub with the installer's own icon and version information, before
// anything is written; the checksum is summed over these bytes.
void GiveIdentity(const Settings& settings, Inputs& inputs) {
  VersionInfo version;
  const bool has_version = VersionFromSettings(settings, &version);
  if (inputs.icon.empty() && !has_version) return;
  const std::string refused = inputs.stub_path + ": cannot give the installer its icon and version information: ";
  std::vector<Resource> resources;
  std::string problem, edited;
  if (!ReadResources(inputs.stub.bytes, &resources, &problem)) throw Failure(refused + problem);
  if (!inputs.icon.empty()) ReplaceMainIcon(resources, inputs.icon);
  if (has_version) ReplaceVersionInfo(resources, version);
  if (!ReplaceResources(inputs.stub.bytes, resources, &edited, &problem)) throw Failure(refused + problem);
  inputs.stub.bytes = std::move(edited);
  zt::MemorySource source(inputs.stub.bytes.data(), inputs.stub.bytes.size());
  if (!zt::ReadPeHeaders(source, inputs.stub.bytes.size(), &inputs.stub.pe)) throw Failure(refused + "headers lost");
}

struct Plan {
  std::vector<SourceFile> files;  // in entry order
  std::vector<zt::PackageItem> items;
  zt::PackagePlan package;  // version 1's
  uint64_t payload = 0;  // bytes of entry data
};

// What puts alike files side by side: the extension, then the file name,
// ASCII letters in lower case.
std::u32string KindKey(const std::u32string& name) {
  const size_t slash = name.find_last_of(U'\\');
  std::u32string file_name = name.substr(slash == std::u32string::npos ? 0 : slash + 1);
  for (char32_t& c : file_name) {
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
  }
  const size_t dot = file_name.find_last_of(U'.');
  if (dot == std::u32string::npos) return U'\0' + file_name;
  return file_name.substr(dot + 1) + U'\0' + file_name;
}

Plan PlanEntries(std::vector<SourceFile> files, const std::string& source, bool compress) {
  // The settings file first, then byte order of the stored names, so that
  // no file system's listing order reaches the package. Compressed, alike
  // contents go side by side, where the dictionary finds them: files of one
  // extension together, those of one name among them, and these by size,
  // which puts copies of one file (licences, change logs) next to each other.
  std::vector<std::u32string> kinds;
  if (compress) {
    for (const SourceFile& file : files) kinds.push_back(KindKey(file.name));
  }
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (files[a].is_settings != files[b].is_settings) return files[a].is_settings;
    if (compress) {
      if (kinds[a] != kinds[b]) return kinds[a] < kinds[b];
      if (files[a].status.size != files[b].status.size) return files[a].status.size < files[b].status.size;
    }
    return files[a].stored < files[b].stored;
  });
  std::vector<SourceFile> ordered;
  for (size_t i : order) ordered.push_back(std::move(files[i]));
  files = std::move(ordered);
  Plan plan;
  for (const SourceFile& file : files) {
    zt::PackageItem item;
    item.name = file.stored;
    item.attributes = file.attributes;
    item.size = file.status.size;
    item.last_write_time = file.last_write_time;
    plan.items.push_back(item);
    plan.payload += file.status.size;
  }
  if (!zt::PlanPackage(plan.items, &plan.package)) throw Failure(source + ": too many names for one package directory");
  plan.files = std::move(files);
  return plan;
}

// Writes the stub, with its checksum field left out of the sum.
void WriteStub(ImageWriter& out, const Stub& stub) {
  const size_t checksum_at = stub.pe.checksum_offset;
  if (stub.is_pe) {
    out.Write(stub.bytes.data(), checksum_at);
    out.Reserve(stub.bytes.data() + checksum_at, 4);
    out.Write(stub.bytes.data() + checksum_at + 4, stub.bytes.size() - checksum_at - 4);
  } else {
    out.Write(stub.bytes.data(), stub.bytes.size());
  }
}

void WriteEntries(const Plan& plan, const std::string& settings_bytes, DataWriter& data) {
  for (const SourceFile& file : plan.files) {
    if (file.is_settings) data.Put(settings_bytes.data(), settings_bytes.size());
    else data.Copy(file);
  }
}

// Version 1: the entries' contents as they are.
void WriteStored(const BuildOptions& options, ImageWriter& out, const Plan& plan, const std::string& settings_bytes) {
  const uint64_t package_at = out.position();
  zt::PackageStreamer streamer(plan.package);
  const std::vector<uint8_t> start = streamer.Start();
  out.Reserve(start.data(), zt::kHeaderSize);
  out.Write(start.data() + zt::kHeaderSize, start.size() - zt::kHeaderSize);
  {  // the bar is wiped as soon as the data is in
    Progress progress("packing", plan.payload, !options.quiet);
    DataWriter data([&](const uint8_t* bytes, size_t size) {
      streamer.AddData(bytes, size);
      WriteOrSkip(out, bytes, size);
      progress.Add(size);
    });
    WriteEntries(plan, settings_bytes, data);
  }
  uint8_t header[zt::kHeaderSize];
  uint8_t trailer[zt::kTrailerSize];
  if (!streamer.Finish(header, trailer)) throw Failure(options.output + ": the data written does not match the plan");
  out.Write(trailer, sizeof trailer);
  out.WriteAt(package_at, header, sizeof header);
}

// How the contents are cut into blocks and packed. Only the payload's size
// decides, never the machine, so that every host writes the same bytes.
zt::LzmaSettings CompressionSettings(const BuildOptions& options, const Plan& plan) {
  zt::LzmaSettings settings;
  settings.dictionary_size = options.dictionary_mib << 20;
  uint64_t rest = plan.payload;
  if (!plan.files.empty() && plan.files[0].is_settings) rest -= plan.files[0].status.size;
  // Blocks of equal size, an even number of them: two cores (or four, most
  // often) finish together. Below kSplitFrom one block costs less than the
  // repetitions that two would lose.
  constexpr uint64_t kSplitFrom = 8u << 20;
  uint64_t count = (rest + zt::kMaxBlockSize - 1) / zt::kMaxBlockSize;
  if (rest >= kSplitFrom && count % 2) ++count;
  if (count > 1) settings.block_size = uint32_t((rest + count - 1) / count);
  return settings;
}

// Blocks packed at once: one per core, and no more than a 32-bit process's
// memory holds (each needs its block twice, the output, the window from the
// block before it, up to a dictionary, thrice, and the encoder's tables of
// about ten times its dictionary).
unsigned EncoderThreads(const zt::LzmaSettings& settings) {
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  if (sizeof(void*) == 4) {
    const uint64_t each = uint64_t(settings.block_size) * 3 + uint64_t(settings.dictionary_size) * 13;
    threads = std::max<unsigned>(1, std::min<uint64_t>(threads, (uint64_t(1) << 30) / each));
  }
  return threads;
}

// Version 2: the contents in LZMA blocks, packed on as many threads as the
// machine has cores. The header and directory come last, when the blocks
// are known, over placeholders of their size.
uint64_t WriteCompressed(const BuildOptions& options, ImageWriter& out, const Plan& plan,
                         const std::string& settings_bytes) {
  const uint64_t package_at = out.position();
  const zt::LzmaSettings settings = CompressionSettings(options, plan);
  zt::BlockPackageWriter writer(plan.items, settings, EncoderThreads(settings));
  if (!writer.Plan()) throw Failure(options.source + ": too many names for one package directory");
  const std::vector<uint8_t> placeholder = writer.Start();
  out.Reserve(placeholder.data(), placeholder.size());
  std::vector<uint8_t> packed;
  const auto write_packed = [&] {
    WriteOrSkip(out, packed.data(), packed.size());
    packed.clear();
  };
  {
    Progress progress("packing", plan.payload, !options.quiet);
    uint64_t shown = 0;
    writer.OnProgress([&](uint64_t done) {
      progress.Add(done - shown);
      shown = done;
    });
    DataWriter data([&](const uint8_t* bytes, size_t size) {
      if (!writer.AddData(bytes, size, &packed)) throw Failure(options.output + ": a block could not be packed (out of memory?)");
      write_packed();
    });
    WriteEntries(plan, settings_bytes, data);
    if (!writer.Flush(&packed)) throw Failure(options.output + ": a block could not be packed (out of memory?)");
    write_packed();
    writer.OnProgress(nullptr);
  }
  std::vector<uint8_t> start;
  uint8_t trailer[zt::kTrailerSize];
  if (!writer.Finish(&start, trailer) || start.size() != placeholder.size()) {
    throw Failure(options.output + ": the data written does not match the plan");
  }
  out.Write(trailer, sizeof trailer);
  out.WriteAt(package_at, start.data(), start.size());
  return out.position() - package_at;
}

// Under a temporary name until the end, so that a failed build leaves no
// half-written installer behind. The PE checksum covers the whole file, so
// that the installer is ready to sign as it is. Returns the package's size.
uint64_t WriteInstaller(const BuildOptions& options, const Stub& stub, const Plan& plan,
                        const std::string& settings_bytes) {
  OutputFile file(options.output);
  ImageWriter out(file, stub.is_pe);
  WriteStub(out, stub);
  const uint64_t package_at = out.position();
  if (options.compress) WriteCompressed(options, out, plan, settings_bytes);
  else WriteStored(options, out, plan, settings_bytes);
  if (stub.is_pe) {
    uint8_t field[4];
    zt::StoreU32(field, out.checksum().Value(out.position()));
    file.WriteAt(stub.pe.checksum_offset, field, sizeof field);
  }
  file.Commit();
  return out.position() - package_at;
}

}  // namespace

int Build(const BuildOptions& options) {
  Diagnostics diagnostics(options.strict);
  Inputs inputs = ReadInputs(options);
  std::vector<SourceFile> files = ScanSource(options, inputs, diagnostics);
  const Settings settings = TakeSettings(options, files, diagnostics);
  if (!NameEntries(files, diagnostics)) return kExitFailed;
  SetAttributes(files, inputs.rules, options.attributes, diagnostics);
  CheckTargetLengths(settings, files, diagnostics);
  if (!PassesChecks(settings, files, diagnostics)) return kExitFailed;
  GiveIdentity(settings, inputs);
  const Plan plan = PlanEntries(std::move(files), options.source, options.compress);
  const uint64_t package_size = WriteInstaller(options, inputs.stub, plan, settings.bytes);
  if (!options.quiet) {
    PrintOut(options.output + ": " + std::to_string(plan.files.size()) + " entries, " + HumanSize(plan.payload) +
             " of data" + (options.compress ? ", package of " + HumanSize(package_size) + Percent(package_size, plan.payload) : "") +
             "\n");
  }
  return kExitOk;
}

namespace {

struct Entry {
  std::string name;  // code page 932, as stored
  uint32_t attributes;
  uint64_t offset;
  uint64_t size;
  uint64_t last_write_time;
};

class EntryCollector final : public zt::EntrySink {
 public:
  bool Begin(uint32_t count, const char*, size_t) override {
    entries.clear();
    entries.reserve(count);
    return true;
  }
  bool Add(const zt::EntryRecord& r) override {
    entries.push_back({std::string(r.name, r.name_length), r.attributes, r.offset, r.size, r.last_write_time});
    return true;
  }
  bool KeepsBlocks() const override { return true; }
  bool BeginBlocks(uint32_t count) override {
    blocks.clear();
    blocks.reserve(count);
    return true;
  }
  bool AddBlock(const zt::BlockRecord& block) override {
    blocks.push_back(block);
    return true;
  }
  std::vector<Entry> entries;
  std::vector<zt::BlockRecord> blocks;  // version 2
};

bool IsCompressed(const zt::PackageReport& report) { return report.header.version == zt::kPackageVersion2; }

// Reads the entries' contents in directory order, from either version:
// version 1 from the file, version 2 through one pass of the decoder.
class ContentsReader {
 public:
  ContentsReader(InputFile& file, const zt::PackageReport& report, const EntryCollector& collector)
      : file_(file), report_(report), collector_(collector) {
    if (IsCompressed(report) &&
        !stream_.Open(file, report.data_start, collector.blocks.data(), uint32_t(collector.blocks.size()))) {
      throw Failure(file.path() + ": the block table cannot be read");
    }
  }

  // The next entry's bytes go to `take` in pieces of up to `buffer`'s
  // size; false (nothing more read) when the package fails to unpack.
  bool Read(const Entry& e, std::vector<uint8_t>& buffer, const std::function<void(const uint8_t*, size_t)>& take) {
    if (!IsCompressed(report_) && !file_.Seek(e.offset)) {
      throw Failure(file_.path() + ": cannot reach entry '" + Cp932ToDisplay(e.name) + "'");
    }
    for (uint64_t left = e.size; left > 0;) {
      const size_t want = size_t(std::min<uint64_t>(left, buffer.size()));
      if (IsCompressed(report_)) {
        if (!stream_.Read(buffer.data(), uint32_t(want))) return false;
      } else if (file_.ReadFull(buffer.data(), want) != want) {
        throw Failure(file_.path() + ": ends early");
      }
      take(buffer.data(), want);
      left -= want;
    }
    return true;
  }

  // Why the package stopped unpacking, naming the block and the entry.
  std::string Why(const Entry& e) const {
    size_t block = 0;
    for (uint64_t end = 0; block + 1 < collector_.blocks.size(); ++block) {
      end += collector_.blocks[block].unpacked_size;
      if (end > stream_.position()) break;
    }
    return file_.path() + ": the installer would stop at entry '" + Cp932ToDisplay(e.name) + "': block " +
           std::to_string(block) + " (counting from 0) is damaged: it does not unpack to its size and CRC-32";
  }

 private:
  InputFile& file_;
  const zt::PackageReport& report_;
  const EntryCollector& collector_;
  zt::UnpackedStream stream_;
};

// Counts what the checks read, for the progress bar.
class ProgressSource final : public zt::PackageSource {
 public:
  ProgressSource(zt::PackageSource& inner, Progress& progress) : inner_(inner), progress_(progress) {}
  bool Size(uint64_t* size) override { return inner_.Size(size); }
  bool Seek(uint64_t position) override { return inner_.Seek(position); }
  uint32_t Read(void* buffer, uint32_t size) override {
    const uint32_t n = inner_.Read(buffer, size);
    progress_.Add(n);
    return n;
  }

 private:
  zt::PackageSource& inner_;
  Progress& progress_;
};

// The installer's own checks over the whole file.
zt::PackageReport Check(InputFile& file, EntryCollector& collector, bool quiet) {
  uint64_t size = 0;
  file.Size(&size);
  Progress progress("checking", size, !quiet);
  ProgressSource source(file, progress);
  return zt::VerifyPackage(source, collector);
}

// Whether a signer appended a certificate table; its certificates are the
// business of the tools that check signatures.
std::string Signed(const zt::PackageReport& report) {
  if (report.certificate_table_size == 0) return "signed: no";
  return "signed: yes (certificate table of " + std::to_string(report.certificate_table_size) + " bytes)";
}

std::string CheckFailure(const std::string& path, const zt::PackageReport& report) {
  std::string message = path + ": the installer would reject it: " + zt::DescribePackageCheck(report.check);
  switch (report.check) {
    case zt::PackageCheck::kNameOffsetOutOfRange:
    case zt::PackageCheck::kEntryStartOutOfRange:
    case zt::PackageCheck::kEntryEndOutOfRange:
    case zt::PackageCheck::kEntryNotContiguous:
    case zt::PackageCheck::kEntryPastUnpackedEnd:
      message += " (entry " + std::to_string(report.bad_entry) + ", counting from 0)";
      break;
    case zt::PackageCheck::kBlockReservedNotZero:
    case zt::PackageCheck::kBlockMethodUnknown:
    case zt::PackageCheck::kBlockSizeOutOfRange:
    case zt::PackageCheck::kStoredBlockSizeMismatch:
    case zt::PackageCheck::kBlockPropertiesInvalid:
      message += " (block " + std::to_string(report.bad_block) + ", counting from 0)";
      break;
    default:
      break;
  }
  // The package of a signed file ends where its certificate table begins.
  if (report.certificate_table_size != 0) message += "; " + Signed(report);
  return message;
}

// Version 2's line in list and verify; version 1 has none.
std::string Compressed(const zt::PackageReport& report) {
  if (!IsCompressed(report)) return "";
  return "compressed: " + std::to_string(report.block_count) + (report.block_count == 1 ? " block, " : " blocks, ") +
         HumanSize(report.header.data_size) + " of " + HumanSize(report.unpacked_size) +
         Percent(report.header.data_size, report.unpacked_size) + "\n";
}

// Version 2: decodes every block as the installer would, before anything
// is written. Prints why and returns false when one fails.
bool Unpacks(InputFile& file, const zt::PackageReport& report, const EntryCollector& collector, bool quiet) {
  if (!IsCompressed(report)) return true;
  Progress progress("unpacking", report.unpacked_size, !quiet);
  ContentsReader reader(file, report, collector);
  std::vector<uint8_t> buffer(kCopyBuffer);
  for (const Entry& e : collector.entries) {
    if (!reader.Read(e, buffer, [&](const uint8_t*, size_t n) { progress.Add(n); })) {
      PrintError(reader.Why(e));
      return false;
    }
  }
  return true;
}

std::string AttributeLetters(uint32_t attributes) {
  static const struct {
    uint32_t bit;
    char letter;
  } kLetters[] = {{0x1, 'R'}, {0x2, 'H'}, {0x4, 'S'}, {0x20, 'A'}, {0x80, 'N'}, {0x100, 'T'}};
  std::string letters;
  uint32_t rest = attributes;
  for (const auto& l : kLetters) {
    if (attributes & l.bit) letters += l.letter;
    rest &= ~l.bit;
  }
  if (rest) {
    char hex[16];
    snprintf(hex, sizeof hex, "+0x%X", rest);
    letters += hex;
  }
  return letters.empty() ? "-" : letters;
}

// Why the installer would stop at each entry, "" for each it takes. The
// package checks pass such names; the installer stops part way, at the
// first of them, after writing the entries before it.
std::vector<std::string> InstallerRefusals(const std::vector<Entry>& entries) {
  std::vector<std::string> refusals;
  for (const Entry& e : entries) refusals.push_back(InstallerRefusal(e.name));
  return refusals;
}

// Follows a refused entry's line in a listing, which shows every entry.
constexpr char kRefusedMark[] = "  <- the installer stops here";

// One error per refused entry; true when there was one.
bool ReportRefusals(const std::string& installer, const std::vector<Entry>& entries,
                    const std::vector<std::string>& refusals) {
  bool any = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (refusals[i].empty()) continue;
    PrintError(installer + ": the installer would stop at entry '" + Cp932ToDisplay(entries[i].name) +
               "': " + refusals[i]);
    any = true;
  }
  return any;
}

// The resources of a file's image, or false when it has no PE32 image.
bool ImageResources(InputFile& file, std::vector<Resource>* resources, std::string* problem) {
  // Enough for the headers of any image ztpack can build.
  constexpr size_t kHeaders = 64 << 10;
  constexpr uint64_t kLargestImage = 256 << 20;
  std::string image(kHeaders, '\0');
  if (!file.Seek(0)) return false;
  image.resize(file.ReadFull(&image[0], image.size()));
  const uint64_t extent = ImageExtent(image);
  if (extent == 0 || extent > kLargestImage) return false;
  if (extent > image.size()) {
    const size_t have = image.size();
    image.resize(size_t(extent));
    if (file.ReadFull(&image[have], image.size() - have) != image.size() - have) return false;
  } else {
    image.resize(size_t(extent));
  }
  if (!ReadResources(image, resources, problem)) resources->clear();
  return true;
}

// The icon and version information Windows shows for the installer, and
// whether the icon is that of the stub ztpack uses by default.
std::string Identity(InputFile& file) {
  std::vector<Resource> resources;
  std::string problem;
  if (!ImageResources(file, &resources, &problem)) return "";
  if (!problem.empty()) return "resources: unreadable: " + problem + "\n";
  std::vector<Resource> stub;
  bool have_stub = false;
  const std::string stub_path = DefaultStub();
  if (!stub_path.empty()) {
    InputFile stub_file(stub_path);
    std::string stub_problem;
    have_stub = ImageResources(stub_file, &stub, &stub_problem) && stub_problem.empty();
  }
  return DescribeIdentity(resources, have_stub ? &stub : nullptr);
}

// Whether the package's settings ask the installer to read its command
// line (CommandLine=1), as the listing's line says it.
std::string CommandLineLine(InputFile& file, const EntryCollector& collector, const zt::PackageReport& report) {
  for (const Entry& e : collector.entries) {
    std::u32string name, text;
    if (!FromCp932(e.name, &name) || FoldCase(name) != FoldCase(Utf32(kSettingsName))) continue;
    std::string bytes(size_t(std::min<uint64_t>(e.size, 1 << 20)), '\0');
    // In a compressed package the settings file lies in the unpacked stream.
    const bool read = report.header.version == zt::kPackageVersion2
                          ? zt::ReadUnpacked(file, report.data_start, collector.blocks.data(),
                                             uint32_t(collector.blocks.size()), e.offset, uint32_t(bytes.size()),
                                             bytes.data())
                          : file.Seek(e.offset) && file.ReadFull(bytes.data(), bytes.size()) == bytes.size();
    if (!read) break;
    if (FromCp932(bytes, &text) && ReadSetting(text, U"Preference", U"CommandLine", U"") == U"1") {
      return "command line: yes (/S /D= /LOG= /OVERWRITE= /SHORTCUTS; exit codes 0, 1, 2)\n";
    }
    break;
  }
  return "command line: no\n";
}

}  // namespace

int List(const std::string& installer) {
  InputFile file(installer);
  EntryCollector collector;
  const zt::PackageReport report = Check(file, collector, false);
  // A data region that fails its CRC still has a sound directory to show.
  if (report.check != zt::PackageCheck::kOk && report.check != zt::PackageCheck::kDataCrc) {
    PrintError(CheckFailure(installer, report));
    return kExitFailed;
  }
  size_t size_width = 1, letters_width = 1;
  for (const Entry& e : collector.entries) {
    size_width = std::max(size_width, std::to_string(e.size).size());
    letters_width = std::max(letters_width, AttributeLetters(e.attributes).size());
  }
  const std::vector<std::string> refusals = InstallerRefusals(collector.entries);
  std::string text;
  for (size_t i = 0; i < collector.entries.size(); ++i) {
    const Entry& e = collector.entries[i];
    const std::string size = std::to_string(e.size);
    const std::string letters = AttributeLetters(e.attributes);
    text += std::string(size_width - size.size(), ' ') + size + "  " + letters +
            std::string(letters_width - letters.size(), ' ') + "  " + FormatFileTime(e.last_write_time) + "  " +
            Cp932ToDisplay(e.name) + (refusals[i].empty() ? "" : kRefusedMark) + "\n";
  }
  PrintOut(text + Compressed(report) + CommandLineLine(file, collector, report) + Identity(file) + Signed(report) +
           "\n");
  bool failed = ReportRefusals(installer, collector.entries, refusals);
  if (report.check != zt::PackageCheck::kOk) {
    PrintError(CheckFailure(installer, report));
    failed = true;
  }
  return failed ? kExitFailed : kExitOk;
}

int Verify(const std::string& installer, bool quiet) {
  InputFile file(installer);
  EntryCollector collector;
  const zt::PackageReport report = Check(file, collector, quiet);
  if (report.check != zt::PackageCheck::kOk) {
    PrintError(CheckFailure(installer, report));
    return kExitFailed;
  }
  if (ReportRefusals(installer, collector.entries, InstallerRefusals(collector.entries))) return kExitFailed;
  if (!Unpacks(file, report, collector, quiet)) return kExitFailed;
  if (!quiet) {
    PrintOut(installer + ": OK: " + std::to_string(report.header.entry_count) + " entries, " +
             HumanSize(report.unpacked_size) + " of data\n" + Compressed(report) + Signed(report) + "\n");
  }
  return kExitOk;
}

int Extract(const std::string& installer, const std::string& folder, bool quiet) {
  InputFile file(installer);
  EntryCollector collector;
  const zt::PackageReport report = Check(file, collector, quiet);
  if (report.check != zt::PackageCheck::kOk) {
    PrintError(CheckFailure(installer, report));
    return kExitFailed;
  }

  // Every name is judged before anything is written.
  std::vector<std::vector<std::string>> paths;
  std::map<std::u32string, std::string> seen;
  bool ok = true;
  uint64_t total = 0;
  for (const Entry& e : collector.entries) {
    std::vector<std::string> components;
    std::string reason;
    if (!SplitStoredName(e.name, &components, &reason)) {
      PrintError(installer + ": entry '" + Cp932ToDisplay(e.name) + "' is not extracted: " + reason);
      ok = false;
      continue;
    }
    std::u32string name;
    FromCp932(e.name, &name);
    const auto first = seen.emplace(FoldCase(name), Cp932ToDisplay(e.name));
    if (!first.second) {
      PrintWarning(installer + ": entry '" + Cp932ToDisplay(e.name) + "' differs only in letter case from '" +
                   first.first->second + "': the installer would only ever find the first");
    }
    paths.push_back(components);
    total += e.size;
  }
  if (!ok) return kExitFailed;

  if (!Unpacks(file, report, collector, quiet)) return kExitFailed;

  MakeFolder(folder);
  std::vector<uint8_t> buffer(kCopyBuffer);
  Progress progress("extracting", total, !quiet);
  ContentsReader reader(file, report, collector);
  for (size_t i = 0; i < collector.entries.size(); ++i) {
    const Entry& e = collector.entries[i];
    std::vector<std::string> parts = paths[i];
    const std::string leaf = parts.back();
    parts.pop_back();
    OutputFile out(JoinPath(MakeFoldersBelow(folder, parts), leaf));
    const bool read = reader.Read(e, buffer, [&](const uint8_t* bytes, size_t n) {
      if (AllZero(bytes, n)) out.Skip(n);
      else out.Write(bytes, n);
      progress.Add(n);
    });
    // Unpacked once already: only a file changed meanwhile fails here.
    if (!read) throw Failure(reader.Why(e));
    out.Commit(e.last_write_time, e.attributes & 0x1A7);
  }
  if (!quiet) PrintOut(folder + ": " + std::to_string(collector.entries.size()) + " entries extracted\n");
  return kExitOk;
}

}  // namespace ztpack
