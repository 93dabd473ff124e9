// Owners for memory that the shell hands out through its own allocator.
#pragma once

#include <windows.h>
#include <shlobj.h>

namespace zt {

// An item list freed through the allocator it came from. The allocator is
// borrowed and must outlive the list: declare its owner first.
class UniqueItemList {
 public:
  explicit UniqueItemList(IMalloc* allocator) : allocator_(allocator) {}
  ~UniqueItemList() { reset(); }
  UniqueItemList(const UniqueItemList&) = delete;
  UniqueItemList& operator=(const UniqueItemList&) = delete;

  LPCITEMIDLIST get() const { return list_; }
  LPITEMIDLIST* put() {
    reset();
    return &list_;
  }
  void reset() {
    if (list_) allocator_->Free(list_);
    list_ = nullptr;
  }

 private:
  IMalloc* allocator_;
  LPITEMIDLIST list_ = nullptr;
};

}  // namespace zt
