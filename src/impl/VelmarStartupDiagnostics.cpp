#include "impl/VelmarStartupDiagnostics.h"

#include <cstdio>
#include <string>
#include <vector>

#include "impl/VelmarReport.h"
#include "platform/ClientRegistry.h"

namespace Velmar {

void LogClientRecordSearch(VelmarErrorT code, const char* function) {
  std::string places;
  for (const std::string& place : Platform::ClientRecordPlaces()) {
    places += (places.empty() ? "" : ", ") + place;
  }
  const std::string text = std::string(function) +
                           ": no installation record of the Velmar desktop client was found; "
                           "searched: " +
                           places + ".\n";
  Log(static_cast<uint32_t>(code), text.c_str());
}

void LogMissingChallenge(VelmarErrorT code, const char* function, uint16_t port,
                         uint32_t waitedMs) {
  char text[512];
  if (code == VELMAR_ERROR_LSX_NO_RESPONSE) {
    std::snprintf(text, sizeof text,
                  "%s: 127.0.0.1:%u accepted the connection but sent no Challenge within %u ms; "
                  "another program may hold the port.\n",
                  function, static_cast<unsigned>(port), static_cast<unsigned>(waitedMs));
  } else {
    std::snprintf(text, sizeof text,
                  "%s: 127.0.0.1:%u accepted the connection but sent no readable Challenge; "
                  "another program may hold the port.\n",
                  function, static_cast<unsigned>(port));
  }
  Log(static_cast<uint32_t>(code), text);
}

void LogClientNotAccepting(VelmarErrorT code, const char* function, uint16_t port,
                           uint32_t attempts, uint32_t runningProcess) {
  char text[512];
  if (runningProcess != 0) {
    std::snprintf(text, sizeof text,
                  "%s: the Velmar desktop client runs (process %u) but did not accept a "
                  "connection on 127.0.0.1:%u in %u attempts; it may listen on another port.\n",
                  function, static_cast<unsigned>(runningProcess), static_cast<unsigned>(port),
                  static_cast<unsigned>(attempts));
  } else {
    std::snprintf(text, sizeof text,
                  "%s: the Velmar desktop client was started but did not accept a connection on "
                  "127.0.0.1:%u in %u attempts.\n",
                  function, static_cast<unsigned>(port), static_cast<unsigned>(attempts));
  }
  Log(static_cast<uint32_t>(code), text);
}

}  // namespace Velmar
