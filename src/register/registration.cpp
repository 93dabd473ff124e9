#include "register/registration.h"

#include <objidl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "base/folders.h"
#include "base/system_dlls.h"
#include "base/win_handles.h"
#include "package/package.h"
#include "package/portable/package_format.h"
#include "register/portable/script_text.h"
#include "res/resource_ids.h"
#include "settings/settings.h"

namespace zt {

namespace {

constexpr size_t kTemplateValueCount = 6;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The entry's name with every folder and the file in the 8.3 form the file
// system reports; a component that is not found (the settings file is never
// written) or that already is a short name stays as stored. The stored
// separators stay too.
void AppendShortEntryName(const char* destination, const char* name, TextBuilder* out) {
  TextBuilder probe;
  probe.Append(destination);
  const char* component = name;
  while (*component) {
    const char* end = component;
    bool wildcard = false;
    // A character's second byte may equal '\', so step by characters.
    while (*end && !IsSeparator(*end)) {
      wildcard = wildcard || *end == '*' || *end == '?';
      end = CharNextA(end);
    }
    probe.Append(component, size_t(end - component));
    const char* listed = component;
    size_t listed_length = size_t(end - component);
    WIN32_FIND_DATAA found;
    UniqueFind search;
    // A directory search would read wildcards and report some other file.
    if (!wildcard && probe.ok() && probe.size() < MAX_PATH) search.reset(FindFirstFileA(probe.c_str(), &found));
    if (search && found.cAlternateFileName[0]) {
      listed = found.cAlternateFileName;
      listed_length = strlen(found.cAlternateFileName);
    }
    out->Append(listed, listed_length);
    if (!*end) break;
    out->Append(*end);
    probe.Append('\\');
    component = end + 1;
  }
}

bool LoadTemplate(const char** bytes, DWORD* size) {
  const HMODULE module = GetModuleHandleA(nullptr);
  const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(IDR_UNINSTALL_TEMPLATE), "BINARY");
  if (!found) return false;
  *bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  *size = SizeofResource(module, found);
  return *bytes != nullptr && *size != 0;
}

// The script replaces the file's whole content: what an older, longer one
// held behind it is cut off.
int ReplaceFileContent(const char* path, const TextBuilder& text) {
  UniqueHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return kFailed;
  DWORD written = 0;
  if (!WriteFile(file.get(), text.c_str(), DWORD(text.size()), &written, nullptr) || written != text.size()) {
    return kFailed;
  }
  return SetEndOfFile(file.get()) ? kOk : kFailed;
}

// Results are not examined: a script without its sections still uninstalls.
void AppendSection(const char* path, const char* head, const TextBuilder& text) {
  UniqueHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return;
  if (SetFilePointer(file.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) return;
  DWORD written = 0;
  WriteFile(file.get(), head, DWORD(strlen(head)), &written, nullptr);
  WriteFile(file.get(), text.c_str(), DWORD(text.size()), &written, nullptr);
  SetEndOfFile(file.get());
}

// The rundll32 of the installer's own width, by full path. Started by bare
// name it would be looked for beside the installer first; and the 64-bit
// shell, running a registered command, would start the 64-bit one, whose
// advpack sees the other registry view and leaves the 32-bit key behind.
bool Rundll32Path(DWORD platform_id, char* path) {
  const auto wow64_folder = KernelFunction<UINT(WINAPI*)(char*, UINT)>("GetSystemWow64DirectoryA");
  UINT length = wow64_folder ? wow64_folder(path, MAX_PATH) : 0;
  // Elsewhere the system folder; before NT, rundll32 lived in the Windows folder.
  if (length == 0 && platform_id == VER_PLATFORM_WIN32_NT) length = GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 && platform_id != VER_PLATFORM_WIN32_NT) length = GetWindowsDirectoryA(path, MAX_PATH);
  return length != 0 && length < MAX_PATH && PathAppendA(path, "rundll32.exe");
}

// Runs the script's install section, which applies the program groups, and
// waits for it; what it achieves is not examined.
void RunInstallSection(const char* inf_path, const char* destination) {
  char rundll32[MAX_PATH];
  if (!Rundll32Path(CurrentPlatformId(), rundll32)) return;
  TextBuilder command;
  AppendLaunchCommand(rundll32, inf_path, "DefaultInstall", &command);
  if (!command.ok()) return;
  // The section has nothing to show, and an unattended install must show
  // nothing at all.
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS,
                      nullptr, destination, &startup, &started)) {
    return;
  }
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  WaitForSingleObject(thread.get(), INFINITE);
}

bool JoinPath(char* path, const char* more) { return PathAppendA(path, more) != FALSE; }

bool TargetPath(const char* destination, const char* file_name, char* target) {
  lstrcpyA(target, destination);
  return JoinPath(target, file_name);
}

// The terminator is counted: REG_SZ data without it is read back
// unterminated by readers that trust the stored length.
void SetValue(HKEY key, const char* name, const char* text) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(strlen(text) + 1));
}

void SetValue(HKEY key, const char* name, DWORD number) {
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

// KiB of what the install writes, as the list of programs shows sizes.
DWORD InstalledKibibytes(const Package& package) {
  uint64_t bytes = 0;
  for (const PackageEntry& entry : package) {
    if (lstrcmpiA(entry.name, kSettingsEntryName) != 0) bytes += entry.size;
  }
  const uint64_t kibibytes = (bytes + 1023) / 1024;
  return kibibytes > 0xFFFFFFFF ? 0xFFFFFFFF : DWORD(kibibytes);
}

// Only a package that gives any of its details gets them: one that gives
// none registers its name and uninstall command alone, as it always has.
void RegisterProductDetails(const Package& package, const SetupSettings& settings, const char* key_path) {
  if (!settings.DisplayVersion[0] && !settings.Publisher[0] && !settings.DisplayIcon[0]) return;
  UniqueHkey key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  if (settings.DisplayVersion[0]) SetValue(key.get(), "DisplayVersion", settings.DisplayVersion);
  if (settings.Publisher[0]) SetValue(key.get(), "Publisher", settings.Publisher);
  const char* icon = settings.DisplayIcon;
  if (!icon[0] && settings.Shortcuts.size() != 0) icon = settings.Shortcuts[0].FileName.c_str();
  char path[kTextCapacity];
  if (icon[0] && TargetPath(settings.Destination, icon, path)) SetValue(key.get(), "DisplayIcon", path);
  lstrcpyA(path, settings.Destination);
  PathRemoveBackslashA(path);
  SetValue(key.get(), "InstallLocation", path);
  SetValue(key.get(), "EstimatedSize", InstalledKibibytes(package));
  SetValue(key.get(), "NoModify", DWORD(1));
  SetValue(key.get(), "NoRepair", DWORD(1));
}

}  // namespace

DWORD CurrentPlatformId() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return VER_PLATFORM_WIN32_NT;
  return version.dwPlatformId;
}

void AppendShortPath(const char* path, TextBuilder* out) {
  // Without a short form the quotes of the command would be left empty.
  const DWORD needed = GetShortPathNameA(path, nullptr, 0);
  HeapBuffer buffer;
  if (needed != 0 && buffer.Allocate(needed)) {
    char* text = reinterpret_cast<char*>(buffer.data());
    const DWORD length = GetShortPathNameA(path, text, needed);
    if (length != 0 && length < needed) {
      out->Append(text, length);
      return;
    }
  }
  out->Append(path);
}

int WriteUninstallScript(const Package& package, SetupSettings& settings, const char* script_path,
                         DWORD platform_id) {
  const bool short_names = platform_id != VER_PLATFORM_WIN32_NT;
  if (settings.UninstallName[0] == '\0') return kOk;
  // Kept for the rest of the install: the shortcuts and the file opened at
  // the end use this form.
  if (!PathAddBackslashA(settings.Destination)) return kFailed;

  TextBuilder delete_list;
  TextBuilder source_list;
  TextBuilder short_name;
  char name[kTextCapacity];
  for (uint32_t i = 0; i < package.EntryCount(); ++i) {
    package.EntryName(i, name, sizeof name);
    const char* listed = name;
    if (short_names) {
      short_name.Clear();
      AppendShortEntryName(settings.Destination, name, &short_name);
      if (!short_name.ok()) return kFailed;
      listed = short_name.c_str();
    }
    AppendFileLines(listed, &delete_list, &source_list);
  }
  AppendScriptLines(settings.InfoFileName, &delete_list, &source_list);
  if (!delete_list.ok() || !source_list.ok()) return kFailed;

  const char* format = nullptr;
  DWORD format_size = 0;
  if (!LoadTemplate(&format, &format_size)) return kFailed;
  const char* const values[kTemplateValueCount] = {delete_list.c_str(),  settings.UninstallName,
                                                   source_list.c_str(),  settings.RemoveRegKey,
                                                   settings.UninstallName, settings.Destination};
  TextBuilder script;
  if (!FillTemplate(format, format_size, values, kTemplateValueCount, &script) || !script.ok()) return kFailed;
  if (ReplaceFileContent(script_path, script) != kOk) return kFailed;

  // A value that could not be built whole is left unset rather than cut.
  TextBuilder key_path;
  AppendUninstallKeyPath(settings.UninstallName, &key_path);
  if (!key_path.ok()) return kOk;
  TextBuilder display_name;
  AppendDisplayName(settings.UninstallName, &display_name);
  if (display_name.ok()) SetRegistryString(HKEY_LOCAL_MACHINE, key_path.c_str(), "DisplayName", display_name.c_str());

  TextBuilder listed_path;
  if (short_names) AppendShortPath(script_path, &listed_path);
  else listed_path.Append(script_path);
  char rundll32[MAX_PATH];
  if (!Rundll32Path(platform_id, rundll32)) return kOk;
  TextBuilder command;
  AppendLaunchCommand(rundll32, listed_path.c_str(), "DefaultUninstall", &command);
  if (listed_path.ok() && command.ok()) {
    SetRegistryString(HKEY_LOCAL_MACHINE, key_path.c_str(), "UninstallString", command.c_str());
  }
  RegisterProductDetails(package, settings, key_path.c_str());
  return kOk;
}

int SetRegistryString(HKEY root, const char* sub_key, const char* value_name, const char* text) {
  UniqueHkey key;
  if (RegCreateKeyExA(root, sub_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
    return kFailed;
  }
  if (text) SetValue(key.get(), value_name, text);
  return kOk;
}

int AddProgramGroups(const SetupSettings& settings, HWND owner, const char* inf_path) {
  TextBuilder add;
  TextBuilder remove;
  char target[kTextCapacity];
  uint32_t group = 0;
  for (const ShortcutSpec& shortcut : settings.Shortcuts) {
    if (!TargetPath(settings.Destination, shortcut.FileName.c_str(), target)) return kFailed;
    AppendGroupEntries(++group, shortcut.CreatePath.c_str(), shortcut.Title.c_str(), target, settings.Destination,
                       &add, &remove);
  }
  if (!add.ok() || !remove.ok()) return kFailed;
  if (!add.empty()) AppendSection(inf_path, "\r\n\r\n[Prog.Grp.Add]\r\n", add);
  if (!remove.empty()) AppendSection(inf_path, "\r\n\r\n[Prog.Grp.Remove]\r\n", remove);
  RunInstallSection(inf_path, settings.Destination);

  for (const ShortcutSpec& shortcut : settings.Shortcuts) {
    char link[kTextCapacity];
    // Without the Programs folder the link would land in the current folder.
    if (!ResolveSpecialFolder(owner, CSIDL_PROGRAMS, link)) return kFailed;
    if (shortcut.CreatePath.c_str()[0] && !JoinPath(link, shortcut.CreatePath.c_str())) return kFailed;
    if (!JoinPath(link, shortcut.Title.c_str())) return kFailed;
    if (lstrlenA(link) + 4 >= kTextCapacity) return kFailed;
    lstrcatA(link, ".lnk");
    if (!TargetPath(settings.Destination, shortcut.FileName.c_str(), target)) return kFailed;
    const char* arguments = shortcut.Argments.c_str()[0] ? shortcut.Argments.c_str() : nullptr;
    if (!CreateShellLink(link, target, arguments, settings.Destination, SW_SHOWNORMAL)) return kFailed;
  }
  return kOk;
}

int CreateShellLink(const char* link_path, const char* target_path, const char* arguments,
                    const char* working_folder, int show_command) {
  UniqueCom<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(link.put())))) {
    return 0;
  }
  link.get()->SetPath(target_path);
  if (arguments) link.get()->SetArguments(arguments);
  if (working_folder) link.get()->SetWorkingDirectory(working_folder);
  link.get()->SetShowCmd(show_command);
  // A folder that cannot be made shows as a failed save.
  EnsureParentDirectories(link_path);
  WCHAR wide_path[kTextCapacity];
  if (!MultiByteToWideChar(CP_ACP, 0, link_path, -1, wide_path, kTextCapacity)) return 0;
  UniqueCom<IPersistFile> file;
  if (FAILED(link.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put())))) return 0;
  // Only S_OK means the file was written.
  return file.get()->Save(wide_path, TRUE) == S_OK ? 1 : 0;
}

}  // namespace zt
