// What the extraction run needs from whoever shows it to the user: the run
// reports its progress and asks the overwrite question through this, and
// the front end implements it with its windows. Called on the run's thread.
#pragma once

#include <stdint.h>

#include "extract/overwrite.h"

namespace zt {

// How one entry's turn in the run ended.
enum class EntryOutcome {
  kWritten,
  kKept,     // an existing file the overwrite policy left as it was
  kFailed,   // with the system's error code
  kStopped,  // a cancel cut the copy short
  kRefused,  // the name breaks the entry-name rule or its path is too long
};

class ExtractionUi {
 public:
  // The run's progress is on screen from the first call to the second,
  // however the run ends.
  virtual void RunStarted() = 0;
  virtual void RunEnded() = 0;
  // The ordinal-th of count files is next; then its stored name, once its
  // target path is known to be sound.
  virtual void ShowCount(uint32_t ordinal, uint32_t count) = 0;
  virtual void ShowName(const char* name) = 0;
  // Bytes written of the current entry, and of the whole run so far.
  virtual void ShowBytes(uint64_t entry_written, uint64_t entry_size, uint64_t run_written, uint64_t run_size) = 0;
  // The answer as an OverwriteMode; QuestionFailed when it cannot be asked.
  virtual uint32_t AskOverwrite(const OverwriteQuery& query) = 0;
  // True once the user's cancel was handled: the run stops before its next
  // piece. A quit request in the run's queue stops it too (QuitRequested),
  // but looking there costs a call into the system, too dear for every piece.
  virtual bool StopRequested() = 0;
  // target: the whole path, or the stored name for a refused entry. For a
  // record of the run; a window has nothing to show for it.
  virtual void EntryEnded(const char* /*target*/, EntryOutcome, uint32_t /*error*/) {}

 protected:
  ~ExtractionUi() = default;
};

}  // namespace zt
