// The base of every subsystem: result codes and text capacity (portable/),
// owners of memory, handles and COM (here and in portable/), and folder
// creation. It includes nothing from the subsystems above.
//
// One small owner per kind of Win32 resource, so that every return path
// releases what it holds. The "absent" value belongs to the kind.
#pragma once

#include <windows.h>

namespace zt {

template <typename Traits>
class UniqueResource {
 public:
  using Type = typename Traits::Type;

  UniqueResource() = default;
  explicit UniqueResource(Type value) : value_(value) {}
  ~UniqueResource() { reset(); }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) {
    reset(other.release());
    return *this;
  }

  bool valid() const { return Traits::IsValid(value_); }
  explicit operator bool() const { return valid(); }
  Type get() const { return value_; }
  Type release() {
    Type value = value_;
    value_ = Traits::Absent();
    return value;
  }
  // For calls that hand a new resource back through a pointer.
  Type* put() {
    reset();
    return &value_;
  }
  void reset(Type value = Traits::Absent()) {
    if (valid()) Traits::Close(value_);
    value_ = value;
  }

 private:
  Type value_ = Traits::Absent();
};

// Kernel handles: the platform reports failure as null or as
// INVALID_HANDLE_VALUE depending on the call, so both count as absent.
struct KernelHandleTraits {
  using Type = HANDLE;
  static Type Absent() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Type h) { CloseHandle(h); }
};
using UniqueHandle = UniqueResource<KernelHandleTraits>;

struct FindHandleTraits {
  using Type = HANDLE;
  static Type Absent() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Type h) { FindClose(h); }
};
using UniqueFind = UniqueResource<FindHandleTraits>;

struct GlobalMemoryTraits {
  using Type = HGLOBAL;
  static Type Absent() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { GlobalFree(h); }
};
using UniqueGlobal = UniqueResource<GlobalMemoryTraits>;

// Destroys the window only if it still exists: the user may already have
// closed it through its own controls.
struct WindowTraits {
  using Type = HWND;
  static Type Absent() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) {
    if (IsWindow(h)) DestroyWindow(h);
  }
};
using UniqueWindow = UniqueResource<WindowTraits>;

// Registry keys opened or created by the program; the predefined roots
// are never owned.
struct RegistryKeyTraits {
  using Type = HKEY;
  static Type Absent() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { RegCloseKey(h); }
};
using UniqueHkey = UniqueResource<RegistryKeyTraits>;

// COM interfaces: one reference, given back with Release.
template <typename Interface>
struct ComTraits {
  using Type = Interface*;
  static Type Absent() { return nullptr; }
  static bool IsValid(Type p) { return p != nullptr; }
  static void Close(Type p) { p->Release(); }
};
template <typename Interface>
using UniqueCom = UniqueResource<ComTraits<Interface>>;

// A window's device context from GetDC, given back to that window. None for
// a null window, for which GetDC would hand out the whole screen's.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(window ? GetDC(window) : nullptr) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A lock shared by two threads, held only while a few values are copied, so
// that neither ever waits for the other's work.
class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&section_); }
  ~CriticalSection() { DeleteCriticalSection(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  class Hold {
   public:
    explicit Hold(CriticalSection& lock) : lock_(lock) { EnterCriticalSection(&lock_.section_); }
    ~Hold() { LeaveCriticalSection(&lock_.section_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    CriticalSection& lock_;
  };

 private:
  CRITICAL_SECTION section_;
};

}  // namespace zt
