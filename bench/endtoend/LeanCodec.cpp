#include "LeanCodec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "VelmarBuildSettings.h"
#include "transport/LSXCipher.h"
#include "transport/RandGenerator.h"

namespace Velmar::Bench {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Value of a hexadecimal digit; 0 for anything else, as the protocol leaves it undefined.
struct HexTable {
  uint8_t value[256] = {};
  constexpr HexTable() {
    for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<uint8_t>(c - 'A' + 10);
  }
};
constexpr HexTable kHexTable;

}  // namespace

void HexEncode(const uint8_t* in, size_t size, char* out) {
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kHexDigits[in[i] >> 4];
    out[2 * i + 1] = kHexDigits[in[i] & 0x0F];
  }
}

void HexDecode(const char* in, size_t size, uint8_t* out) {
  for (size_t i = 0; i < size; ++i) {
    out[i] = static_cast<uint8_t>(kHexTable.value[static_cast<uint8_t>(in[2 * i])] << 4 |
                                  kHexTable.value[static_cast<uint8_t>(in[2 * i + 1])]);
  }
}

LeanCipher::LeanCipher(uint32_t messageSeed)
    : seed(messageSeed), defaultKey(LSXCipher::DefaultKey()) {}

LeanAes::Key LeanCipher::MessageKey() const {
  if (seed == 0) return defaultKey;
  RandGenerator generator(VELMAR_LSX_GENERATOR_SEED);
  const uint32_t first = generator.Next();
  generator.Seed(first + seed);
  LeanAes::Key key;
  for (uint8_t& byte : key) byte = static_cast<uint8_t>(generator.Next() & 0xFFu);
  return key;
}

bool LeanCipher::Encrypt(std::string_view text, std::string& out) {
  const size_t pad = 16 - text.size() % 16;
  const size_t size = text.size() + pad;
  bytes.resize(size);
  std::memcpy(bytes.data(), text.data(), text.size());
  std::memset(bytes.data() + text.size(), static_cast<int>(pad), pad);
  if (!aes.Encrypt(MessageKey(), bytes.data(), size, bytes.data())) return false;
  out.resize(2 * size);
  HexEncode(bytes.data(), size, out.data());
  return true;
}

bool LeanCipher::Decrypt(std::string_view hex, std::string& out) {
  out.clear();
  const size_t size = hex.size() / 2;
  if (size == 0 || size % 16 != 0) return false;
  bytes.resize(size);
  HexDecode(hex.data(), size, bytes.data());
  if (!aes.Decrypt(MessageKey(), bytes.data(), size, bytes.data())) return false;
  const uint8_t pad = bytes[size - 1];
  bool padded = pad >= 1 && pad <= 16;
  for (size_t i = size - (padded ? pad : 0); padded && i < size; ++i) padded = bytes[i] == pad;
  const size_t length = size - (padded ? pad : 16);
  const void* nul = std::memchr(bytes.data(), 0, length);
  const size_t end = nul != nullptr ? static_cast<const uint8_t*>(nul) - bytes.data() : length;
  out.assign(reinterpret_cast<const char*>(bytes.data()), end);
  return true;
}

bool LeanCipher::EncryptInto(const uint8_t* plain, size_t blocks, char* hex) {
  bytes.resize(16 * blocks);
  if (!aes.Encrypt(MessageKey(), plain, bytes.size(), bytes.data())) return false;
  HexEncode(bytes.data(), bytes.size(), hex);
  return true;
}

void PrintSetPresence(std::string& out, const char* recipient, uint64_t id, uint64_t userId,
                      const char* presence, const char* richPresence, const char* gamePresence,
                      const char* sessionId) {
  static constexpr char kFormat[] =
      "<LSX><Request recipient=\"%s\" id=\"%llu\"><SetPresence UserId=\"%llu\" Presence=\"%s\" "
      "RichPresence=\"%s\" GamePresence=\"%s\" SessionId=\"%s\" version=\"3\"/></Request></LSX>";
  if (out.size() < 512) out.resize(512);
  for (;;) {
    const int length = std::snprintf(
        out.data(), out.size(), kFormat, recipient, static_cast<unsigned long long>(id),
        static_cast<unsigned long long>(userId), presence, richPresence, gamePresence, sessionId);
    if (length < 0) {
      out.clear();
      return;
    }
    if (static_cast<size_t>(length) < out.size()) {
      out.resize(static_cast<size_t>(length));
      return;
    }
    out.resize(static_cast<size_t>(length) + 1);
  }
}

LeanReader::LeanReader() : document(std::make_unique<rapidxml::xml_document<char>>()) {}

rapidxml::xml_node<char>* LeanReader::Message(char* text, const char* kind, const char* sender,
                                              const char* element, uint64_t* id) {
  document->clear();
  try {
    document->parse<0>(text);
  } catch (const rapidxml::parse_error&) {
    return nullptr;
  }
  rapidxml::xml_node<char>* root = document->first_node("LSX");
  rapidxml::xml_node<char>* envelope = root != nullptr ? root->first_node(kind) : nullptr;
  if (envelope == nullptr) return nullptr;
  rapidxml::xml_attribute<char>* from = envelope->first_attribute("sender");
  if (from == nullptr || std::strcmp(from->value(), sender) != 0) return nullptr;
  if (id != nullptr) {
    rapidxml::xml_attribute<char>* number = envelope->first_attribute("id");
    *id = number != nullptr ? std::strtoull(number->value(), nullptr, 10) : 0;
  }
  return envelope->first_node(element);
}

bool LeanReader::ReadErrorSuccess(char* text, const char* sender, int32_t& code, uint64_t& id) {
  rapidxml::xml_node<char>* message = Message(text, "Response", sender, "ErrorSuccess", &id);
  if (message == nullptr) return false;
  rapidxml::xml_attribute<char>* value = message->first_attribute("Code");
  if (value == nullptr) return false;
  code = static_cast<int32_t>(std::strtol(value->value(), nullptr, 10));
  return true;
}

bool LeanReader::ReadIgoEvent(char* text, const char* sender, uint32_t& state) {
  rapidxml::xml_node<char>* message = Message(text, "Event", sender, "IGOEvent", nullptr);
  if (message == nullptr) return false;
  rapidxml::xml_attribute<char>* value = message->first_attribute("State");
  if (value == nullptr) return false;
  if (std::strcmp(value->value(), "UP") == 0) {
    state = 1;
  } else if (std::strcmp(value->value(), "DOWN") == 0) {
    state = 0;
  } else {
    return false;
  }
  return true;
}

}  // namespace Velmar::Bench
