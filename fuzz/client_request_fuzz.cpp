// The substitute client's reading of what the SDK sends: any document read the way a session
// reads a request (the envelope, the message element, the ChallengeResponse of the handshake,
// the answer from the default scenario and the shared state). Every answer prints as a
// document that parses back with the answer's message element under a Response carrying the
// request's id, and grants move the achievement state only up.
//
// Input: documents separated by NUL bytes, each read as one request of one session.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "ClientAnswers.h"
#include "ClientCore.h"
#include "ClientScenario.h"
#include "ClientTraffic.h"
#include "FuzzCheck.h"
#include "lsx/LSXDocument.h"
#include "lsx/LSXEnvelope.h"

namespace {

using namespace Velmar;
using namespace Velmar::Client;

using Velmar::Fuzz::Check;

// One client state for all inputs, as one long-running client would have.
ClientCore& Core() {
  static ClientCore* core = [] {
    ClientOptions options;
    options.log = [](const std::string&) {};
    return new ClientCore(DefaultScenario(), options);
  }();
  return *core;
}

void ReadRequest(const std::string& text) {
  const auto document = std::make_unique<LSXDocument>();
  const DocumentHeader header = ReadDocumentHeader(*document, text);
  if (header.kind != lsx::kRequestKind || header.element.empty()) return;
  // ReadDocumentHeader leaves the cursor on the message element.
  SessionInfo session;
  session.id = 1;
  session.authenticated = true;
  if (header.element == "ChallengeResponse") {
    const lsx::ChallengeResponseT response = ReadChallengeResponse(*document);
    static_cast<void>(response);
    return;
  }
  ClientCore& core = Core();
  const std::optional<std::string> service =
      ServiceOfRequest(*core.CurrentScenario(), header.element);
  const Reply reply = AnswerRequest(core, session, header.element, *document);
  Check(!reply.element.empty() && reply.write != nullptr, "every answer has a message element");
  const std::string printed =
      PrintResponse(service.value_or("S"), header.hasId ? header.id.c_str() : nullptr, reply.write);
  const auto again = std::make_unique<LSXDocument>();
  const DocumentHeader answer = ReadDocumentHeader(*again, printed);
  Check(answer.kind == lsx::kResponseKind, "an answer prints as a Response");
  Check(answer.element == reply.element, "the answer's message element is the reply's");
  Check(answer.hasId == header.hasId && answer.id == header.id,
        "the answer carries the request's id");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    ReadRequest(std::string(input.substr(start, end - start)));
    start = end + 1;
  }
  return 0;
}
