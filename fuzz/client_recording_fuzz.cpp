// The substitute client's reader of recordings, and the replay built from what it reads: any
// text is either refused with a message that names its line, or read into lines that write
// back and read again to the same lines, every byte of every document kept. A replay of the
// lines answers each recorded request element in turn and gives its events, and adjusting a
// scenario to it takes only facilities that exist.
//
// Input: the text of a recording file (JSON lines).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ClientRecording.h"
#include "ClientReplay.h"
#include "ClientScenario.h"

namespace {

using namespace Velmar::Client;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto lines = ParseRecording(text, "fuzz.jsonl", &error);
  if (!lines) {
    Check(error.rfind("fuzz.jsonl: line ", 0) == 0, "a refusal names the file and the line");
    return 0;
  }
  std::string written;
  for (const RecordingLine& line : *lines) written += RecordingLineText(line) + "\n";
  const auto again = ParseRecording(written, "again.jsonl", &error);
  Check(again.has_value(), "what was read writes back readable");
  Check(again->size() == lines->size(), "every line reads back");
  for (std::size_t i = 0; i < lines->size(); ++i) {
    const RecordingLine& a = (*lines)[i];
    const RecordingLine& b = (*again)[i];
    Check(a.session == b.session && a.offsetMs == b.offsetMs && a.direction == b.direction,
          "a line's session, offset and direction read back");
    Check(a.xml == b.xml, "a document reads back byte for byte");
  }

  const auto replay = Replay::FromRecording(*lines, "fuzz.jsonl", &error);
  if (!replay) {
    Check(lines->empty(), "only an empty recording makes no replay");
    return 0;
  }
  Scenario scenario = DefaultScenario();
  replay->AdjustScenario(scenario);
  for (uint32_t live = 1; live <= 2; ++live) {
    for (const char* element : {"GetProfile", "GetConfig", "GetSettings", "QueryAchievements"}) {
      for (int i = 0; i < 3; ++i) {
        const auto answer = replay->NextAnswer(live, element);
        if (!answer) break;
        Check(!answer->reply || !answer->reply->element.empty(),
              "a replayed answer has a message element");
      }
    }
    for (const ReplayEvent& event : replay->Events(live))
      Check(!event.xml.empty(), "events hold text");
  }
  return 0;
}
