#include "settings/settings.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <string.h>

#include "base/module_path.h"
#include "base/shell_handles.h"
#include "base/win_handles.h"
#include "package/portable/entry_name.h"
#include "package/portable/package_format.h"

namespace zt {

namespace {

constexpr char kDefaultTitle[] = "インストール先のフォルダを指定してください";
constexpr char kDefaultInfoFileName[] = "install.inf";
constexpr char kInfExtension[] = ".inf";
constexpr char kPreference[] = "Preference";

enum BaseFolder { kDesktop, kProgramFiles, kTemporary, kExecutable, kBaseFolderCount };

// Tried in this order; only at the very start of the value.
constexpr struct {
  const char* text;
  BaseFolder base;
} kFolderTokens[] = {
    {"%DeskTop%", kDesktop},
    {"%Program Files%", kProgramFiles},
    {"%Temp%", kTemporary},
    {"%CurrentDirectory%", kExecutable},
};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The text after prefix when text starts with it, ASCII letters in any case;
// null otherwise. Bytewise is safe here: the prefixes are plain ASCII, and a
// double-byte character fails the comparison at its lead byte.
const char* AfterPrefix(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (AsciiLower(*text) != AsciiLower(*prefix)) return nullptr;
  }
  return text;
}

// The longest prefix of at most limit bytes that ends between characters.
int CharacterBoundary(const char* text, int limit) {
  int i = 0;
  while (i < limit) {
    const int step = IsDBCSLeadByte(BYTE(text[i])) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

// Wine's reader cuts an overlong value before a double-byte character that
// does not fit and leaves the byte after the cut as it found it; another
// reader may keep half of that character. Starting from zeros and dropping
// a lead byte without its partner gives whole characters either way.
void ReadValue(const char* file, const char* section, const char* key, const char* fallback, char* value) {
  memset(value, 0, kTextCapacity);
  GetPrivateProfileStringA(section, key, fallback, value, kTextCapacity, file);
  value[kTextCapacity - 1] = '\0';
  value[CharacterBoundary(value, lstrlenA(value))] = '\0';
}

void TemporaryFolder(char* folder) {
  const DWORD length = GetTempPathA(kTextCapacity, folder);
  if (length == 0 || length >= DWORD(kTextCapacity)) folder[0] = '\0';
}

// The folder of the running executable, not the working directory; empty
// when its name cannot be spelled in the ANSI code page.
void ExecutableFolder(char* folder) {
  if (ModulePathA(folder, kTextCapacity)) PathRemoveFileSpecA(folder);
}

// A uniquely named file in a folder, deleted when the owner goes.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (path_[0]) DeleteFileA(path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool Create(const char* folder, const char* prefix) {
    // An empty folder would put the file in the working directory.
    if (!folder[0] || GetTempFileNameA(folder, prefix, 0, path_) == 0) {
      path_[0] = '\0';
      return false;
    }
    return true;
  }
  const char* path() const { return path_; }

 private:
  char path_[kTextCapacity] = {};
};

bool WriteCopy(const char* path, const void* contents, DWORD size) {
  UniqueHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), contents, size, &written, nullptr) && written == size;
}

void ApplyDefaultDirectory(const char* value, char (*bases)[kTextCapacity], SetupSettings* settings) {
  for (const auto& token : kFolderTokens) {
    const char* rest = AfterPrefix(value, token.text);
    if (!rest) continue;
    lstrcpyA(settings->Destination, bases[token.base]);
    if (*rest) {
      // The platform joins within MAX_PATH and leaves nothing when the
      // result would not fit; make that outcome certain. Below a folder
      // that could not be found (or spelled) the rest alone would name a
      // folder somewhere else: the user then types one.
      if (!settings->Destination[0] || !PathAppendA(settings->Destination, rest)) settings->Destination[0] = '\0';
      lstrcpyA(settings->DestinationSuffix, rest);
    }
    return;
  }
  lstrcpyA(settings->Destination, value);
  if (PathIsRelativeA(value)) lstrcpyA(settings->DestinationSuffix, value);
}

// PathRenameExtensionA refuses names longer than MAX_PATH and would leave
// them without ".inf"; this keeps the promise for any name the field holds,
// cutting the name itself if the extension would not fit otherwise.
void ForceInfExtension(char* name) {
  char* extension = PathFindExtensionA(name);
  const char* rest = AfterPrefix(extension, kInfExtension);
  if (rest && !*rest) return;
  constexpr int kRoom = kTextCapacity - int(sizeof(kInfExtension));
  int keep = int(extension - name);
  if (keep > kRoom) keep = CharacterBoundary(name, kRoom);
  lstrcpyA(name + keep, kInfExtension);
}

// Values that name a place below a folder follow the entry-name rule, so
// that nothing they make lands outside it. The script is one file in the
// destination folder itself: its own delete line names it that way.
bool IsFileNameInFolder(const char* name) {
  if (!IsContainedEntryName(name, IsAnsiLeadByte)) return false;
  for (const char* p = name; *p; p = CharNextA(p)) {
    if (*p == '\\' || *p == '/') return false;
  }
  return true;
}
bool IsEmptyOrBelowFolder(const char* path) { return !path[0] || IsContainedEntryName(path, IsAnsiLeadByte); }

// Reads ShortCut0, ShortCut1, ... up to the first section whose FileName is
// missing, empty or not in the package. A shortcut whose group or title
// would leave the Programs folder is not offered.
int ReadShortcuts(const char* file, const Package& package, GrowableArray<ShortcutSpec>* shortcuts) {
  char section[32];
  char file_name[kTextCapacity];
  char value[kTextCapacity];
  for (int n = 0;; ++n) {
    wsprintfA(section, "ShortCut%d", n);
    ReadValue(file, section, "FileName", "", file_name);
    if (!file_name[0] || !package.ContainsEntry(file_name)) return kOk;
    ShortcutSpec shortcut;
    if (!shortcut.FileName.Assign(file_name)) return kFailed;
    ReadValue(file, section, "Title", "", value);
    if (!shortcut.Title.Assign(value)) return kFailed;
    ReadValue(file, section, "CreatePath", "", value);
    if (!shortcut.CreatePath.Assign(value)) return kFailed;
    ReadValue(file, section, "Argments", "", value);
    if (!shortcut.Argments.Assign(value)) return kFailed;
    if (!IsEmptyOrBelowFolder(shortcut.Title.c_str()) || !IsEmptyOrBelowFolder(shortcut.CreatePath.c_str())) continue;
    if (!shortcuts->Append(static_cast<ShortcutSpec&&>(shortcut))) return kFailed;
  }
}

}  // namespace

bool ResolveSpecialFolder(HWND owner, int csidl, char* buffer) {
  buffer[0] = '\0';
  UniqueCom<IMalloc> allocator;
  if (FAILED(SHGetMalloc(allocator.put()))) return false;
  UniqueItemList folder(allocator.get());
  if (FAILED(SHGetSpecialFolderLocation(owner, csidl, folder.put()))) return false;
  if (SHGetPathFromIDListA(folder.get(), buffer)) return true;
  buffer[0] = '\0';
  return false;
}

int LoadSetupSettings(HWND owner, Package& package, SetupSettings* settings) {
  char bases[kBaseFolderCount][kTextCapacity];
  ResolveSpecialFolder(owner, CSIDL_DESKTOPDIRECTORY, bases[kDesktop]);
  ResolveSpecialFolder(owner, CSIDL_PROGRAM_FILES, bases[kProgramFiles]);
  TemporaryFolder(bases[kTemporary]);
  ExecutableFolder(bases[kExecutable]);

  lstrcpyA(settings->WindowTitle, kDefaultTitle);
  lstrcpyA(settings->Destination, bases[kDesktop]);
  settings->DestinationSuffix[0] = '\0';
  settings->AutoOpenFile[0] = '\0';
  lstrcpyA(settings->InfoFileName, kDefaultInfoFileName);
  settings->UninstallName[0] = '\0';
  settings->RemoveRegKey[0] = '\0';
  settings->DisplayVersion[0] = '\0';
  settings->Publisher[0] = '\0';
  settings->DisplayIcon[0] = '\0';
  settings->CommandLine = false;
  settings->Shortcuts.Reset();

  UniqueGlobal contents;
  DWORD size = 0;
  if (package.ReadEntryToMemory(kSettingsEntryName, contents.put(), &size) != kOk) return kOk;

  // The platform's profile reader wants a file of its own.
  TemporaryFile copy;
  if (!copy.Create(bases[kTemporary], "~ZT")) return kFailed;
  if (!WriteCopy(copy.path(), contents.get(), size)) return kFailed;
  contents.reset();
  const char* file = copy.path();

  char value[kTextCapacity];
  ReadValue(file, kPreference, "DefaultDirectory", "%DeskTop%", value);
  ApplyDefaultDirectory(value, bases, settings);

  ReadValue(file, kPreference, "TitleFormat", kDefaultTitle, settings->WindowTitle);

  if (ReadShortcuts(file, package, &settings->Shortcuts) != kOk) {
    settings->Shortcuts.Reset();
    return kFailed;
  }

  ReadValue(file, kPreference, "AutoOpenFile", "", value);
  if (value[0] && package.ContainsEntry(value)) lstrcpyA(settings->AutoOpenFile, value);

  ReadValue(file, kPreference, "InfoFileName", kDefaultInfoFileName, settings->InfoFileName);
  ForceInfExtension(settings->InfoFileName);
  if (!IsFileNameInFolder(settings->InfoFileName)) lstrcpyA(settings->InfoFileName, kDefaultInfoFileName);

  ReadValue(file, kPreference, "UninstallName", "", settings->UninstallName);
  ReadValue(file, kPreference, "RemoveRegKey", "", settings->RemoveRegKey);

  ReadValue(file, kPreference, "DisplayVersion", "", settings->DisplayVersion);
  ReadValue(file, kPreference, "Publisher", "", settings->Publisher);
  ReadValue(file, kPreference, "DisplayIcon", "", value);
  if (value[0] && lstrcmpiA(value, kSettingsEntryName) != 0 && package.ContainsEntry(value)) {
    lstrcpyA(settings->DisplayIcon, value);
  }
  ReadValue(file, kPreference, "CommandLine", "", value);
  settings->CommandLine = lstrcmpA(value, "1") == 0;
  return kOk;
}

}  // namespace zt
