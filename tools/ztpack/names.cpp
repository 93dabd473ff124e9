/*
 * Checks and splits entry names stored in code page 932. The installer's shared rule decides
 * refusal; SplitStoredName applies it, decodes the name, then cuts it at each '\' or '/' into
 * UTF-8 components.
 */
#include "ztpack/names.h"

#include "package/portable/entry_name.h"
#include "ztpack/text.h"

namespace ztpack {

std::string InstallerRefusal(const std::string& stored) {
  const zt::NameProblem problem = zt::FindNameProblem(stored.c_str(), zt::IsCp932LeadByte);
  return problem == zt::NameProblem::kNone ? "" : zt::DescribeNameProblem(problem);
}

std::string SourceComponentProblem(const std::u32string& component) {
  if (component.find(U'\\') != std::u32string::npos) {
    return "it contains '\\', which would split it into folders on Windows";
  }
  return "";
}

bool SplitStoredName(const std::string& stored, std::vector<std::string>* components, std::string* reason) {
  components->clear();
  *reason = InstallerRefusal(stored);
  if (!reason->empty()) return false;
  // Decoded first, so that a second byte equal to '\' stays in its character.
  std::u32string name;
  if (!FromCp932(stored, &name)) {
    *reason = "the name is not valid code page 932";
    return false;
  }
  for (size_t start = 0;;) {
    const size_t end = name.find_first_of(U"\\/", start);
    // When end is npos the length passed stays npos and takes the rest of the name. A separator at
    // the start, at the end or doubled yields an empty component, which is kept.
    components->push_back(EncodeUtf8(name.substr(start, end == std::u32string::npos ? end : end - start)));
    if (end == std::u32string::npos) return true;
    start = end + 1;
  }
}

}  // namespace ztpack
