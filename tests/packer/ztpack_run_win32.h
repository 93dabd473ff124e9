// Running ztpack.exe as its users do, for the Windows tests of the packer.
#pragma once

#include <windows.h>

#include <string>

#include "test_files.h"

namespace zt {

// The first call, given no buffer, returns the UTF-16 unit count; the input length is explicit, so
// no terminator is counted, and "é" (two UTF-8 bytes) gives n = 1.
inline std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], n);
  return wide;
}

struct Result {
  DWORD status = 0xDEAD;
  std::string out, err;
};

// Runs ztpack.exe with stdout and stderr in files of the folder.
inline Result RunZtpack(const std::wstring& arguments, const test::TempFolder& folder) {
  // The output handles are made inheritable, and CreateProcessW is told to inherit handles, so the
  // child writes straight into these two files.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const std::string out_path = folder / "stdout.txt", err_path = folder / "stderr.txt";
  HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  std::wstring command = L"\"" + Wide(ZTPACK_EXE) + L"\" " + arguments;
  Result result;
  // command is passed as a writable buffer because CreateProcessW may modify the command line it
  // is given.
  if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    WaitForSingleObject(process.hProcess, 300000);
    GetExitCodeProcess(process.hProcess, &result.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // The parent's handles are closed before reading, after a wait of at most 300000 ms, so the
  // files are read whole.
  CloseHandle(out);
  CloseHandle(err);
  result.out = test::ReadBytes(out_path);
  result.err = test::ReadBytes(err_path);
  return result;
}

inline std::wstring Quoted(const std::string& path) { return L"\"" + Wide(path) + L"\""; }

}  // namespace zt
