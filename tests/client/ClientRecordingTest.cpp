// Recordings and their replay without a connection: the line format and its refusals, every
// byte of a document kept, and how a replay pairs recorded requests with their answers, keeps
// recorded silence, counts events from the handshake and copies answers element for element.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ClientAnswers.h"
#include "ClientRecording.h"
#include "ClientReplay.h"
#include "ClientScenario.h"
#include "ClientTraffic.h"
#include "TemporaryDirectory.h"
#include "lsx/LSXDocument.h"

namespace Velmar::Client::Testing {
namespace {

TEST(ClientRecordingTest, LinesReadBackWithEveryByteOfTheirDocument) {
  struct Case {
    const char* what;
    std::string xml;
    const char* member;  // "xml" or "xmlBytes"
  };
  const Case cases[] = {
      {"plain", "<LSX><Event sender=\"KZLS\"><Challenge key=\"ab\"/></Event></LSX>", "xml"},
      {"UTF-8", "<LSX><P Persona=\"Pil\xc3\xb6t \xe2\x9c\x88\"/></LSX>", "xml"},
      {"control characters", "<LSX>\n\t<A b=\"\r\"/>\x01</LSX>", "xml"},
      {"not UTF-8", "<LSX><P Persona=\"Pil\xf6t\"/>\xff\x80</LSX>", "xmlBytes"},
      {"cut in a character", "<LSX>\xc3", "xmlBytes"},
      {"empty", "", "xml"},
  };
  std::string text;
  uint32_t offset = 0;
  for (const Case& c : cases) {
    const RecordingLine line{2, offset, offset % 2 ? Direction::kSent : Direction::kReceived,
                             c.xml};
    const std::string written = RecordingLineText(line);
    EXPECT_EQ(written.find('\n'), std::string::npos) << c.what;
    EXPECT_NE(written.find(std::string("\"") + c.member + "\":"), std::string::npos)
        << c.what << ": " << written;
    text += written + (offset % 2 ? "\r\n" : "\n\n");  // CRLF and blank lines are read too
    offset += 7;
  }
  std::string error;
  const auto lines = ParseRecording(text, "mixed.jsonl", &error);
  ASSERT_TRUE(lines) << error;
  ASSERT_EQ(lines->size(), std::size(cases));
  for (std::size_t i = 0; i < lines->size(); ++i) {
    EXPECT_EQ((*lines)[i].xml, cases[i].xml) << cases[i].what;
    EXPECT_EQ((*lines)[i].session, 2u);
    EXPECT_EQ((*lines)[i].offsetMs, 7 * i);
    EXPECT_EQ((*lines)[i].direction, i % 2 ? Direction::kSent : Direction::kReceived);
  }
  EXPECT_EQ(RecordingLineText({1, 15, Direction::kSent, "<LSX/>"}),
            R"({"session":1,"offsetMs":15,"direction":"sent","xml":"<LSX/>"})");
}

TEST(ClientRecordingTest, BrokenLinesAreRefusedWithTheirLineAndPlace) {
  const std::string good = R"({"session": 1, "offsetMs": 0, "direction": "sent", "xml": "<LSX/>"})";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {good + "\n{\"session\": 1,", "rec.jsonl: line 2, column 15: not valid JSON: "},
      {R"({"session": 1, "direction": "sent", "xml": ""})",
       "rec.jsonl: line 1: /: the member \"offsetMs\" is missing"},
      {R"({"session": 0, "offsetMs": 0, "direction": "sent", "xml": ""})",
       "rec.jsonl: line 1: /session: expected the session's number, from 1"},
      {R"({"session": 1, "offsetMs": -5, "direction": "sent", "xml": ""})",
       "rec.jsonl: line 1: /offsetMs: expected a whole number from 0 to 4294967295"},
      {"\n\n" + std::string(R"({"session": 1, "offsetMs": 0, "direction": "up", "xml": ""})"),
       "rec.jsonl: line 3: /direction: expected a direction name (received, sent), found the "
       "text \"up\""},
      {R"({"session": 1, "offsetMs": 0, "direction": "sent"})",
       "rec.jsonl: line 1: /: a line holds the document as \"xml\" or as \"xmlBytes\""},
      {R"({"session": 1, "offsetMs": 0, "direction": "sent", "xml": "", "xmlBytes": ""})",
       "rec.jsonl: line 1: /: a line holds the document as \"xml\" or as \"xmlBytes\""},
      {R"({"session": 1, "offsetMs": 0, "direction": "sent", "xmlBytes": "\u0100"})",
       "rec.jsonl: line 1: /xmlBytes: expected one character from U+0000 to U+00FF per byte"},
      {R"({"session": 1, "offsetMs": 0, "direction": "sent", "xml": "", "note": 1})",
       "rec.jsonl: line 1: /note: unknown member \"note\""},
      {"[1]", "rec.jsonl: line 1: /: expected an object, found an array"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseRecording(c.text, "rec.jsonl", &error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\ngave: " << error;
  }
  std::string error;
  EXPECT_FALSE(LoadRecordingFile("recording-missing.jsonl", &error));
  EXPECT_EQ(error.rfind("recording-missing.jsonl: cannot be read (", 0), 0u) << error;
  EXPECT_FALSE(Replay::FromRecording({}, "empty.jsonl", &error));
  EXPECT_EQ(error, "empty.jsonl: the recording holds no document");
}

TEST(ClientRecordingTest, ARecordingFileHoldsEachDocumentAsItTravels) {
  std::string error;
  ASSERT_FALSE(RecordingFile::Create("no-such-folder/x.jsonl", &error));
  EXPECT_EQ(error.rfind("no-such-folder/x.jsonl: cannot be written (", 0), 0u) << error;

  const std::string path = "recording-file-test.jsonl";
  auto file = RecordingFile::Create(path, &error);
  ASSERT_TRUE(file) << error;
  file->OnSessionChanged(1);
  file->OnDocument(1, Direction::kSent, "<LSX><A/></LSX>");
  file->OnSessionChanged(2);
  file->OnDocument(2, Direction::kReceived, "<LSX><B/></LSX>");
  file->OnDocument(1, Direction::kReceived, "<LSX><C/></LSX>");
  // Flushed line by line: readable while the writer still holds the file.
  const auto lines = LoadRecordingFile(path, &error);
  ASSERT_TRUE(lines) << error;
  ASSERT_EQ(lines->size(), 3u);
  EXPECT_EQ((*lines)[0].xml, "<LSX><A/></LSX>");
  EXPECT_EQ((*lines)[1].session, 2u);
  EXPECT_EQ((*lines)[1].direction, Direction::kReceived);
  EXPECT_EQ((*lines)[2].session, 1u);
  EXPECT_LE((*lines)[0].offsetMs, (*lines)[2].offsetMs);
  file.reset();
  std::remove(path.c_str());
}

// A recording stops before the line that would take it past its limit, so that what was
// written can always be read back; the lines before that stay whole.
TEST(ClientRecordingTest, ARecordingEndsBeforeItsLimitWithEveryLineWhole) {
  Velmar::Testing::TemporaryDirectory directory;
  // A file that was there is emptied first.
  const std::string path = directory.Write("capped.jsonl", std::string(4096, '\n') + "left over");
  const std::string document = "<LSX><A/></LSX>";
  const std::size_t line =
      RecordingLineText(RecordingLine{1, 0, Direction::kSent, document}).size() + 1;
  std::string error;
  // Room for two lines and most of a third.
  auto file = RecordingFile::Create(path, &error, 3 * line - 1);
  ASSERT_TRUE(file) << error;
  file->OnSessionChanged(1);
  for (int i = 0; i < 5; ++i) file->OnDocument(1, Direction::kSent, document);
  const auto lines = LoadRecordingFile(path, &error);
  ASSERT_TRUE(lines) << error;
  EXPECT_EQ(lines->size(), 2u);
  EXPECT_LE(std::filesystem::file_size(path), 3 * line - 1);

  // Exactly at the limit the last line fits (unless the clock moved on by ten milliseconds
  // meanwhile, which makes the lines longer).
  const std::string exact = directory.Path("exact.jsonl");
  auto full = RecordingFile::Create(exact, &error, 3 * line);
  ASSERT_TRUE(full) << error;
  full->OnSessionChanged(1);
  for (int i = 0; i < 5; ++i) full->OnDocument(1, Direction::kSent, document);
  const auto fullLines = LoadRecordingFile(exact, &error);
  ASSERT_TRUE(fullLines) << error;
  if (fullLines->back().offsetMs < 10) {
    EXPECT_EQ(fullLines->size(), 3u);
    EXPECT_EQ(std::filesystem::file_size(exact), 3 * line);
  }
}

// The envelope of a recorded document as the traffic log reads it.
TEST(ClientRecordingTest, DocumentHeadersSayKindElementIdAndPeer) {
  struct Case {
    std::string text;
    DocumentHeader header;
  };
  const Case cases[] = {
      {"<LSX><Request recipient=\"UlmarProfile\" id=\"7\"><GetProfile "
       "index=\"0\"/></Request></LSX>",
       {"Request", "GetProfile", "7", true, "UlmarProfile"}},
      {"<LSX><Response sender=\"S\" id=\"\"><ErrorSuccess Code=\"1\"/></Response></LSX>",
       {"Response", "ErrorSuccess", "", true, "S"}},
      {"<LSX>\n <Event sender=\"KZLS\">\n  <Challenge/>\n </Event>\n</LSX>",
       {"Event", "Challenge", "", false, "KZLS"}},
      {"<LSX><Request recipient=\"R\"/></LSX>", {"Request", "", "", false, "R"}},
      {"<Other><Request/></Other>", {}},
      {"<LSX><Request", {}},
      {"", {}},
  };
  auto document = std::make_unique<LSXDocument>();
  for (const Case& c : cases) {
    const DocumentHeader header = ReadDocumentHeader(*document, c.text);
    EXPECT_EQ(header.kind, c.header.kind) << c.text;
    EXPECT_EQ(header.element, c.header.element) << c.text;
    EXPECT_EQ(header.id, c.header.id) << c.text;
    EXPECT_EQ(header.hasId, c.header.hasId) << c.text;
    EXPECT_EQ(header.peer, c.header.peer) << c.text;
  }
}

// A recorded session with answers out of order, a request left unanswered and an event.
std::vector<RecordingLine> RecordedSession() {
  const auto line = [](uint32_t offset, Direction direction, std::string xml) {
    return RecordingLine{1, offset, direction, std::move(xml)};
  };
  const Direction in = Direction::kReceived, out = Direction::kSent;
  return {
      line(0, out,
           "<LSX><Event sender=\"KZLS\"><Challenge key=\"k\" version=\"9,12,0,0\" "
           "build=\"debug\"/></Event></LSX>"),
      line(4, in, "<LSX><Request recipient=\"KZLS\" id=\"1\"><ChallengeResponse/></Request></LSX>"),
      line(10, out,
           "<LSX><Response sender=\"KZLS\" id=\"1\"><ChallengeAccepted response=\"r\"/>"
           "</Response></LSX>"),
      line(20, in, "<LSX><Request recipient=\"P\" id=\"2\"><GetProfile/></Request></LSX>"),
      line(21, in, "<LSX><Request recipient=\"P\" id=\"3\"><GetProfile/></Request></LSX>"),
      line(22, out,
           "<LSX><Response sender=\"P\" id=\"3\"><GetProfileResponse Persona=\"second\"/>"
           "</Response></LSX>"),
      line(23, out,
           "<LSX><Response sender=\"P\" id=\"2\"><GetProfileResponse Persona=\"first\">"
           "<Tag a=\"1\">x &amp; y</Tag><Tag a=\"2\"/></GetProfileResponse></Response></LSX>"),
      line(30, in, "<LSX><Request recipient=\"S\" id=\"4\"><GetSettings/></Request></LSX>"),
      line(510, out, "<LSX><Event sender=\"E\"><IGOEvent State=\"UP\"/></Event></LSX>"),
      line(600, out, "<LSX><Response sender=\"P\" id=\"99\"><Stray/></Response></LSX>"),
  };
}

// The document a reply gives for a request with this id to this recipient.
std::string Printed(const std::optional<ReplayAnswer>& answer, const std::string& recipient,
                    const char* id) {
  if (!answer || !answer->reply) return "<none>";
  return PrintResponse(recipient, id, answer->reply->write);
}

TEST(ClientRecordingTest, AReplayAnswersEachRequestElementInRecordedOrder) {
  std::string error;
  const std::shared_ptr<Replay> replay = Replay::FromRecording(RecordedSession(), "r", &error);
  ASSERT_TRUE(replay) << error;
  EXPECT_EQ(replay->SessionCount(), 1u);

  // Answers go by request element in the order the requests came, whatever order the answers
  // left in, and take the live request's id and recipient; everything inside is copied.
  std::optional<ReplayAnswer> answer = replay->NextAnswer(1, "GetProfile");
  EXPECT_EQ(Printed(answer, "LiveProfile", "40"),
            "<LSX><Response sender=\"LiveProfile\" id=\"40\"><GetProfileResponse Persona=\"first\">"
            "<Tag a=\"1\">x &amp; y</Tag><Tag a=\"2\"/></GetProfileResponse></Response></LSX>");
  EXPECT_EQ(answer->reply->element, "GetProfileResponse");
  EXPECT_EQ(Printed(replay->NextAnswer(1, "GetProfile"), "P", "41"),
            "<LSX><Response sender=\"P\" id=\"41\"><GetProfileResponse Persona=\"second\"/>"
            "</Response></LSX>");
  EXPECT_FALSE(replay->NextAnswer(1, "GetProfile")) << "the recording holds two";
  // Left unanswered in the recording: an answer without a reply.
  answer = replay->NextAnswer(1, "GetSettings");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->reply);
  EXPECT_FALSE(replay->NextAnswer(1, "GetSettings"));
  // The handshake is never replayed, nor what was never asked.
  EXPECT_FALSE(replay->NextAnswer(1, "ChallengeResponse"));
  EXPECT_FALSE(replay->NextAnswer(1, "QueryAchievements"));

  // A second live session replays the (last) recorded session from its start.
  EXPECT_NE(Printed(replay->NextAnswer(2, "GetProfile"), "P", "2").find("Persona=\"first\""),
            std::string::npos);

  // Events count from the recorded handshake's answer (at 10 ms).
  const std::vector<ReplayEvent> events = replay->Events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].afterHandshakeMs, 500u);
  EXPECT_EQ(events[0].xml, "<LSX><Event sender=\"E\"><IGOEvent State=\"UP\"/></Event></LSX>");

  Scenario scenario = DefaultScenario();
  replay->AdjustScenario(scenario);
  EXPECT_EQ(scenario.clientVersion, "9,12,0,0");
  EXPECT_EQ(scenario.clientBuild, "debug");
}

}  // namespace
}  // namespace Velmar::Client::Testing
