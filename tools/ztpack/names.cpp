#include "ztpack/names.h"

#include "ztpack/text.h"

namespace ztpack {

namespace {

bool IsReservedDeviceName(const std::u32string& component) {
  // CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension.
  std::u32string stem = FoldCase(component.substr(0, component.find(U'.')));
  while (!stem.empty() && stem.back() == U' ') stem.pop_back();
  if (stem == U"con" || stem == U"prn" || stem == U"aux" || stem == U"nul") return true;
  return stem.size() == 4 && (stem.compare(0, 3, U"com") == 0 || stem.compare(0, 3, U"lpt") == 0) &&
         stem[3] >= U'1' && stem[3] <= U'9';
}

}  // namespace

std::string ComponentProblem(const std::u32string& component) {
  if (component.empty()) return "it has an empty folder name";
  if (component == U"." || component == U"..") return "it has a '" + EncodeUtf8(component) + "' component";
  for (char32_t c : component) {
    if (c < 0x20) return "it contains the control character " + DescribeCharacter(c);
    if (c == U'\\') return "it contains '\\', which would split it into folders on Windows";
    if (std::u32string(U"<>:\"/|?*").find(c) != std::u32string::npos) {
      return "it contains " + DescribeCharacter(c) + ", which Windows does not allow in file names";
    }
  }
  if (component.back() == U'.' || component.back() == U' ') {
    return "it ends with " + std::string(component.back() == U'.' ? "a dot" : "a blank") + ", which Windows drops";
  }
  if (IsReservedDeviceName(component)) return "'" + EncodeUtf8(component) + "' is a Windows device name";
  return "";
}

bool SplitEntryName(const std::u32string& name, std::vector<std::u32string>* components, std::string* reason) {
  components->clear();
  if (name.empty()) {
    *reason = "the name is empty";
    return false;
  }
  if (name[0] == U'\\' || name[0] == U'/') {
    *reason = "it is an absolute name";
    return false;
  }
  if (name.size() >= 2 && name[1] == U':') {
    *reason = "it starts with a drive";
    return false;
  }
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of(U"\\/", start);
    const std::u32string component = name.substr(start, end == std::u32string::npos ? end : end - start);
    const std::string problem = ComponentProblem(component);
    if (!problem.empty()) {
      *reason = problem;
      return false;
    }
    components->push_back(component);
    if (end == std::u32string::npos) return true;
    start = end + 1;
  }
}

}  // namespace ztpack
