#pragma once

// The envelope every LSX document carries:
//   <LSX><Kind peer-attribute="service" id="n"><Message fields.../></Kind></LSX>
// Kind is "Request" (SDK to client, peer attribute "recipient", the message element ending
// with version="3"), "Response" (the answer, same id, peer attribute "sender") or "Event"
// (unsolicited, "sender", no id).
//
// The SDK's side: BuildXml / BuildRequestXml print a request; ReadRoutingHeader reads what a
// received document is routed by, and ReadMessage reads it as the message an Envelope expects.
// The desktop client's side: ReadRequestHeader reads who a request is for, its id and message
// name (or why it cannot) and leaves the cursor on the message element for Read;
// BuildResponseXml and BuildEventXml print an answer or an event.

#include <cstdint>
#include <string>
#include <utility>

#include "lsx/LSXDocument.h"
#include "lsx/LSXFields.h"

namespace lsx {

inline constexpr char kRequestKind[] = "Request";
inline constexpr char kResponseKind[] = "Response";
inline constexpr char kEventKind[] = "Event";
// The version every request's message element carries as its last attribute.
inline constexpr int32_t kRequestVersion = 3;

// The data a handler holds for a message it sends or expects.
template <typename R>
struct Envelope {
  R record;                   // the message's fields
  std::string kind;           // kRequestKind, kResponseKind or kEventKind
  std::string peer;           // a request's recipient; the sender a response or event must have
  std::string peerAttribute;  // empty: "recipient" on a request, "sender" otherwise
  int32_t id = 0;             // the id attribute of the received message; not used further
};

// The envelope of a request to recipient, of a response expected from sender, of an event
// expected from sender; and an envelope for record R that expects what other expects.
template <typename R>
Envelope<R> RequestEnvelope(std::string recipient) {
  Envelope<R> envelope;
  envelope.kind = kRequestKind;
  envelope.peer = std::move(recipient);
  return envelope;
}
template <typename R>
Envelope<R> ResponseEnvelope(std::string sender) {
  Envelope<R> envelope;
  envelope.kind = kResponseKind;
  envelope.peer = std::move(sender);
  return envelope;
}
template <typename R>
Envelope<R> EventEnvelope(std::string sender) {
  Envelope<R> envelope;
  envelope.kind = kEventKind;
  envelope.peer = std::move(sender);
  return envelope;
}
template <typename R, typename Other>
Envelope<R> EnvelopeLike(const Envelope<Other>& other) {
  Envelope<R> envelope;
  envelope.kind = other.kind;
  envelope.peer = other.peer;
  envelope.peerAttribute = other.peerAttribute;
  return envelope;
}

// --- Building ---------------------------------------------------------------------------------

// Starts a document in an empty one: the LSX root and inside it the envelope element kind with
// the attribute peerAttribute = peer and, when hasId, id = id in decimal. The cursor is left on
// the envelope element.
void BeginEnvelope(Velmar::LSXDocument& document, const char* kind, const char* peerAttribute,
                   const std::string& peer, bool hasId, uint64_t id);
// Ends a document: back to the root, printed.
std::string FinishDocument(Velmar::LSXDocument& document);

// The text of a request to recipient with id: the message element follows the envelope and
// carries the record's fields followed by version="3". The peer attribute is "recipient"
// unless peerAttribute names another. Enumeration values outside their tables are reset to 0
// in the record.
template <Record R>
std::string BuildRequestXml(R& record, const std::string& recipient, uint64_t id,
                            const std::string& peerAttribute = {}) {
  Velmar::LSXDocument document;
  BeginEnvelope(document, kRequestKind, peerAttribute.empty() ? "recipient" : peerAttribute.c_str(),
                recipient, true, id);
  Write(document, record);
  if (document.MoveToFirstChild()) WriteAttribute(document, "version", kRequestVersion);
  return FinishDocument(document);
}

// The request an envelope holds, with id.
template <Record R>
std::string BuildXml(Envelope<R>& request, uint64_t id) {
  return BuildRequestXml(request.record, request.peer, id, request.peerAttribute);
}

// The text of a response from sender answering the request with id.
template <Record R>
std::string BuildResponseXml(R& record, const std::string& sender, uint64_t id) {
  Velmar::LSXDocument document;
  BeginEnvelope(document, kResponseKind, "sender", sender, true, id);
  Write(document, record);
  return FinishDocument(document);
}

// The text of an event from sender; it carries no id.
template <Record R>
std::string BuildEventXml(R& record, const std::string& sender) {
  Velmar::LSXDocument document;
  BeginEnvelope(document, kEventKind, "sender", sender, false, 0);
  Write(document, record);
  return FinishDocument(document);
}

// --- Reading ----------------------------------------------------------------------------------

// Moves from the root of a parsed document onto its message element when the document is the
// expected message: the root is "LSX", it holds an element named kind, whose peer attribute
// (peerAttribute, or "sender" when that is empty) equals peer byte for byte, and which holds an
// element named element. The envelope's id, read as a signed decimal number (0 when it is not
// one), is stored in id when the attribute is present. Returns false otherwise.
bool MoveToMessage(Velmar::LSXDocument& document, const std::string& kind, const std::string& peer,
                   const std::string& peerAttribute, const char* element, int32_t& id);

// Reads a parsed document as the message expected (kind, peer, peer attribute) into its record.
// False, with the record untouched, when the document is not that message.
template <Record R>
bool ReadMessage(Velmar::LSXDocument& document, Envelope<R>& expected) {
  if (!MoveToMessage(document, expected.kind, expected.peer, expected.peerAttribute,
                     R::kElementName, expected.id)) {
    return false;
  }
  return Read(document, expected.record);
}

// What the SDK routes a received document by. The texts point into the document.
struct RoutingHeaderT {
  const char* sender = nullptr;   // the envelope's sender attribute; null when absent
  uint64_t id = 0;                // the envelope's id; 0 when absent or without a digit
  const char* message = nullptr;  // the name of the envelope's first child; null when none
};

// Reads the routing header of a document just parsed, the cursor on its root "LSX": the envelope is
// the root's first child, whatever its name, and the message its first child. The id is read as
// scanf's
// "%llu" reads it (blanks, a sign, decimal digits; no digit gives 0), and the message only when
// the id is 0, since a document with an id is routed by it alone. Returns false, with the
// header empty, when the root is not "LSX".
bool ReadRoutingHeader(Velmar::LSXDocument& document, RoutingHeaderT& header);

// Why the envelope of a document is not that of a request, in the order they are checked.
enum class RequestHeaderProblem {
  kNone,
  kRootNotLsx,   // the root element is not "LSX"
  kNoRequest,    // the root holds no "Request" element
  kNoRecipient,  // the Request has no "recipient" attribute
  kNoMessage,    // the Request holds no message element
};

// What the desktop client learns from the envelope of a request.
struct RequestHeaderT {
  std::string recipient;  // the service the request is addressed to
  uint64_t id = 0;        // the request id; 0 when absent or not a number
  bool hasId = false;     // the Request has an id attribute
  std::string idText;     // the id attribute's text as it came; empty when absent
  std::string message;    // the name of the message element, which decides its record
  std::string version;    // the message element's version attribute; empty when absent
  RequestHeaderProblem problem = RequestHeaderProblem::kNone;  // why the reading failed
};

// Reads the envelope of a parsed request: the root "LSX" holding a "Request" element with a
// "recipient" attribute and a message element (its first child element). On success the cursor
// is on the message element, ready for Read of the record that message names. Otherwise problem
// tells the first thing missing; a Request without a recipient is still read to its message
// element, so that a peer that answers it anyway learns the id and the message.
bool ReadRequestHeader(Velmar::LSXDocument& document, RequestHeaderT& header);

}  // namespace lsx
