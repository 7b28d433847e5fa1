#include <windows.h>

#include <string>
#include <vector>

#include "DiscoveryTestSupport.h"

namespace Velmar::Testing {

namespace {

constexpr const wchar_t* kKeyName = L"SOFTWARE\\Velmar";
constexpr const wchar_t* kValueName = L"ClientPath";
// The record lives in the registry's 32-bit view, where a 32-bit installer writes it; the
// library reads it there from 32-bit and 64-bit programs alike.
constexpr REGSAM kView = KEY_WOW64_32KEY;

}  // namespace

fs::path OverlayLibrary(bool debug) {
  return fs::path(VELMAR_TEST_FIXTURE_DIR) / OverlayFileName(debug);
}

Platform::PathString OverlayFileName(bool debug) { return debug ? L"IGO32d.dll" : L"IGO32.dll"; }

Platform::PathString ExecutableExtension() { return L".exe"; }

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::GetCurrentProcessId()); }

Platform::PathString CurrentProgramName() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, length)).filename().native();
}

bool UnloadLibrary(const Platform::PathString& fileName) {
  HMODULE module = ::GetModuleHandleW(fileName.c_str());
  return module != nullptr && ::FreeLibrary(module);
}

struct ClientRecord::Saved {
  bool keyExisted = false;
  bool valueExisted = false;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

ClientRecord::ClientRecord() : saved(std::make_unique<Saved>()) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyName, 0, KEY_READ | kView, &key) == ERROR_SUCCESS) {
    saved->keyExisted = true;
    DWORD size = 0;
    if (::RegQueryValueExW(key, kValueName, nullptr, &saved->type, nullptr, &size) ==
        ERROR_SUCCESS) {
      saved->data.resize(size);
      if (::RegQueryValueExW(key, kValueName, nullptr, &saved->type, saved->data.data(), &size) ==
          ERROR_SUCCESS) {
        saved->valueExisted = true;
        saved->data.resize(size);
      }
    }
    ::RegCloseKey(key);
  }
  RemoveKey();
}

ClientRecord::~ClientRecord() {
  RemoveKey();
  if (!saved->keyExisted) return;
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyName, 0, nullptr, 0, KEY_WRITE | kView, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (saved->valueExisted) {
    ::RegSetValueExW(key, kValueName, 0, saved->type, saved->data.data(),
                     static_cast<DWORD>(saved->data.size()));
  }
  ::RegCloseKey(key);
}

fs::path ClientRecord::RegistryFile() const { return {}; }

std::vector<std::string> ClientRecord::SearchedPlaces() const {
  return {"the registry value ClientPath under HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmar"};
}

void ClientRecord::Set(const fs::path& clientPath) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyName, 0, nullptr, 0, KEY_WRITE | kView, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  const std::wstring& text = clientPath.native();
  ::RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

void ClientRecord::RemoveValue() {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyName, 0, nullptr, 0, KEY_WRITE | kView, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  ::RegDeleteValueW(key, kValueName);
  ::RegCloseKey(key);
}

void ClientRecord::RemoveKey() { ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kKeyName, kView, 0); }

bool WaitForProcessGone(uint32_t pid, uint32_t timeoutMs) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  const bool ended = ::WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

void EndProcess(uint32_t pid) {
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid);
  if (process == nullptr) return;
  ::TerminateProcess(process, 1);
  ::CloseHandle(process);
}

}  // namespace Velmar::Testing
