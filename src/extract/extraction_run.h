// The extract subsystem: the extraction run that writes a package's entries
// into a folder, one entry's copy, and the rules for names and attributes
// (portable/, shared with ztpack and the native tests). It shows nothing
// itself: the front end answers through ExtractionUi.
//
// ExtractionRun: one run through the package, with the state that lasts
// for the run (the overwrite answer, the bytes written so far).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "extract/extraction_ui.h"
#include "package/package.h"

namespace zt {

class ExtractionRun {
 public:
  ExtractionRun(const Package& package, ExtractionUi& ui) : package_(package), ui_(ui) {}
  ExtractionRun(const ExtractionRun&) = delete;
  ExtractionRun& operator=(const ExtractionRun&) = delete;

  // Writes every entry but the one named skip_name into the destination,
  // asking before it replaces a file. kFailed when a waiting quit request
  // stopped the run, when an entry could not be written, or when its name
  // breaks the entry-name rule or makes a path longer than MAX_PATH.
  int ExtractAll(const char* destination, const char* skip_name);
  // 1 to write the entry over the existing file, 0 to keep the file. May
  // ask the user, and then keeps the answer for the next files.
  int DecideOverwrite(const char* path, FILETIME existing_time, uint64_t existing_size, FILETIME entry_time,
                      uint64_t entry_size);

  uint32_t overwrite_mode = OverwriteThis;
  uint64_t bytes_done = 0;

 private:
  const Package& package_;
  ExtractionUi& ui_;
};

}  // namespace zt
