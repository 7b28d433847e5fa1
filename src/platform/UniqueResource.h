#pragma once

#include <utility>

namespace Velmar::Platform {

// Owns one system resource (a handle, a key, a descriptor) and closes it exactly once.
// Traits gives the resource's Type, its Invalid() value and Close(Type).
template <typename Traits>
class UniqueResource {
 public:
  using Type = typename Traits::Type;

  UniqueResource() = default;
  explicit UniqueResource(Type value) : value_(value) {}
  ~UniqueResource() { Reset(); }

  UniqueResource(UniqueResource&& other) noexcept : value_(other.Release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Type Get() const { return value_; }
  bool IsValid() const { return value_ != Traits::Invalid(); }

  // Gives up ownership without closing.
  Type Release() { return std::exchange(value_, Traits::Invalid()); }

  // Closes the held resource, if any, and takes value.
  void Reset(Type value = Traits::Invalid()) {
    if (IsValid()) Traits::Close(value_);
    value_ = value;
  }

  // Closes the held resource and gives the address of the empty slot, for system calls that
  // return a resource through an output argument.
  Type* Receive() {
    Reset();
    return &value_;
  }

 private:
  Type value_ = Traits::Invalid();
};

}  // namespace Velmar::Platform
