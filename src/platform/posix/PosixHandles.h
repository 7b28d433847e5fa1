/*
 * Tells UniqueResource how to recognise an empty descriptor or directory stream and how to close a
 * held one.
 */
#pragma once

// Owners of POSIX descriptors and directory streams.

#include <dirent.h>
#include <unistd.h>

#include "platform/UniqueResource.h"

namespace Velmar::Platform {

struct FdTraits {
  using Type = int;
  // 0 is a valid descriptor, so the empty state is -1, which open also returns on failure.
  static Type Invalid() { return -1; }
  static void Close(Type fd) { ::close(fd); }
};
using UniqueFd = UniqueResource<FdTraits>;

struct DirTraits {
  using Type = DIR*;
  static Type Invalid() { return nullptr; }
  static void Close(Type dir) { ::closedir(dir); }
};
using UniqueDir = UniqueResource<DirTraits>;

}  // namespace Velmar::Platform
