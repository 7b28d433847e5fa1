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
  explicit UniqueResource(Type resource) : value(resource) {}
  ~UniqueResource() { Reset(); }

  UniqueResource(UniqueResource&& other) noexcept : value(other.Release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Type Get() const { return value; }
  bool IsValid() const { return value != Traits::Invalid(); }

  // Gives up ownership without closing.
  Type Release() { return std::exchange(value, Traits::Invalid()); }

  // Closes the held resource, if any, and takes resource.
  void Reset(Type resource = Traits::Invalid()) {
    if (IsValid()) Traits::Close(value);
    value = resource;
  }

  // Closes the held resource and gives the address of the empty slot, for system calls that
  // return a resource through an output argument.
  Type* Receive() {
    Reset();
    return &value;
  }

 private:
  Type value = Traits::Invalid();
};

}  // namespace Velmar::Platform
