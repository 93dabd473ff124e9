#include "registration_helpers.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

namespace zt::test {

const char kUninstallKeys[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string ReadMachineValue(const std::string& key_path, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
  DWORD type = 0, size = 0;
  std::string value = "<none>";
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::string data(size, '\0');
    RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data[0]), &size);
    // Cuts at the first NUL because the reported size counts the terminator, so a stored "ab" of 3
    // bytes comes back as "ab".
    value = data.substr(0, data.find('\0'));
  }
  RegCloseKey(key);
  return value;
}

bool MachineKeyExists(const std::string& key_path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::map<std::string, std::string> MachineValues(const std::string& key_path) {
  std::map<std::string, std::string> values;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  // Enumerates by index until RegEnumValueA fails. The listing also ends when a value has a name
  // over 255 characters or data over 4096 bytes.
  for (DWORD i = 0;; ++i) {
    char name[256];
    BYTE data[4096];
    DWORD name_size = sizeof name, data_size = sizeof data, type = 0;
    if (RegEnumValueA(key, i, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS) break;
    if (type == REG_SZ) {
      // Going through c_str() drops the terminating NUL that data_size counts, and anything after
      // an embedded NUL.
      values[name] = std::string(reinterpret_cast<char*>(data), data_size).c_str();
    } else if (type == REG_DWORD && data_size == 4) {
      values[name] = "dword:" + std::to_string(*reinterpret_cast<DWORD*>(data));
    } else {
      values[name] = "type:" + std::to_string(type);
    }
  }
  RegCloseKey(key);
  return values;
}

bool ReadLink(const std::string& path, LinkInfo* info) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    return false;
  }
  IPersistFile* file = nullptr;
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
  // Load runs only when the IPersistFile query succeeded, so file stays null otherwise and is
  // released below only if it was obtained.
  const bool loaded = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                      SUCCEEDED(file->Load(wide, STGM_READ));
  if (loaded) {
    char text[MAX_PATH] = {};
    // SLGP_RAWPATH asks for the path as stored, without expanding environment variables.
    link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
    info->target = text;
    // The buffer is cleared between getters so that a call which writes nothing yields an empty
    // string instead of the previous field.
    text[0] = '\0';
    link->GetArguments(text, MAX_PATH);
    info->arguments = text;
    text[0] = '\0';
    link->GetWorkingDirectory(text, MAX_PATH);
    info->working_folder = text;
  }
  if (file) file->Release();
  link->Release();
  return loaded;
}

std::string ProgramsFolder() {
  char path[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, path, CSIDL_PROGRAMS, FALSE);
  return path;
}

std::string WindowsFolder() {
  char path[MAX_PATH] = {};
  GetWindowsDirectoryA(path, MAX_PATH);
  return path;
}

std::string Rundll32() {
  BOOL wow64 = FALSE;
  // A 32-bit process on 64-bit Windows reports wow64, and its rundll32 is the one in SysWOW64;
  // otherwise System32 is used.
  IsWow64Process(GetCurrentProcess(), &wow64);
  return WindowsFolder() + (wow64 ? "\\syswow64" : "\\system32") + "\\rundll32.exe";
}

}  // namespace zt::test
