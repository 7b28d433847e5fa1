#include "ClientChaos.h"

#include <charconv>
#include <random>
#include <vector>

#include "impl/VelmarErrorTable.h"

namespace Velmar::Client {

namespace {

// The generator's own output only: the standard fixes the numbers std::mt19937_64 gives for a
// seed sequence, while the distributions may differ between libraries.
class Draws {
 public:
  Draws(uint64_t seed, uint32_t session, uint64_t number) {
    std::seed_seq seeds{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), session,
                        static_cast<uint32_t>(number), static_cast<uint32_t>(number >> 32)};
    generator.seed(seeds);
  }
  // From 0 up to but not including 1.
  double Fraction() { return static_cast<double>(generator() >> 11) * 0x1.0p-53; }
  // From 0 up to but not including count.
  uint64_t Below(uint64_t count) { return generator() % count; }

 private:
  std::mt19937_64 generator;
};

// The kinds, each with its weight among the faults drawn: closing the session ends it for good,
// so it comes rarely.
enum class Kind { kDelay, kSilence, kError, kSplit, kMerge, kNoise, kClose };
constexpr struct {
  Kind kind;
  uint64_t weight;
} kKinds[] = {{Kind::kDelay, 30}, {Kind::kSilence, 8}, {Kind::kError, 20}, {Kind::kSplit, 15},
              {Kind::kMerge, 10}, {Kind::kNoise, 15},  {Kind::kClose, 2}};

// The result codes an error answer draws from: every code of the table but success.
const std::vector<VelmarErrorT>& ErrorCodes() {
  static const std::vector<VelmarErrorT> codes = [] {
    std::vector<VelmarErrorT> all;
    for (const ErrorRecord& record : ErrorTable()) {
      if (record.code != VELMAR_SUCCESS) all.push_back(record.code);
    }
    return all;
  }();
  return codes;
}

}  // namespace

std::optional<ChaosSettings> ParseChaos(std::string_view text, std::string* error) {
  const auto refuse = [&](const std::string& problem) -> std::optional<ChaosSettings> {
    if (error) *error = problem;
    return std::nullopt;
  };
  ChaosSettings settings;
  const std::size_t colon = text.find(':');
  const std::string_view seed = text.substr(0, colon);
  const auto [end, problem] =
      std::from_chars(seed.data(), seed.data() + seed.size(), settings.seed);
  if (seed.empty() || problem != std::errc() || end != seed.data() + seed.size()) {
    return refuse("expected SEED or SEED:RATE with a whole number as the seed, found \"" +
                  std::string(text) + "\"");
  }
  if (colon != std::string_view::npos) {
    const std::string rate(text.substr(colon + 1));
    std::size_t used = 0;
    try {
      settings.rate = std::stod(rate, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (rate.empty() || used != rate.size() || !(settings.rate >= 0.0 && settings.rate <= 1.0)) {
      return refuse("expected a rate from 0 to 1 after the seed, found \"" + rate + "\"");
    }
  }
  return settings;
}

std::optional<FaultRule> Chaos::Draw(uint32_t session, uint64_t number) const {
  Draws draws(settings.seed, session, number);
  if (!(draws.Fraction() < settings.rate)) return std::nullopt;
  uint64_t total = 0;
  for (const auto& entry : kKinds) total += entry.weight;
  uint64_t pick = draws.Below(total);
  Kind kind = kKinds[0].kind;
  for (const auto& entry : kKinds) {
    if (pick < entry.weight) {
      kind = entry.kind;
      break;
    }
    pick -= entry.weight;
  }
  FaultRule rule;
  rule.times = 1;
  switch (kind) {
    case Kind::kDelay:
      rule.delayMs = static_cast<uint32_t>(10 + draws.Below(991));  // 10 ms to 1 s
      break;
    case Kind::kSilence:
      rule.silent = true;
      break;
    case Kind::kError:
      rule.errorCode = ErrorCodes()[draws.Below(ErrorCodes().size())];
      break;
    case Kind::kSplit:
      rule.splitBytes = static_cast<uint32_t>(1 + draws.Below(64));
      rule.splitPauseMs = 1;
      break;
    case Kind::kMerge:
      rule.merge = static_cast<uint32_t>(2 + draws.Below(3));
      rule.mergeWaitMs = 200;
      break;
    case Kind::kNoise: {
      static constexpr Noise kNoises[] = {Noise::kUnreadable, Noise::kGarbage, Noise::kEmptyFrame};
      rule.precede.push_back(kNoises[draws.Below(std::size(kNoises))]);
      break;
    }
    case Kind::kClose:
      rule.close = true;
      break;
  }
  return rule;
}

std::string Chaos::LogLine(uint32_t session, uint64_t number, std::string_view element,
                           const FaultRule& rule) const {
  return "chaos (seed " + std::to_string(settings.seed) + "): session " + std::to_string(session) +
         ", request " + std::to_string(number) + " <" + std::string(element) +
         ">: " + DescribeFaultRule(rule);
}

}  // namespace Velmar::Client
