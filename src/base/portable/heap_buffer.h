// Owners of C-heap memory for code that must stay free of libstdc++
// containers (each one costs the stub about 200 KiB).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>  // placement new only; nothing from the library

namespace zt {

// A block of bytes from malloc, freed on destruction.
class HeapBuffer {
 public:
  HeapBuffer() = default;
  ~HeapBuffer() { free(data_); }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;

  // Replaces the block; false (and empty) when the memory is not there.
  bool Allocate(size_t size) {
    Reset();
    data_ = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (!data_) return false;
    size_ = size;
    return true;
  }
  void Reset() {
    free(data_);
    data_ = nullptr;
    size_ = 0;
  }
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// A NUL-terminated string of any length from malloc; empty until assigned.
class HeapString {
 public:
  HeapString() = default;
  ~HeapString() { free(text_); }
  HeapString(const HeapString&) = delete;
  HeapString& operator=(const HeapString&) = delete;
  HeapString(HeapString&& other) : text_(other.text_) { other.text_ = nullptr; }
  HeapString& operator=(HeapString&& other) {
    if (this != &other) {
      free(text_);
      text_ = other.text_;
      other.text_ = nullptr;
    }
    return *this;
  }

  // Keeps the old text when the memory is not there.
  bool Assign(const char* text) {
    const size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(size));
    if (!copy) return false;
    memcpy(copy, text, size);
    free(text_);
    text_ = copy;
    return true;
  }
  const char* c_str() const { return text_ ? text_ : ""; }

 private:
  char* text_ = nullptr;
};

// A list that grows as items are appended; items need only be movable.
template <typename T>
class GrowableArray {
 public:
  GrowableArray() = default;
  ~GrowableArray() { Reset(); }
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;

  // Room for that many items in all, so that appends up to it cannot fail.
  bool Reserve(size_t capacity) { return capacity <= capacity_ || GrowTo(capacity); }
  // False, and the list as it was, when the memory is not there.
  bool Append(T&& item) {
    if (size_ == capacity_ && !GrowTo(capacity_ ? capacity_ * 2 : 4)) return false;
    new (items_ + size_) T(static_cast<T&&>(item));
    ++size_;
    return true;
  }
  void Reset() {
    for (size_t i = 0; i < size_; ++i) items_[i].~T();
    free(items_);
    items_ = nullptr;
    size_ = capacity_ = 0;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](size_t i) const { return items_[i]; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }

 private:
  bool GrowTo(size_t capacity) {
    if (capacity > SIZE_MAX / sizeof(T)) return false;
    T* items = static_cast<T*>(malloc(capacity * sizeof(T)));
    if (!items) return false;
    for (size_t i = 0; i < size_; ++i) {
      new (items + i) T(static_cast<T&&>(items_[i]));
      items_[i].~T();
    }
    free(items_);
    items_ = items;
    capacity_ = capacity;
    return true;
  }

  T* items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Text of any length, built by appending. An append that finds no memory
// leaves the text as it was and marks the builder failed, so that a caller
// can append freely and look once, at the end, whether the text is whole.
class TextBuilder {
 public:
  TextBuilder() = default;
  ~TextBuilder() { free(text_); }
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;

  TextBuilder& Append(const char* text, size_t length) {
    if (failed_ || !Fit(length)) return *this;
    memcpy(text_ + size_, text, length);
    size_ += length;
    text_[size_] = '\0';
    return *this;
  }
  TextBuilder& Append(const char* text) { return Append(text, strlen(text)); }
  TextBuilder& Append(char c) { return Append(&c, 1); }
  TextBuilder& AppendDecimal(uint32_t value) {
    char digits[10];
    size_t count = 0;
    do {
      digits[sizeof digits - ++count] = char('0' + value % 10);
      value /= 10;
    } while (value);
    return Append(digits + sizeof digits - count, count);
  }
  // Empty again, and no longer failed.
  void Clear() {
    size_ = 0;
    if (text_) text_[0] = '\0';
    failed_ = false;
  }

  bool ok() const { return !failed_; }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  const char* c_str() const { return text_ ? text_ : ""; }
  // For calls that want a writable text, such as a process's command line;
  // null while nothing was appended.
  char* data() { return text_; }

 private:
  bool Fit(size_t length) {
    if (length > SIZE_MAX - size_ - 1) return Fail();
    const size_t needed = size_ + length + 1;
    if (needed <= capacity_) return true;
    size_t capacity = capacity_ > SIZE_MAX / 2 ? SIZE_MAX : capacity_ * 2;
    if (capacity < needed) capacity = needed < 64 ? 64 : needed;
    char* text = static_cast<char*>(realloc(text_, capacity));
    if (!text) return Fail();
    text_ = text;
    capacity_ = capacity;
    return true;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }

  char* text_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool failed_ = false;
};

}  // namespace zt
