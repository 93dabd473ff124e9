// The calling thread's membership of a single-threaded COM apartment.
#pragma once

#include <objbase.h>

namespace zt {

class ComApartment {
 public:
  // The result is ignored: a thread that cannot join simply has no COM.
  ComApartment() { CoInitialize(nullptr); }
  ~ComApartment() { CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};

}  // namespace zt
