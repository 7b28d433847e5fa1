#pragma once

// Owners of Windows kernel handles and registry keys.

#include <windows.h>

#include "platform/UniqueResource.h"

namespace Velmar::Platform {

// Handles whose failure value is null (processes, threads, events); not file handles, which
// fail with INVALID_HANDLE_VALUE.
struct HandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type handle) { ::CloseHandle(handle); }
};
using UniqueHandle = UniqueResource<HandleTraits>;

struct KeyTraits {
  using Type = HKEY;
  static Type Invalid() { return nullptr; }
  static void Close(Type key) { ::RegCloseKey(key); }
};
using UniqueKey = UniqueResource<KeyTraits>;

}  // namespace Velmar::Platform
