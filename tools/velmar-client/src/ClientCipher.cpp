/*
 * Fills the cipher settings from the SDK's default key and the build's generator seed, and
 * forwards key parsing and seed derivation to the SDK.
 */
#include "ClientCipher.h"

#include "VelmarBuildSettings.h"

namespace Velmar::Client {

CipherSettings BuildCipherSettings() {
  CipherSettings settings;
  settings.defaultKey = LSXCipher::DefaultKey();
  settings.generatorSeed = VELMAR_LSX_GENERATOR_SEED;
  return settings;
}

std::optional<CipherKey> ParseKeyHex(std::string_view hex) { return LSXCipher::ParseKey(hex); }

uint32_t MessageSeedFromResponse(std::string_view response) { return MessageSeed(response); }

}  // namespace Velmar::Client
