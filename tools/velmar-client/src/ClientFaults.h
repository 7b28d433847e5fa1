#pragma once

// Misbehaviour on demand: rules that change how the client answers the requests they match.
// A rule names the request element it applies to (or "*" for any request) and how many of the
// matching requests it still applies to; the first rule that matches a request decides, and
// one of its uses is spent.

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "impl/VelmarErrors.h"

namespace Velmar::Client {

// Frames that are not a proper answer.
enum class Noise {
  kUnreadable,  // a document that is not well-formed XML (the answer cut short), enciphered
  kGarbage,     // bytes that are no ciphertext at all (and no XML either)
  kEmptyFrame,  // a lone NUL
};

// Its name in scenarios: "unreadable", "garbage", "empty".
const char* NoiseName(Noise noise);

// A flood: one event sent again and again, as fast as the connection takes it, for a time or a
// number of events (whichever ends first when both are given). Answers due meanwhile still go
// out between the events.
struct FloodPlan {
  std::string event = "IGOEvent";                    // the event element
  nlohmann::json fields = nlohmann::json::object();  // its fields, as in a timeline entry
  uint32_t durationMs = 0;                           // how long it lasts; 0: until count
  uint32_t count = 0;                                // how many events at most; 0: until durationMs
};

struct FaultRule {
  std::string request = "*";  // the request element it applies to, or "*" for every request
  int32_t times = -1;         // how many more matching requests it applies to; -1 for all

  uint32_t delayMs = 0;  // the answer leaves this much later
  bool silent = false;   // no answer at all

  std::optional<VelmarErrorT> errorCode{};  // answer with an ErrorSuccess carrying this code
  std::string errorDescription{};           // its Description; empty: the code's own description

  std::optional<std::string> sender{};   // the answer names this sender instead of the service
  std::optional<std::string> element{};  // the answer's message element is renamed to this

  std::optional<Noise> replace{};  // this frame goes out instead of the answer
  std::vector<Noise> precede{};    // these frames go out, in order, just before the answer

  uint32_t splitBytes = 0;    // the answer's frame is written in pieces of this many bytes
  uint32_t splitPauseMs = 2;  // pause between two pieces

  uint32_t merge = 0;           // the answer and the next merge - 1 documents leave in one write
  uint32_t mergeWaitMs = 1000;  // the merged write leaves at the latest this long after the first

  bool close = false;            // close the connection instead of answering
  uint32_t closeAfterBytes = 0;  // ... after writing this many bytes of the answer's frame

  std::optional<FloodPlan> flood{};  // after the answer, a flood of events
};

// The request elements the client knows: the handshake's ChallengeResponse and every request
// it answers. Fault rules and timeline entries name one of these.
std::span<const char* const> RequestElements();

// Reads the name of a request element, or the one other text allowed at that place ("*" for a
// fault rule, "handshake" for a timeline entry). Throws ScenarioError for anything else.
std::string JsonRequestElement(const nlohmann::json& value, const std::string& place,
                               std::string_view other);

// What a rule does, in words for the log ("delay 200 ms, no answer").
std::string DescribeFaultRule(const FaultRule& rule);

// Reads a rule from its JSON form (see the README). Throws ScenarioError.
FaultRule ParseFaultRule(const nlohmann::json& value, const std::string& place);

// Reads a result code: a number (negative, or the 32-bit pattern), a text of hexadecimal digits
// after "0x", or a code name such as "VELMAR_ERROR_NOT_FOUND". Throws ScenarioError.
VelmarErrorT ParseResultCode(const nlohmann::json& value, const std::string& place);

// The description the result-code table gives the code, or an empty text for unknown codes.
std::string ResultCodeDescription(VelmarErrorT code);
// The name of the code in the result-code table, or its hexadecimal form.
std::string ResultCodeName(VelmarErrorT code);

// A rule in force with the number it was given when it was added.
struct NumberedFaultRule {
  uint64_t number = 0;  // counts from 1 over the life of the client
  FaultRule rule;       // with the uses it has left
};

// The rules in force, shared by every session of a client. Thread-safe.
class FaultBook {
 public:
  // Returns the rule's number.
  uint64_t Add(FaultRule rule);
  void Clear();
  void Replace(std::vector<FaultRule> rules);
  // Takes out the rule with this number; false when none is in force (it may have been spent).
  bool Remove(uint64_t number);
  std::vector<NumberedFaultRule> Rules() const;

  // The first rule for this request element, with one use spent; rules whose uses are spent
  // are dropped. Nothing when no rule matches.
  std::optional<FaultRule> Take(std::string_view element);

  // How many rules are in force.
  std::size_t Count() const;

 private:
  mutable std::mutex lock;        // guards rules, numbers, nextNumber
  std::vector<FaultRule> rules;   // in the order they were added; guarded by lock
  std::vector<uint64_t> numbers;  // the number of each rule, same positions; guarded by lock
  uint64_t nextNumber = 1;        // the number of the next rule added; guarded by lock
};

}  // namespace Velmar::Client
