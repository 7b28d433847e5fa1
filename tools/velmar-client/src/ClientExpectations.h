#pragma once

// Expectations: what the game must do during a run, stated in a JSON file (--expect), checked
// against every document the game sends and every answer the client gives, and reported at the
// end with the documents that decided each one. A studio's build fails when one does not hold.
//
//   {"expectations": [{"name": "presence set", "element": "SetPresence",
//                      "attributes": {"RichPresence": "Level 1"}, "min": 1, "max": 5,
//                      "within_ms": 10000, "answered": "success"}],
//    "clean_close": true}

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ClientRecording.h"
#include "ClientTypes.h"
#include "ClientWatcher.h"

namespace Velmar {
class LSXDocument;
}

namespace Velmar::Client {

// Which answers count for an expectation that names one.
enum class Answered {
  kSuccess,  // an answer other than an ErrorSuccess with a non-zero Code
  kError,    // an ErrorSuccess with a non-zero Code
  kAny,      // any answer
};

struct Expectation {
  std::string name;                               // how the report names it
  std::string element;                            // a request element the game sends
  std::map<std::string, std::string> attributes;  // each must be on the element, exactly so
  uint32_t min = 1;                               // at least this many matching documents
  std::optional<uint32_t> max;                    // at most this many; 0: never
  std::optional<uint32_t> withinMs;  // only documents sent this soon after the connection
  std::optional<Answered> answered;  // only requests whose answer reached the game so
};

struct ExpectationSet {
  std::vector<Expectation> expectations;
  bool cleanClose = false;  // every session must be closed by the game itself
};

// Reads the JSON form above; keys not listed there are refused. Throws ScenarioError.
ExpectationSet ParseExpectations(std::string_view text);

// Reads an expectation file with the checks of a scenario file (LoadScenarioFile). Nothing,
// with "FILE: PROBLEM" in error, when it is refused.
std::optional<ExpectationSet> LoadExpectationFile(const std::string& path, std::string* error);

// A document that decided an expectation.
struct DecidingDocument {
  uint32_t session = 0;
  uint64_t offsetMs = 0;  // since the session's connection
  std::string xml;        // the request as the game sent it
  std::string answer;     // "success", "error" or "none": how it was answered
};

struct ExpectationOutcome {
  std::string name;
  bool met = false;
  uint64_t count = 0;     // the matching documents
  std::string condition;  // what was asked, in words ("from 1 to 5 <SetPresence>")
  std::string verdict;    // why it holds or not, in words
  std::vector<DecidingDocument> deciding;
};

struct ExpectationReport {
  std::vector<ExpectationOutcome> outcomes;  // clean_close, when asked, comes last

  bool AllMet() const;
  // One line per expectation, its deciding documents below it.
  std::string Text() const;
  nlohmann::ordered_json Json() const;
};

// Follows a client and keeps what the expectations need: the requests they name, with their
// times and answers. Thread-safe.
class ExpectationWatch : public ClientWatcher {
 public:
  explicit ExpectationWatch(ExpectationSet expectations);
  ~ExpectationWatch() override;

  void OnDocument(uint32_t session, Direction direction, const std::string& text) override;
  void OnSessionChanged(uint32_t session) override;

  // The outcome as things stand, with the sessions as the client tells them (for clean_close).
  ExpectationReport Evaluate(const std::vector<SessionInfo>& sessions) const;

  // The most deciding documents the report lists per expectation.
  static constexpr std::size_t kDecidingShown = 5;

 private:
  struct Seen;  // a request the expectations name

  const ExpectationSet set;
  SessionClock clock;  // offsets from each session's connection

  mutable std::mutex lock;                                          // guards every field below
  std::vector<Seen> seen;                                           // in order of arrival; guarded
  std::map<std::pair<uint32_t, std::string>, std::size_t> waiting;  // (session, id) -> seen;
                                                                    // guarded
  std::unique_ptr<LSXDocument> reader;                              // guarded
};

}  // namespace Velmar::Client
