#pragma once

// The lean codec: what one LSX message costs when done with the least work the protocol
// allows. Texts are printed into reused buffers, the message key is derived per message (the
// protocol's rule) but the cipher context is kept, hexadecimal goes through tables, and answers
// are read by parsing in place and looking at the few attributes that matter. It is the anchor
// of the library's own codec (lsx::BuildRequestXml, LSXCipher, LSXDocument, lsx::ReadMessage),
// and the lean peer's cipher.

#include <cstdint>
#include <memory>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "LeanAes.h"

namespace Velmar::Bench {

// Lower-case hexadecimal of size bytes into out (2 * size characters).
void HexEncode(const uint8_t* in, size_t size, char* out);
// size bytes from 2 * size hexadecimal characters (either case; other characters read as 0).
void HexDecode(const char* in, size_t size, uint8_t* out);

// The message cipher of one connection's seed, as LSXCipher computes it: PKCS#7 padding,
// AES-128-ECB, lower-case hexadecimal; the key derived anew for every message.
class LeanCipher {
 public:
  explicit LeanCipher(uint32_t seed);

  // out becomes the hexadecimal ciphertext of text. False when the library failed.
  bool Encrypt(std::string_view text, std::string& out);
  // out becomes the plaintext of hex up to its first NUL; a bad padding drops the last block.
  // False when hex is no whole number of blocks or the library failed.
  bool Decrypt(std::string_view hex, std::string& out);
  // Enciphers blocks whole blocks of plain and writes their hexadecimal over the first
  // 32 * blocks characters of hex.
  bool EncryptInto(const uint8_t* plain, size_t blocks, char* hex);

  uint32_t Seed() const { return seed; }

 private:
  LeanAes::Key MessageKey() const;

  uint32_t seed;               // the connection's message seed
  LeanAes::Key defaultKey;     // the build's default key, the key of seed 0
  LeanAes aes;                 // the kept cipher contexts
  std::vector<uint8_t> bytes;  // reused block buffer
};

// The SetPresence request as the SDK prints it, written with one formatted print into out.
void PrintSetPresence(std::string& out, const char* recipient, uint64_t id, uint64_t userId,
                      const char* presence, const char* richPresence, const char* gamePresence,
                      const char* sessionId);

// Reads answers and events by parsing a text in place (the text is cut up by the parse).
class LeanReader {
 public:
  LeanReader();
  // The Code of an ErrorSuccess response from sender, and the response's id. False when the
  // text is not such a response.
  bool ReadErrorSuccess(char* text, const char* sender, int32_t& code, uint64_t& id);
  // The State of an IGOEvent from sender: 1 for "UP", 0 for "DOWN". False when the text is not
  // such an event.
  bool ReadIgoEvent(char* text, const char* sender, uint32_t& state);

 private:
  // The message element of an envelope of kind from sender, or null.
  rapidxml::xml_node<char>* Message(char* text, const char* kind, const char* sender,
                                    const char* element, uint64_t* id);

  std::unique_ptr<rapidxml::xml_document<char>> document;  // reused tree and pool
};

}  // namespace Velmar::Bench
