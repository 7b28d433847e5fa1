#pragma once

// Reproducible chaos: the fault kinds of fault rules applied at random to a fraction of the
// requests, each drawn from the seed, the session's number and the request's number in the
// session alone, so that the same seed with the same game traffic applies the same faults
// however the threads run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ClientFaults.h"

namespace Velmar::Client {

struct ChaosSettings {
  uint64_t seed = 0;
  double rate = 0.1;  // the fraction of requests that get a fault, from 0 to 1
};

// Reads "SEED" or "SEED:RATE" (a whole number of at most 64 bits; a rate from 0 to 1). Nothing,
// with the reason in error, for anything else.
std::optional<ChaosSettings> ParseChaos(std::string_view text, std::string* error);

class Chaos {
 public:
  explicit Chaos(ChaosSettings chosen) : settings(chosen) {}

  const ChaosSettings& Settings() const { return settings; }

  // The fault for request number (from 1, the handshake not counted) of a session, or nothing
  // for a request left alone. One of: a delay, no answer, an error answer, the answer split in
  // pieces, merged with the next documents, preceded by a noise frame, or the connection closed.
  std::optional<FaultRule> Draw(uint32_t session, uint64_t number) const;

  // The log line of a fault drawn: "chaos (seed S): session N, request K <ELEMENT>: FAULT".
  std::string LogLine(uint32_t session, uint64_t number, std::string_view element,
                      const FaultRule& rule) const;

 private:
  const ChaosSettings settings;
};

}  // namespace Velmar::Client
