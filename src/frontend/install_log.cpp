/*
 * Builds each log line whole in a TextBuilder and writes it with a single WriteFile, after the
 * UTF-8 byte-order mark that Open puts first. ANSI text is turned into UTF-16 and then UTF-8. A
 * failed conversion only degrades the text, while an unbuildable line or a short write sets
 * failed_, which then stays set.
 */
#include "frontend/install_log.h"

#include "base/portable/heap_buffer.h"
#include "base/portable/result.h"

namespace zt {

namespace {

// Measures first, then converts; on any failure the text becomes a single "?" so the line still
// shows its label.
void AppendUtf8(const wchar_t* text, int length, TextBuilder* out) {
  if (length == 0) return;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  HeapBuffer bytes;
  if (size <= 0 || !bytes.Allocate(size_t(size)) ||
      WideCharToMultiByte(CP_UTF8, 0, text, length, reinterpret_cast<char*>(bytes.data()), size, nullptr,
                          nullptr) != size) {
    out->Append("?");
    return;
  }
  out->Append(reinterpret_cast<const char*>(bytes.data()), size_t(size));
}

void AppendAnsi(const char* ansi, TextBuilder* out) {
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
  HeapBuffer wide;
  // length counts the terminator: 1 is an empty string and 0 a failed conversion, and both leave
  // the line as a bare "label: ".
  if (length <= 1 || !wide.Allocate(size_t(length) * sizeof(wchar_t))) return;
  wchar_t* text = reinterpret_cast<wchar_t*>(wide.data());
  if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, text, length) != length) return;
  AppendUtf8(text, length - 1, out);
}

// The system's message, which ends in a line break of its own.
void AppendSystemText(DWORD error, TextBuilder* out) {
  wchar_t text[512];
  // FormatMessageW returns 0 for a code it has no text for, which leads to "system error" and the
  // number.
  int length = int(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  text, sizeof text / sizeof text[0], nullptr));
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) --length;
  if (length > 0) AppendUtf8(text, length, out);
  else out->Append("system error ").AppendDecimal(error);
}

}  // namespace

int InstallLog::Open(const wchar_t* path) {
  // Shared for reading: a caller may watch the log while the install runs.
  file_.reset(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  if (!file_) return kFailed;
  // CREATE_ALWAYS empties the file, so the mark lands at offset zero.
  Write("\xEF\xBB\xBF", 3);
  return failed_ ? kFailed : kOk;
}

void InstallLog::Line(const char* label, const char* ansi) {
  if (!file_) return;
  TextBuilder line;
  line.Append(label).Append(": ");
  AppendAnsi(ansi, &line);
  Finish(&line);
}

void InstallLog::WideLine(const char* label, const wchar_t* text, int length) {
  if (!file_) return;
  TextBuilder line;
  line.Append(label).Append(": ");
  AppendUtf8(text, length, &line);
  Finish(&line);
}

void InstallLog::ErrorLine(const char* label, const char* ansi, DWORD error) {
  if (!file_) return;
  TextBuilder line;
  line.Append(label).Append(": ");
  AppendAnsi(ansi, &line);
  line.Append(": ");
  AppendSystemText(error, &line);
  Finish(&line);
}

// A line that could not be built whole is a failed write too.
void InstallLog::Finish(TextBuilder* line) {
  line->Append("\r\n");
  // Nothing of such a line reaches the file.
  if (!line->ok()) failed_ = true;
  else Write(line->c_str(), line->size());
}

void InstallLog::Write(const char* bytes, size_t size) {
  DWORD written = 0;
  // A short write counts as a failure just as a failed call does.
  if (!WriteFile(file_.get(), bytes, DWORD(size), &written, nullptr) || written != size) failed_ = true;
}

}  // namespace zt
