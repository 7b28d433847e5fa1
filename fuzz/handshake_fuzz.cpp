// The handshake's readings of what the client sends: the version of its Challenge, packed for
// the version check, and the message seed and nonce of its ChallengeAccepted, from which every
// later key is derived.
//
// Properties checked besides the sanitizers':
//   - a version of four decimal numbers packs as ((a * 16 + b) * 256 + c) * 4096 + d modulo
//     2^32;
//   - a response of hexadecimal digits gives the seed c0 * 256 + c1 of its first two characters;
//   - the key derived from any seed is the same every time and takes any text there and back.
//
// Input: documents separated by NUL bytes. Each is read as a Challenge from "KZLS" and as a
// ChallengeAccepted from "KZLS"; its text is also taken as a version and as a response as is.
// Run: build/fuzz/bin/handshake_fuzz -dict=build/fuzz/fuzz/lsx.dict CORPUS_DIR SEED_DIRS...

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzConventions.h"
#include "impl/VelmarClientVersion.h"
#include "lsx/LSXRecords.h"
#include "transport/LSXCipher.h"

namespace {

using namespace Velmar;

using Velmar::Fuzz::Check;

// The four numbers of "a,b,c,d" when the text is exactly that, each of one to four digits.
bool FourNumbers(const std::string& text, uint32_t (&numbers)[4]) {
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != ',') return false;
      ++at;
    }
    std::size_t digits = 0;
    numbers[i] = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 5) {
      numbers[i] = numbers[i] * 10 + static_cast<uint32_t>(text[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || digits > 4) return false;
  }
  return at == text.size();
}

void CheckVersion(const std::string& version) {
  const uint32_t packed = PackVersion(version);
  uint32_t n[4];
  if (!FourNumbers(version, n)) return;
  const uint32_t expected = ((n[0] * 16u + n[1]) * 256u + n[2]) * 4096u + n[3];
  Check(packed == expected, "four numbers pack as the formula says");
}

bool IsHex(std::string_view text) {
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

void CheckResponse(const std::string& response) {
  const uint32_t seed = MessageSeed(response);
  if (response.size() >= 2 && IsHex(response)) {
    Check(seed == static_cast<uint32_t>(response[0]) * 256u + static_cast<uint32_t>(response[1]),
          "the seed of a hexadecimal response is c0 * 256 + c1");
  }
  // Start-up compares the deciphered response with its nonce and then keys the connection with
  // the seed; both keys must work on whatever text they get.
  const std::string nonce = LSXCipher(0).Decrypt(response);
  const LSXCipher cipher(seed);
  Check(cipher.GetKey() == LSXCipher(seed).GetKey(), "a seed always derives the same key");
  Check(cipher.Decrypt(cipher.Encrypt(nonce)) == nonce, "the message key deciphers its text");
  Check(cipher.Decrypt(cipher.Encrypt(response)) == response.substr(0, response.find('\0')),
        "the message key deciphers the response");
}

void CheckDocument(const std::string& text) {
  CheckVersion(text);
  CheckResponse(text);
  Velmar::LSXDocument document;
  if (!document.Parse(text.c_str())) return;
  auto challenge = lsx::EventEnvelope<lsx::ChallengeT>(Fuzz::kChallengeService);
  document.MoveToRoot();
  if (lsx::ReadMessage(document, challenge)) CheckVersion(challenge.record.version);
  auto accepted = lsx::ResponseEnvelope<lsx::ChallengeAcceptedT>(Fuzz::kChallengeService);
  document.MoveToRoot();
  if (lsx::ReadMessage(document, accepted)) CheckResponse(accepted.record.response);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start < input.size();) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    if (end > start) CheckDocument(std::string(input.substr(start, end - start)));
    start = end + 1;
  }
  return 0;
}
