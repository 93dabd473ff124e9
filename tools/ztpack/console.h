// What the packer tells its user: results on stdout, warnings and errors on
// stderr, and a progress bar on a terminal.
#pragma once

#include <stdint.h>

#include <chrono>
#include <string>

namespace ztpack {

void PrintOut(const std::string& text);  // stdout, as given
void PrintError(const std::string& text);  // "ztpack: error: text" on stderr
void PrintWarning(const std::string& text);
void PrintNote(const std::string& text);

// "1.5 GiB" and the like, for people.
std::string HumanSize(uint64_t bytes);

// A bar on stderr for jobs that move at least kMinimum bytes, only when
// stderr is a terminal; drawn at most ten times a second and wiped at the end.
class Progress {
 public:
  static constexpr uint64_t kMinimum = 64u << 20;

  Progress(const char* label, uint64_t total, bool allowed = true);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Add(uint64_t bytes);

 private:
  void Draw();

  const char* label_;
  uint64_t total_;
  uint64_t done_ = 0;
  bool shown_;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace ztpack
