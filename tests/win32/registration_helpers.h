// What an install leaves in the system, read back by tests: registry
// values, shortcut files and the Programs folder.
#pragma once

#include <map>
#include <string>

namespace zt::test {

extern const char kUninstallKeys[];  // below HKEY_LOCAL_MACHINE

// The REG_SZ value under HKEY_LOCAL_MACHINE, or "<none>".
std::string ReadMachineValue(const std::string& key_path, const char* name);
bool MachineKeyExists(const std::string& key_path);
// Every value of the key by name: REG_SZ as its text, REG_DWORD as
// "dword:N", others as "type:T".
std::map<std::string, std::string> MachineValues(const std::string& key_path);

struct LinkInfo {
  std::string target, arguments, working_folder;
};
// Loads a .lnk file; the calling thread must have COM.
bool ReadLink(const std::string& path, LinkInfo* info);

std::string ProgramsFolder();
std::string WindowsFolder();
// The 32-bit rundll32 by full path: in SysWOW64 on a 64-bit system.
std::string Rundll32();

}  // namespace zt::test
