#include "ClientTypes.h"

namespace Velmar::Client {

const char* SessionStateName(SessionState state) {
  switch (state) {
    case SessionState::kHandshaking:
      return "handshaking";
    case SessionState::kEstablished:
      return "established";
    case SessionState::kRefused:
      return "refused";
    case SessionState::kEnded:
      return "ended";
  }
  return "unknown";
}

}  // namespace Velmar::Client
