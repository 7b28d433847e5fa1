#include "lsx/LSXEnvelope.h"

#include <cstdlib>
#include <cstring>

namespace lsx {

void BeginEnvelope(Velmar::LSXDocument& document, const char* kind, const char* peerAttribute,
                   const std::string& peer, bool hasId, uint64_t id) {
  document.AddChild("LSX");
  document.AddChild(kind);
  WriteAttribute(document, peerAttribute, peer);
  if (hasId) WriteAttribute(document, "id", id);
}

std::string FinishDocument(Velmar::LSXDocument& document) {
  document.MoveToRoot();
  std::string text;
  document.Print(text);
  return text;
}

bool MoveToMessage(Velmar::LSXDocument& document, const std::string& kind, const std::string& peer,
                   const std::string& peerAttribute, const char* element, int32_t& id) {
  if (!document.MoveToRoot() || std::strcmp(document.GetName(), "LSX") != 0) return false;
  if (!document.MoveToChild(kind.c_str())) return false;
  if (document.MoveToAttribute("id")) {
    int32_t value = 0;
    id = ScanInt32(document.GetAttributeValue(), value) ? value : 0;
  }
  const char* sender =
      document.FindAttributeValue(peerAttribute.empty() ? "sender" : peerAttribute.c_str());
  if (sender == nullptr || peer != sender) return false;
  return document.MoveToChild(element);
}

bool ReadRoutingHeader(Velmar::LSXDocument& document, RoutingHeaderT& header) {
  header = RoutingHeaderT{};
  const char* root = document.GetName();
  if (root == nullptr || std::strcmp(root, "LSX") != 0) return false;
  if (!document.MoveToFirstChild()) return true;
  header.sender = document.FindAttributeValue("sender");
  if (const char* id = document.FindAttributeValue("id")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(id, &end, 10);
    header.id = end != id ? value : 0;
  }
  if (header.id == 0 && document.MoveToFirstChild()) {
    const char* name = document.GetName();
    header.message = name != nullptr ? name : "";
  }
  return true;
}

bool ReadRequestHeader(Velmar::LSXDocument& document, RequestHeaderT& header) {
  header = RequestHeaderT{};
  const auto fail = [&header](RequestHeaderProblem problem) {
    if (header.problem == RequestHeaderProblem::kNone) header.problem = problem;
    return false;
  };
  if (!document.MoveToRoot() || std::strcmp(document.GetName(), "LSX") != 0) {
    return fail(RequestHeaderProblem::kRootNotLsx);
  }
  if (!document.MoveToChild(kRequestKind)) return fail(RequestHeaderProblem::kNoRequest);
  const char* recipient = document.FindAttributeValue("recipient");
  if (recipient == nullptr) {
    fail(RequestHeaderProblem::kNoRecipient);
  } else {
    header.recipient = recipient;
  }
  if (const char* id = document.FindAttributeValue("id")) {
    header.hasId = true;
    header.idText = id;
    if (!ScanUInt64(id, header.id)) header.id = 0;
  }
  // The message element is the first child element; text before it makes nameless nodes.
  bool found = document.MoveToFirstChild();
  while (found && *document.GetName() == '\0') found = document.MoveToNext();
  if (!found) return fail(RequestHeaderProblem::kNoMessage);
  header.message = document.GetName();
  if (const char* version = document.FindAttributeValue("version")) header.version = version;
  return header.problem == RequestHeaderProblem::kNone;
}

}  // namespace lsx
