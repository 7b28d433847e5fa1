#pragma once

// The client's side of each exchange: the documents it writes (Challenge, ChallengeAccepted,
// answers, events) and its reading of the requests. Internal to the client library.

#include <optional>
#include <string>
#include <string_view>

#include "ClientScenario.h"
#include "codes/VelmarErrors.h"
#include "lsx/LSXRecords.h"

namespace Velmar {
class LSXDocument;
}

namespace Velmar::Client {

class ClientCore;
struct SessionInfo;

// The answer to one request.
struct Reply {
  std::string element;      // the answer's message element, "ErrorSuccess" for an error answer
  MessageWriter write;      // writes it
  VelmarErrorT code = 0;    // for an ErrorSuccess: its Code
  std::string description;  // for an ErrorSuccess: its Description
};

// An ErrorSuccess with this code; an empty description takes the result-code table's.
Reply ErrorReply(VelmarErrorT code, std::string description = {});

// The LSX document of a response with this sender and request id (no id attribute when id is
// null), or of an event with this sender.
std::string PrintResponse(const std::string& sender, const char* id, const MessageWriter& write);
// The same into out, whose storage is reused.
void PrintResponse(const std::string& sender, const char* id, const MessageWriter& write,
                   std::string& out);
std::string PrintEvent(const std::string& sender, const MessageWriter& write);

// The service a request element goes to in this scenario ("KZLS" and "UlmarSDK" for the two
// fixed ones), or nothing for a request the client does not serve.
std::optional<std::string> ServiceOfRequest(const Scenario& scenario, std::string_view element);

// Answers a request other than the handshake from the scenario and the shared state. The
// document's cursor stands on the request's message element.
Reply AnswerRequest(ClientCore& core, const SessionInfo& session, std::string_view element,
                    LSXDocument& doc);

// The handshake's documents.
MessageWriter ChallengeWriter(const std::string& key, const std::string& version,
                              const std::string& build);
Reply ChallengeAcceptedReply(const std::string& response);
// Reads the ChallengeResponse at the document's cursor.
lsx::ChallengeResponseT ReadChallengeResponse(LSXDocument& doc);

}  // namespace Velmar::Client
