// The client's installation record on Windows: a registry value under HKEY_LOCAL_MACHINE.

#include "platform/ClientRegistry.h"

#include <iterator>

#include "platform/windows/WinHandles.h"

namespace Velmar::Platform {

PathString ReadClientPath() {
  UniqueKey key;
  // The 32-bit view, where the client's 32-bit installer writes the record: a 64-bit program
  // would otherwise look in the 64-bit view and find nothing. A 32-bit program sees that view
  // anyway (and on 32-bit Windows there is only one).
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmar", 0, KEY_READ | KEY_WOW64_32KEY,
                      key.Receive()) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t buffer[260] = {};  // 520 bytes
  static_assert(sizeof buffer == 520);
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  // A value larger than the buffer fails with ERROR_MORE_DATA and reads as no path.
  if (::RegQueryValueExW(key.Get(), L"ClientPath", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return {};
  }
  // The registry returns the stored bytes as they are: the terminator may be missing, and an
  // odd byte count leaves half a character, which is dropped.
  const size_t count = size / sizeof(wchar_t);
  size_t length = 0;
  while (length < count && buffer[length] != L'\0') ++length;
  if (length == std::size(buffer)) return {};  // no room for the terminator
  buffer[length] = L'\0';
  if (type == REG_SZ) return PathString(buffer, length);
  // References to environment variables (%NAME%) are replaced by their values; ones to
  // variables that are not set stay as they are, as the system leaves them.
  wchar_t expanded[std::size(buffer)];
  const DWORD needed = ::ExpandEnvironmentStringsW(buffer, expanded, std::size(expanded));
  if (needed == 0 || needed > std::size(expanded)) return {};  // failed, or no room for it all
  return PathString(expanded);
}

std::vector<std::string> ClientRecordPlaces() {
  return {"the registry value ClientPath under HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmar"};
}

// The running check on Windows enumerates the processes; the client announces nothing.
uint32_t ReadAnnouncedClientProcess() { return 0; }
bool AnnounceClientProcess() { return false; }
void WithdrawClientProcess() {}

}  // namespace Velmar::Platform
