/*
 * Sends prefixed messages to stdout or stderr, formats byte counts for people, and draws a
 * progress bar. Progress decides once, at construction, whether to draw; Add then counts bytes and
 * redraws at most every 100 ms, and the destructor blanks the line.
 */
#include "ztpack/console.h"

#include <stdio.h>

#include "ztpack/platform.h"

namespace ztpack {

void PrintOut(const std::string& text) { WriteText(1, text); }
void PrintError(const std::string& text) { WriteText(2, "ztpack: error: " + text + "\n"); }
void PrintWarning(const std::string& text) { WriteText(2, "ztpack: warning: " + text + "\n"); }
void PrintNote(const std::string& text) { WriteText(2, "ztpack: note: " + text + "\n"); }

// Divides by 1024 until below 1024 or at TiB, so 1536 gives "1.5 KiB" while 1000 stays "1000
// bytes".
std::string HumanSize(uint64_t bytes) {
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double value = double(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  else snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

Progress::Progress(const char* label, uint64_t total, bool allowed)
    : label_(label), total_(total), shown_(allowed && total >= kMinimum && IsTerminal(2)) {
  start_ = last_ = std::chrono::steady_clock::now();
}

Progress::~Progress() {
  // Seventy-nine spaces between carriage returns overwrite the bar and leave the cursor at column
  // zero.
  if (shown_) WriteText(2, "\r" + std::string(79, ' ') + "\r");
}

void Progress::Add(uint64_t bytes) {
  done_ += bytes;
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // A call that reaches the total always draws, so the bar ends at 100%.
  if (now - last_ < std::chrono::milliseconds(100) && done_ < total_) return;
  last_ = now;
  Draw();
}

void Progress::Draw() {
  constexpr int kWidth = 30;
  // A zero total draws a full bar and 100% instead of dividing by zero.
  const int filled = int(total_ ? done_ * kWidth / total_ : kWidth);
  const double seconds = std::chrono::duration<double>(last_ - start_).count();
  const std::string rate = seconds > 0 ? HumanSize(uint64_t(double(done_) / seconds)) + "/s" : "";
  char line[160];
  snprintf(line, sizeof line, "\r%-10s [%s%s] %3d%%  %s / %s  %s   ", label_, std::string(filled, '#').c_str(),
           std::string(kWidth - filled, '.').c_str(), int(total_ ? done_ * 100 / total_ : 100),
           HumanSize(done_).c_str(), HumanSize(total_).c_str(), rate.c_str());
  WriteText(2, line);
}

}  // namespace ztpack
