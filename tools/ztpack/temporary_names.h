// The names of the files OutputFile writes before it renames them to their
// target. A build that is killed leaves one behind, often inside the source
// folder of the next build; the scan recognises them by these names, those
// of either platform, since a folder may be shared between them.
#pragma once

#include <string>

namespace ztpack {

// ".<base>.ztpack-XXXXXX", for mkostemp to fill in beside the target.
std::string PosixTemporaryTemplate(const std::string& base);
// "<target>.ztpack-<process>-<attempt>.tmp".
std::string WindowsTemporaryName(const std::string& target, unsigned long process, unsigned attempt);

// True for a file name (no folder) that either could have given.
bool IsTemporaryName(const std::string& name);

}  // namespace ztpack
