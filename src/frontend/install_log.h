// The plain-text record of an install that its caller asked for (/LOG=):
// UTF-8 with a byte-order mark, one "label: text" line each, CR LF. Written
// by the interface thread before the worker starts and after it ended, by
// the worker in between, so it needs no lock.
#pragma once

#include <windows.h>

#include "base/portable/heap_buffer.h"
#include "base/win_handles.h"

namespace zt {

class InstallLog {
 public:
  InstallLog() = default;
  InstallLog(const InstallLog&) = delete;
  InstallLog& operator=(const InstallLog&) = delete;

  // Creates or empties the file; kFailed when it cannot be written.
  int Open(const wchar_t* path);
  bool open() const { return static_cast<bool>(file_); }
  // True once a line could not be written whole: the caller's record is
  // incomplete, which fails the run.
  bool failed() const { return failed_; }

  // Lines do nothing while no file is open. ansi: code page 932 text.
  void Line(const char* label, const char* ansi);
  void WideLine(const char* label, const wchar_t* text, int length);
  // "label: ansi: <the system's text for error>"
  void ErrorLine(const char* label, const char* ansi, DWORD error);

 private:
  void Finish(TextBuilder* line);
  void Write(const char* bytes, size_t size);

  UniqueHandle file_;
  bool failed_ = false;
};

}  // namespace zt
