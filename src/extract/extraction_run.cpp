#include "extract/extraction_run.h"

#include "extract/extract_entry.h"
#include "extract/portable/entry_path.h"
#include "package/portable/package_format.h"

namespace zt {

namespace {

// The run's progress on screen however the run ends.
class RunOnScreen {
 public:
  explicit RunOnScreen(ExtractionUi& ui) : ui_(ui) { ui_.RunStarted(); }
  ~RunOnScreen() { ui_.RunEnded(); }
  RunOnScreen(const RunOnScreen&) = delete;
  RunOnScreen& operator=(const RunOnScreen&) = delete;

 private:
  ExtractionUi& ui_;
};

// Whether the run must stop. The user's cancel comes through the front end
// at once; a quit request posted to the thread otherwise is looked for
// every 10 ms, since each look is a call into the system (under Wine about
// as long as copying a cached piece).
class StopCheck {
 public:
  explicit StopCheck(ExtractionUi& ui) : ui_(ui) {}
  bool operator()() {
    if (ui_.StopRequested()) return true;
    const DWORD now = GetTickCount();
    if (looked_ && now - last_look_ < kLookMilliseconds) return false;
    looked_ = true;
    last_look_ = now;
    return QuitRequested();
  }
  // Whether a stop was seen: a copy cut short by one is no failure of its own.
  bool Seen() {
    if (ui_.StopRequested()) return true;
    return QuitRequested();
  }

 private:
  static constexpr DWORD kLookMilliseconds = 10;
  ExtractionUi& ui_;
  bool looked_ = false;
  DWORD last_look_ = 0;
};

// One entry's copy as part of the run's total.
class EntryProgress final : public CopyProgress {
 public:
  EntryProgress(ExtractionUi& ui, StopCheck& stop, uint64_t done_before, uint64_t total)
      : ui_(ui), stop_(stop), done_before_(done_before), total_(total) {}
  void Copied(uint64_t written, uint64_t size) override {
    ui_.ShowBytes(written, size, done_before_ + written, total_);
  }
  bool StopRequested() override { return stop_(); }

 private:
  ExtractionUi& ui_;
  StopCheck& stop_;
  const uint64_t done_before_;
  const uint64_t total_;
};

// Decodes the contents of the kept entries before offset in a compressed
// package a piece at a time, so that a cancel is heard meanwhile.
bool CatchUp(ContentReader& contents, uint64_t offset, StopCheck& stop) {
  while (const uint64_t lag = contents.Lag(offset)) {
    if (stop() || !contents.Skip(lag < kCopyPieceSize ? lag : kCopyPieceSize)) return false;
  }
  return true;
}

}  // namespace

int ExtractionRun::ExtractAll(const char* destination, const char* skip_name) {
  // Makes this thread's queue, so that a quit can be posted to it.
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);

  const RunOnScreen on_screen(ui_);
  ContentReader contents(package_);
  StopCheck stop(ui_);
  bytes_done = 0;
  uint32_t ordinal = 0;
  for (const PackageEntry& entry : package_) {
    if (stop()) return kFailed;
    if (lstrcmpiA(entry.name, skip_name) == 0) continue;
    ui_.ShowCount(++ordinal, package_.entry_count());

    char target[kMaxTargetPath];
    if (!JoinTargetPath(destination, entry.name, IsAnsiLeadByte, target, sizeof target)) {
      ui_.EntryEnded(entry.name, EntryOutcome::kRefused, 0);
      return kFailed;
    }
    ui_.ShowName(entry.name);

    // A fresh install meets no file: it makes each one with one call. Only
    // when that fails is the target looked up, by attributes rather than by
    // a directory search, which would take wildcards in the name and report
    // some other file.
    EntryProgress progress(ui_, stop, bytes_done, package_.total_data_size());
    if (!CatchUp(contents, entry.offset, stop)) return kFailed;
    int result = ExtractEntry(target, contents, entry, progress, TargetUse::kNewFileOnly);
    if (result == kNotCreated) {
      WIN32_FILE_ATTRIBUTE_DATA existing;
      if (GetFileAttributesExA(target, GetFileExInfoStandard, &existing)) {
        const uint64_t existing_size = uint64_t(existing.nFileSizeHigh) << 32 | existing.nFileSizeLow;
        if (!DecideOverwrite(target, existing.ftLastWriteTime, existing_size, entry.last_write_time, entry.size)) {
          ui_.EntryEnded(target, EntryOutcome::kKept, 0);
          continue;
        }
      }
      result = ExtractEntry(target, contents, entry, progress, TargetUse::kReplace);
    }
    if (result != kOk) {
      // Taken first: the stop check's own calls may set it anew.
      const DWORD error = GetLastError();
      ui_.EntryEnded(target, stop.Seen() ? EntryOutcome::kStopped : EntryOutcome::kFailed, error);
      return kFailed;
    }
    ui_.EntryEnded(target, EntryOutcome::kWritten, 0);
    bytes_done += entry.size;
    Sleep(0);
  }
  // A compressed package's last entries may have been kept, not written:
  // their bytes still pass their checks before the run may succeed.
  return CatchUp(contents, package_.total_data_size(), stop) ? kOk : kFailed;
}

int ExtractionRun::DecideOverwrite(const char* path, FILETIME existing_time, uint64_t existing_size,
                                   FILETIME entry_time, uint64_t entry_size) {
  if (overwrite_mode <= SkipThis) {
    const OverwriteQuery query = {overwrite_mode, path, existing_time, existing_size, entry_time, entry_size};
    const uint32_t answer = ui_.AskOverwrite(query);
    // A quit ends the question's modal loop, which then returns whatever it
    // returns and posts the quit again. That is no answer: keep the file,
    // and the run stops at the quit before the next entry.
    if (QuitRequested()) return 0;
    overwrite_mode = answer;
  }
  switch (overwrite_mode) {
    case OverwriteThis:
    case OverwriteAll:
      return 1;
    case OverwriteThisIfNewer:
    case OverwriteAllIfNewer:
      return CompareFileTime(&existing_time, &entry_time) < 0 ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace zt
