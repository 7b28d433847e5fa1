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

std::optional<FoundClientRecord> FindClientRecord() {
  PathString value = ReadClientPath();
  if (value.empty()) return std::nullopt;
  return FoundClientRecord{ClientRecordPlaces().front(), std::move(value)};
}

namespace {

constexpr wchar_t kRecordKey[] = L"SOFTWARE\\Velmar";
constexpr wchar_t kRecordValue[] = L"ClientPath";

// The registry views the record goes to: the 32-bit one, which a 32-bit SDK reads on 64-bit
// Windows too (on 32-bit Windows it is the only one), and in a 64-bit program also its own,
// which the SDK of that build reads.
std::vector<REGSAM> RecordViews() {
  if constexpr (sizeof(void*) == 8) return {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
  return {KEY_WOW64_32KEY};
}

SystemResult WriteInView(REGSAM view, const PathString& clientPath) {
  UniqueKey key;
  const LSTATUS created = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, nullptr, 0,
                                            KEY_SET_VALUE | view, nullptr, key.Receive(), nullptr);
  if (created != ERROR_SUCCESS) {
    return SystemResult::Failure("RegCreateKeyExW", static_cast<uint32_t>(created));
  }
  const DWORD bytes = static_cast<DWORD>((clientPath.size() + 1) * sizeof(wchar_t));
  const LSTATUS set = ::RegSetValueExW(key.Get(), kRecordValue, 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(clientPath.c_str()), bytes);
  if (set != ERROR_SUCCESS)
    return SystemResult::Failure("RegSetValueExW", static_cast<uint32_t>(set));
  return SystemResult::Success();
}

SystemResult RemoveInView(REGSAM view, const PathString& clientPath, bool* removed) {
  UniqueKey key;
  const LSTATUS opened = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0,
                                         KEY_QUERY_VALUE | KEY_SET_VALUE | view, key.Receive());
  if (opened == ERROR_FILE_NOT_FOUND) return SystemResult::Success();
  if (opened != ERROR_SUCCESS) {
    return SystemResult::Failure("RegOpenKeyExW", static_cast<uint32_t>(opened));
  }
  // Only a value that names this program exactly is ours to take.
  wchar_t buffer[1024] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer - sizeof(wchar_t);
  const LSTATUS queried = ::RegQueryValueExW(key.Get(), kRecordValue, nullptr, &type,
                                             reinterpret_cast<BYTE*>(buffer), &size);
  if (queried != ERROR_SUCCESS || type != REG_SZ) return SystemResult::Success();
  if (PathString(buffer, size / sizeof(wchar_t)).c_str() != clientPath) {
    return SystemResult::Success();
  }
  const LSTATUS deleted = ::RegDeleteValueW(key.Get(), kRecordValue);
  if (deleted != ERROR_SUCCESS) {
    return SystemResult::Failure("RegDeleteValueW", static_cast<uint32_t>(deleted));
  }
  *removed = true;
  DWORD subkeys = 0;
  DWORD values = 0;
  if (::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
      subkeys == 0 && values == 0) {
    key.Reset();
    // The key was only there for the value; one that holds anything else stays.
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, view, 0);
  }
  return SystemResult::Success();
}

}  // namespace

SystemResult WriteClientRecord(const PathString& clientPath, std::string* place) {
  if (place) *place = ClientRecordPlaces().front() + " (32-bit registry view)";
  for (const REGSAM view : RecordViews()) {
    if (SystemResult written = WriteInView(view, clientPath); !written.Succeeded()) return written;
  }
  return SystemResult::Success();
}

SystemResult RemoveClientRecord(const PathString& clientPath, bool* removed) {
  *removed = false;
  for (const REGSAM view : RecordViews()) {
    if (SystemResult taken = RemoveInView(view, clientPath, removed); !taken.Succeeded()) {
      return taken;
    }
  }
  return SystemResult::Success();
}

// The running check on Windows enumerates the processes; the client announces nothing.
uint32_t ReadAnnouncedClientProcess() { return 0; }
bool AnnounceClientProcess() { return false; }
void WithdrawClientProcess() {}

}  // namespace Velmar::Platform
