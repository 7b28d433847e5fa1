// Cost of one LSX message: parsing and reading a typical answer, building and printing a typical
// request. Each iteration creates its document the way the SDK does, one per message.

#include <benchmark/benchmark.h>

#include <string>

#include "lsx/LSXRecords.h"

namespace {

// An achievement-set answer of one game with twelve achievements, about 3 KiB.
std::string AchievementSetsAnswer() {
  // The sender "ulmar.achievement" has to stay the same as the one BM_ParseAndReadAchievementSets
  // expects in its envelope, because this text is the answer that benchmark reads.
  std::string text = R"(<LSX><Response sender="ulmar.achievement" id="12"><AchievementSets>)"
                     R"(<AchievementSet Name="Skyloop" GameName="Skyloop">)";
  // Count alternates with i % 2, so achievements 1, 3, 5, 7, 9 and 11 carry Count="1" and the
  // other six carry "0"; both values pass through the reader.
  for (int i = 1; i <= 12; ++i) {
    const std::string n = std::to_string(i);
    text += R"(<Achievement Id=")" + n + R"(" Name="Achievement )" + n +
            R"(" Progress="0" Total="1" Count=")" + std::to_string(i % 2) +
            R"(" Description="Reach checkpoint )" + n +
            R"( without losing a life" HowTo="Fly through every ring" ImageId="img/)" + n +
            R"(.png" GrantDate="2014-05-06T07:08:09Z" Expiration="2099-12-31T23:59:59Z"/>)";
  }
  text += "</AchievementSet></AchievementSets></Response></LSX>";
  return text;
}

// The text is built once before the loop, so the timing covers the document, the envelope, the
// parse and the read, but not the string building.
void BM_ParseAndReadAchievementSets(benchmark::State& state) {
  const std::string text = AchievementSetsAnswer();
  for (auto _ : state) {
    Velmar::LSXDocument document;
    // A fresh envelope per iteration gives the reader an empty record to fill; one kept across
    // iterations would bring its earlier contents and storage along.
    auto expected = lsx::ResponseEnvelope<lsx::AchievementSetsT>("ulmar.achievement");
    const bool read = document.Parse(text.c_str()) && lsx::ReadMessage(document, expected);
    // Without these two sinks the optimizer could drop work whose results nobody uses.
    benchmark::DoNotOptimize(read);
    benchmark::DoNotOptimize(expected.record.AchievementSet.data());
  }
  // Total bytes are iterations times the text length, which lets the library report throughput:
  // 1000 passes over 3000 bytes count as 3,000,000.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndReadAchievementSets);

// With a single attribute to read, the time here is mostly the fixed cost per message, a baseline
// for the achievement-set figure.
void BM_ParseAndReadSettingAnswer(benchmark::State& state) {
  const std::string text =
      R"(<LSX><Response sender="ulmar.sdk" id="3"><GetSettingResponse Setting="true"/></Response></LSX>)";
  for (auto _ : state) {
    Velmar::LSXDocument document;
    auto expected = lsx::ResponseEnvelope<lsx::GetSettingResponseT>("ulmar.sdk");
    const bool read = document.Parse(text.c_str()) && lsx::ReadMessage(document, expected);
    benchmark::DoNotOptimize(read);
    benchmark::DoNotOptimize(expected.record.Setting.data());
  }
}
BENCHMARK(BM_ParseAndReadSettingAnswer);

// The record is filled inside the loop, so assigning its fields counts towards the result along
// with the printing.
void BM_BuildGrantAchievementRequest(benchmark::State& state) {
  for (auto _ : state) {
    lsx::GrantAchievementT grant;
    // Both ids exceed 4,294,967,295, so they need 64-bit fields and print as 13 digits each.
    grant.UserId = 1000000000001ull;
    grant.PersonaId = 2000000000002ull;
    grant.AchievementId = 7;
    grant.Progress = 1;
    grant.AchievementCode = "00000000-1111-2222-3333-444444444444";
    std::string text = lsx::BuildRequestXml(grant, "ulmar.achievement", 42);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_BuildGrantAchievementRequest);

// Seven text fields and no numbers make this the string-heavy counterpart of the grant request.
void BM_BuildChallengeResponseRequest(benchmark::State& state) {
  for (auto _ : state) {
    lsx::ChallengeResponseT answer;
    answer.response = "8f14e45fceea167a5a36dedd4bea2543";
    answer.key = "c9f0f895fb98ab9159f51fd0297e236d";
    answer.ContentId = "71234";
    answer.Title = "Skyloop";
    answer.MultiplayerId = "skyloop-mp";
    answer.Language = "en_US";
    answer.Version = "9.12.1.2";
    std::string text = lsx::BuildRequestXml(answer, "KZLS", 1);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_BuildChallengeResponseRequest);

}  // namespace
