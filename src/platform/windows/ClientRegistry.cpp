// The client's installation record on Windows: a registry value under HKEY_LOCAL_MACHINE.

#include "platform/ClientRegistry.h"

#include <iterator>

#include "platform/windows/WinHandles.h"

namespace Velmar::Platform {

PathString ReadClientPath() {
  UniqueKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmar", 0, KEY_READ, key.Receive()) !=
      ERROR_SUCCESS) {
    return {};
  }
  wchar_t buffer[260] = {};  // 520 bytes
  static_assert(sizeof buffer == 520);
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  // A value larger than the buffer fails with ERROR_MORE_DATA and reads as no path.
  if (::RegQueryValueExW(key.Get(), L"ClientPath", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return {};
  }
  // The registry returns the stored bytes as they are: the terminator may be missing, and an
  // odd byte count leaves half a character, which is dropped.
  const size_t count = size / sizeof(wchar_t);
  size_t length = 0;
  while (length < count && buffer[length] != L'\0') ++length;
  if (length == std::size(buffer)) return {};  // no room for the terminator
  return PathString(buffer, length);
}

std::vector<std::string> ClientRecordPlaces() {
  return {"the registry value ClientPath under HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmar"};
}

}  // namespace Velmar::Platform
