#pragma once

// Someone who follows a client as it works: the console, a recording file. A watcher sees
// every document of every session, deciphered, and hears when a session changes.

#include <cstdint>
#include <string>

#include "ClientRecorder.h"

namespace Velmar::Client {

class ClientWatcher {
 public:
  virtual ~ClientWatcher() = default;

  // A document of a session: received (just after it was deciphered) or sent (just before it
  // is written). Called on the session's threads, one call at a time for the whole client, in
  // the order the client handled the documents, and without any lock of a session held: a
  // watcher may read the client (Info, SessionCount) but must not send, close or wait on it.
  virtual void OnDocument(uint32_t session, Direction direction, const std::string& text) = 0;

  // A session connected, passed or failed its handshake, or ended. The first call for a
  // session comes before any of its documents. Same rules as OnDocument.
  virtual void OnSessionChanged(uint32_t session) = 0;
};

}  // namespace Velmar::Client
