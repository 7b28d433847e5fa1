#include "lsx/LSXEnvelope.h"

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

bool ReadRequestHeader(Velmar::LSXDocument& document, RequestHeaderT& header) {
  header = RequestHeaderT{};
  if (!document.MoveToRoot() || std::strcmp(document.GetName(), "LSX") != 0) return false;
  if (!document.MoveToChild(kRequestKind)) return false;
  const char* recipient = document.FindAttributeValue("recipient");
  if (recipient == nullptr) return false;
  header.recipient = recipient;
  if (const char* id = document.FindAttributeValue("id"); !ScanUInt64(id, header.id)) {
    header.id = 0;
  }
  // The message element is the first child element; text before it makes nameless nodes.
  bool found = document.MoveToFirstChild();
  while (found && *document.GetName() == '\0') found = document.MoveToNext();
  if (!found) return false;
  header.message = document.GetName();
  if (const char* version = document.FindAttributeValue("version")) header.version = version;
  return true;
}

}  // namespace lsx
