#include "ClientSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "ClientAnswers.h"
#include "ClientCore.h"
#include "ClientJson.h"
#include "ClientReplay.h"
#include "ClientText.h"
#include "lsx/LSXDocument.h"
#include "platform/Clock.h"
#include "transport/LSXReceiveBuffer.h"
#include "util/AsciiCase.h"

namespace Velmar::Client {

namespace {

// The part of a printed response that names its message element: "<element" followed by a
// blank, "/" or ">", after the envelope's start tag; and the matching end tag.
std::string RenameMessageElement(const std::string& document, const std::string& from,
                                 const std::string& to) {
  std::string renamed = document;
  const std::size_t envelope = renamed.find("<Response");
  std::size_t start = renamed.find("<" + from, envelope == std::string::npos ? 0 : envelope + 1);
  while (start != std::string::npos) {
    const char next =
        start + 1 + from.size() < renamed.size() ? renamed[start + 1 + from.size()] : 0;
    if (next == ' ' || next == '/' || next == '>') break;
    start = renamed.find("<" + from, start + 1);
  }
  if (start == std::string::npos) return renamed;
  const std::size_t end = renamed.rfind("</" + from + ">");
  if (end != std::string::npos && end > start) renamed.replace(end + 2, from.size(), to);
  renamed.replace(start + 1, from.size(), to);
  return renamed;
}

// How long the reader waits for bytes before it looks whether the session is stopping.
constexpr uint32_t kReadStepMs = 50;

constexpr std::string_view kGarbageAlphabet = "ghijklmnopqrstuvwxyz!$%()*+,-.;=?@[]^_{|}~";

// The reader keeps its text buffers from one request to the next up to this size each; a
// larger one is given back once used, so that one huge document does not stay with the session.
constexpr std::size_t kKeptBufferBytes = 2 * 1024 * 1024;

void GiveBackIfLarge(std::string& buffer) {
  if (buffer.capacity() > kKeptBufferBytes) std::string().swap(buffer);
}

}  // namespace

Session::Session(ClientCore& clientCore, uint32_t sessionId, Platform::Socket connection)
    : core(clientCore),
      id(sessionId),
      socket(std::move(connection)),
      scenario(clientCore.CurrentScenario()),
      queue(*this),
      // The document object holds its first 64 KiB pool block; it lives on the heap.
      parsed(std::make_unique<LSXDocument>()) {
  info.id = id;
  info.connectedAt = std::chrono::system_clock::now();
  info.challengeKey = core.FreshChallengeKey();
  firedTimeline.assign(scenario->timeline.size(), 0);
}

Session::~Session() {
  RequestStop();
  Join();
}

bool Session::Start() {
  Platform::SetNoDelay(socket.Get(), true);
  if (scenario->sendChallenge) {
    const std::string document = PrintEvent(
        scenario->challengeSender,
        ChallengeWriter(info.challengeKey, scenario->clientVersion, scenario->clientBuild));
    const uint32_t due = Platform::TickCount() + scenario->challengeDelayMs;
    const std::string frame = MakeFrame(document);
    if (scenario->challengeCopies > 1) {
      LogLine("sends the Challenge " + std::to_string(scenario->challengeCopies) +
              " times, as the scenario says");
    }
    for (uint32_t copy = 0; copy < scenario->challengeCopies; ++copy) {
      Outgoing item;
      item.due = due;
      item.frame = frame;
      item.document = document;
      // One Challenge due now leaves from here, before the threads start (which takes longer
      // than the write), as the writer would have sent it; others wait for the writer.
      if (scenario->challengeCopies == 1) {
        queue.Deliver(item);
      } else {
        queue.Queue(std::move(item));
      }
    }
  } else {
    LogLine("sends no Challenge, as the scenario says");
  }
  const std::string prefix = "session " + std::to_string(id);
  if (!writer.Start(prefix + " write", [this] { WriteLoop(); })) return false;
  if (!reader.Start(prefix + " read", [this] { ReadLoop(); })) {
    RequestStop();
    return false;
  }
  return true;
}

void Session::RequestStop() {
  queue.Close();
  changed.notify_all();
  if (socket.IsValid()) Platform::ShutdownSocket(socket.Get());
}

void Session::Join() {
  reader.Join();
  writer.Join();
}

bool Session::IsFinished() const {
  std::lock_guard<std::mutex> guard(lock);
  return (readerDone || !reader.IsStarted()) && (writerDone || !writer.IsStarted());
}

SessionInfo Session::Info() const {
  std::lock_guard<std::mutex> guard(lock);
  return info;
}

bool Session::WaitForState(SessionState state, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    switch (state) {
      case SessionState::kHandshaking:
        return true;
      case SessionState::kEstablished:
        return info.authenticated;
      case SessionState::kRefused:
        return !info.refusal.empty();
      case SessionState::kEnded:
        return info.state == SessionState::kEnded;
    }
    return false;
  });
}

bool Session::QueueEvent(const EventPlan& event, std::string* error) {
  const std::string sender =
      event.sender ? *event.sender
                   : core.CurrentScenario()->services[static_cast<std::size_t>(event.facility)];
  const std::string document = PrintEvent(sender, event.write);
  std::lock_guard<std::mutex> framed(framing);
  Outgoing item;
  item.due = Platform::TickCount();
  item.frame = MakeFrame(document);
  item.document = document;
  if (!queue.Queue(std::move(item))) {
    if (error) *error = "session " + std::to_string(id) + " is closed";
    return false;
  }
  return true;
}

bool Session::QueueDocument(const std::string& text) {
  std::lock_guard<std::mutex> framed(framing);
  Outgoing item;
  item.due = Platform::TickCount();
  item.frame = MakeFrame(text);
  item.document = text;
  return queue.Queue(std::move(item));
}

bool Session::QueueBytes(const std::string& bytes) {
  Outgoing item;
  item.due = Platform::TickCount();
  item.frame = bytes;
  // Built by appending to a fresh text: GCC 12 warns (-Wrestrict, wrongly) when a literal is
  // assigned or concatenated here.
  std::string note(1, '(');
  note.append(std::to_string(bytes.size())).append(" bytes as given: ").append(Excerpt(bytes));
  note.push_back(')');
  item.note = std::move(note);
  return queue.Queue(std::move(item));
}

bool Session::QueueClose() {
  Outgoing item;
  item.due = Platform::TickCount();
  item.close = true;
  return queue.Queue(std::move(item));
}

void Session::LogLine(const std::string& text) {
  core.Log("session " + std::to_string(id) + ": " + text);
}

std::string Session::MakeFrame(const std::string& text, Crypto::Aes128Ecb* context) const {
  std::string frame;
  MakeFrame(text, context, frame);
  return frame;
}

void Session::MakeFrame(const std::string& text, Crypto::Aes128Ecb* context,
                        std::string& frame) const {
  bool encrypted = false;
  uint32_t seed = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    encrypted = info.encrypted;
    seed = info.messageSeed;
  }
  if (encrypted) {
    // Room for the hexadecimal of the padded text and the NUL, so that the frame is written
    // once and never moved.
    frame.reserve(2 * (text.size() / 16 + 1) * 16 + 1);
    const LSXCipher cipher(seed, core.Options().cipher);
    if (context != nullptr) {
      cipher.Encrypt(text, *context, frame);
    } else {
      Crypto::Aes128Ecb fresh;
      cipher.Encrypt(text, fresh, frame);
    }
  } else {
    frame.reserve(text.size() + 1);
    frame.assign(text);
  }
  frame.push_back('\0');
}

Outgoing Session::NoiseItem(Noise noise, const std::string& document, uint32_t due) {
  Outgoing item;
  item.due = due;
  switch (noise) {
    case Noise::kUnreadable:
      // The first half of the answer: the root element is never closed, so no parser takes it.
      // It is a document, cut short, and recorded as one.
      item.document = document.substr(0, std::max<std::size_t>(1, document.size() / 2));
      item.frame = MakeFrame(item.document, &readerEncipher);
      return item;
    case Noise::kGarbage:
      item.frame = core.RandomText(40, kGarbageAlphabet) + '\0';
      break;
    case Noise::kEmptyFrame:
      item.frame = std::string(1, '\0');
      break;
  }
  item.note = std::string("(a frame: ") + NoiseName(noise) + ")";
  return item;
}

bool Session::Send(const char* data, std::size_t size, bool counted) {
  // Noted before the write, so that whoever sees the bytes arrive finds the write noted.
  if (counted && core.Options().record) {
    std::lock_guard<std::mutex> guard(lock);
    info.writeSizes.push_back(size);
  }
  if (!Platform::SendAll(socket.Get(), data, size)) {
    if (!queue.IsClosed()) LogLine("a write failed; the connection is gone");
    return false;
  }
  return true;
}

void Session::DocumentSent(const std::string& document) {
  core.Note(id, Direction::kSent, document);
}

void Session::FrameSent(const std::string& note) { core.TraceNote(id, Direction::kSent, note); }

void Session::Log(const std::string& line) { LogLine(line); }

std::optional<std::string> Session::BeginFlood(const FloodPlan& plan) {
  std::string document;
  try {
    const EventPlan event = PrepareEvent(plan.event, plan.fields, "flood");
    const std::string sender =
        event.sender ? *event.sender
                     : core.CurrentScenario()->services[static_cast<std::size_t>(event.facility)];
    document = PrintEvent(sender, event.write);
  } catch (const ScenarioError& problem) {
    LogLine(std::string("cannot flood: ") + problem.what());
    return std::nullopt;
  }
  std::string frame = MakeFrame(document);
  // One document of the flood is recorded and traced; the others are the same bytes.
  core.Note(id, Direction::kSent, document);
  LogLine("floods the connection with <" + plan.event + ">");
  {
    std::lock_guard<std::mutex> guard(lock);
    info.flooding = true;
  }
  return frame;
}

void Session::FloodWritten(uint64_t count) {
  {
    std::lock_guard<std::mutex> guard(lock);
    info.floodEvents += count;
  }
  changed.notify_all();
}

void Session::FloodEnded(const std::string& event, uint64_t sent, uint32_t elapsedMs) {
  {
    std::lock_guard<std::mutex> guard(lock);
    info.flooding = false;
  }
  changed.notify_all();
  core.TraceNote(id, Direction::kSent,
                 "(a flood of <" + event + ">: " + std::to_string(sent) + " events in " +
                     std::to_string(elapsedMs) + " ms)");
  LogLine("sent " + std::to_string(sent) + " <" + event + "> events in " +
          std::to_string(elapsedMs) + " ms");
}

void Session::WriteLoop() {
  queue.Run();
  {
    std::lock_guard<std::mutex> guard(lock);
    writerDone = true;
  }
  changed.notify_all();
  // Wakes the reader when the writer ended the session (a close, or a write that failed).
  Platform::ShutdownSocket(socket.Get());
}

void Session::ReadLoop() {
  LogLine("connected");
  LSXReceiveBuffer buffer;
  while (true) {
    char* position = buffer.WritePosition();
    if (position == nullptr) {
      LogLine("the peer sent " + std::to_string(buffer.Pending()) +
              " bytes without a NUL; the client takes no more and closes the connection");
      break;
    }
    // A receive blocked in another thread does not return on every platform when the socket is
    // shut down (it stays blocked under Wine), so the reader waits in short steps and looks at
    // the stop flag between them.
    const Platform::WaitResult ready =
        Platform::WaitReadable(socket.Get(), Platform::DeadlineAfter(kReadStepMs));
    if (ready == Platform::WaitResult::kTimedOut) {
      if (queue.IsClosed()) break;
      continue;
    }
    const int32_t count = ready == Platform::WaitResult::kReady
                              ? Platform::ReceiveSome(socket.Get(), position, buffer.FreeSpace())
                              : -1;
    if (count <= 0) {
      const bool expected = queue.IsClosed();
      if (count == 0 && !expected) {
        std::lock_guard<std::mutex> guard(lock);
        info.closedByPeer = true;
      }
      if (buffer.Pending() > 0) {
        LogLine("the connection closed in the middle of a document (" +
                std::to_string(buffer.Pending()) + " bytes without their NUL)");
      } else if (!expected) {
        LogLine(count == 0 ? "the peer closed the connection"
                           : "a receive failed (socket error " +
                                 std::to_string(Platform::LastSocketError()) + ")");
      }
      break;
    }
    buffer.Commit(static_cast<uint32_t>(count));
    while (const char* front = buffer.Front()) {
      const uint32_t length = buffer.FrontLength();
      // Handled where it lies; only this thread touches the buffer.
      HandleFrame(std::string_view(front, length - 1));
      buffer.Consume(length);
    }
  }
  queue.Close();
  {
    std::lock_guard<std::mutex> guard(lock);
    readerDone = true;
    info.state = SessionState::kEnded;
  }
  changed.notify_all();
  core.SessionChanged(id);
  Platform::ShutdownSocket(socket.Get());
  LogLine("ended");
  core.SessionEnded();
}

void Session::HandleFrame(std::string_view frame) {
  bool encrypted = false;
  uint32_t seed = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    encrypted = info.encrypted;
    seed = info.messageSeed;
  }
  if (frame.empty()) {
    LogLine("received an empty frame; nothing to answer");
    core.TraceNote(id, Direction::kReceived, "(an empty frame)");
    return;
  }
  if (encrypted) {
    LSXCipher(seed, core.Options().cipher).Decrypt(frame, readerDecipher, received);
    if (received.empty()) {
      LogLine("received a frame of " + std::to_string(frame.size()) +
              " bytes that does not decipher under the session's key: " + Excerpt(frame));
      core.TraceNote(id, Direction::kReceived,
                     "(a frame that does not decipher: " + Excerpt(frame) + ")");
      GiveBackIfLarge(received);
      return;
    }
  } else {
    received.assign(frame);
  }
  core.Note(id, Direction::kReceived, received);
  HandleDocument(received);
  GiveBackIfLarge(received);
}

void Session::HandleDocument(const std::string& text) {
  LSXDocument* const doc = parsed.get();
  if (!doc->Parse(text.c_str())) {
    LogLine("received a document that is not well-formed XML, left unanswered: " + Excerpt(text));
    return;
  }
  const char* rootName = doc->GetName();
  if (rootName == nullptr || std::strcmp(rootName, "LSX") != 0) {
    LogLine("received a document whose root is <" + std::string(rootName ? rootName : "") +
            ">, not <LSX>; left unanswered");
    return;
  }
  if (!doc->MoveToChild(lsx::kRequestKind)) {
    LogLine("received a document that holds no <Request>; left unanswered: " + Excerpt(text));
    return;
  }
  const char* idText = doc->FindAttributeValue("id");
  const std::string requestId = idText ? idText : "";
  const char* recipientText = doc->FindAttributeValue("recipient");
  const std::string recipient = recipientText ? recipientText : "";
  if (idText == nullptr) LogLine("received a request without an id; its answer carries none");

  bool found = doc->MoveToFirstChild();
  while (found && (doc->GetName() == nullptr || *doc->GetName() == '\0')) found = doc->MoveToNext();
  const std::string element = found ? doc->GetName() : "";
  std::optional<FaultRule> rule = core.faults.Take(element.empty() ? "*" : element);
  // Chaos leaves the handshake alone, so that every session gets going, and yields to a rule.
  if (core.Chaos() && element != "ChallengeResponse") {
    const uint64_t number = ++requestsHandled;
    if (!rule) {
      rule = core.Chaos()->Draw(id, number);
      if (rule) LogLine(core.Chaos()->LogLine(id, number, element, *rule));
    }
  } else if (rule) {
    LogLine("a fault rule changes the answer to <" + element + "> (id " + requestId +
            "): " + DescribeFaultRule(*rule));
  }

  SessionInfo state;
  {
    std::lock_guard<std::mutex> guard(lock);
    state = info;
  }
  if (!state.refusal.empty()) {
    LogLine("ignores <" + element + ">: the session was refused");
    return;
  }
  if (element.empty()) {
    SendReply(ErrorReply(VELMAR_ERROR_LSX_INVALID_REQUEST, "The Request holds no message element."),
              idText ? requestId : std::string(), recipient, rule);
    return;
  }
  if (!state.authenticated) {
    if (element == "ChallengeResponse") {
      HandleChallengeResponse(*doc, idText ? requestId : std::string(), recipient, rule);
    } else {
      LogLine("refuses <" + element + "> before the handshake");
      SendReply(ErrorReply(VELMAR_ERROR_CORE_AUTHENTICATION_FAILED,
                           "Answer the Challenge with a ChallengeResponse first."),
                requestId, recipient, rule);
    }
    return;
  }

  if (core.Options().replay && element != "ChallengeResponse") {
    if (const std::optional<ReplayAnswer> recorded =
            core.Options().replay->NextAnswer(this->id, element)) {
      if (recorded->reply) {
        SendReply(*recorded->reply, requestId, recipient, rule);
      } else {
        LogLine("leaves <" + element + "> unanswered, as the recording did");
      }
      return;
    }
    LogLine("the recording holds no further answer to <" + element + ">; the scenario answers");
  }

  Reply reply;
  const std::shared_ptr<const Scenario> current = core.CurrentScenario();
  const std::optional<std::string> service = ServiceOfRequest(*current, element);
  if (element == "ChallengeResponse") {
    reply = ErrorReply(VELMAR_ERROR_LSX_INVALID_REQUEST,
                       "This session has passed the handshake already.");
  } else if (!service) {
    LogLine("does not serve <" + element + ">");
    reply = ErrorReply(VELMAR_ERROR_LSX_INVALID_REQUEST,
                       "No service of this client answers " + element + ".");
  } else if (*service != recipient) {
    LogLine("<" + element + "> was sent to \"" + recipient + "\" instead of \"" + *service + "\"");
    reply = ErrorReply(VELMAR_ERROR_LSX_INVALID_REQUEST,
                       element + " goes to the service " + *service + ", not " + recipient + ".");
  } else {
    reply = AnswerRequest(core, state, element, *doc);
  }
  SendReply(reply, requestId, recipient, rule);
  ScheduleTimeline(element, Platform::TickCount() + (rule ? rule->delayMs : 0));
}

void Session::HandleChallengeResponse(LSXDocument& doc, const std::string& requestId,
                                      const std::string& recipient,
                                      const std::optional<FaultRule>& rule) {
  const lsx::ChallengeResponseT request = ReadChallengeResponse(doc);
  std::string challengeKey;
  {
    std::lock_guard<std::mutex> guard(lock);
    info.contentId = request.ContentId;
    info.title = request.Title;
    info.multiplayerId = request.MultiplayerId;
    info.language = request.Language;
    info.sdkVersion = request.Version;
    challengeKey = info.challengeKey;
  }
  const LSXCipher defaultCipher(0, core.Options().cipher);
  std::string refusal;
  if (recipient != "KZLS") {
    refusal = "the ChallengeResponse went to \"" + recipient + "\", not \"KZLS\"";
  } else if (!EqualsIgnoringCase(request.response, defaultCipher.Encrypt(challengeKey))) {
    refusal =
        "the ChallengeResponse does not carry the challenge key enciphered under the "
        "default key";
  } else if (request.key.empty()) {
    refusal = "the ChallengeResponse carries no nonce";
  }
  if (!refusal.empty()) {
    {
      std::lock_guard<std::mutex> guard(lock);
      info.refusal = refusal;
      info.state = SessionState::kRefused;
    }
    changed.notify_all();
    core.SessionChanged(this->id);
    LogLine("refuses the session: " + refusal);
    SendReply(ErrorReply(VELMAR_ERROR_CORE_AUTHENTICATION_FAILED,
                         "The handshake failed: " + refusal + "."),
              requestId, recipient, std::nullopt);
    QueueClose();
    return;
  }

  std::string answered = request.key;
  if (scenario->acceptance == Acceptance::kWrongNonce) {
    answered.back() = answered.back() == '0' ? '1' : '0';
    LogLine("answers with a wrong nonce, as the scenario says");
  }
  const std::string response = defaultCipher.Encrypt(answered);
  const bool accepted =
      !(rule && (rule->silent || rule->errorCode || rule->replace || rule->close));
  std::unique_lock<std::mutex> framed(framing);
  SendReply(ChallengeAcceptedReply(response), requestId, recipient, rule);
  if (!accepted) return;
  const uint32_t seed = MessageSeed(response);
  {
    std::lock_guard<std::mutex> guard(lock);
    info.encrypted = true;
    info.messageSeed = seed;
    info.authenticated = true;
    info.state = SessionState::kEstablished;
  }
  framed.unlock();
  changed.notify_all();
  core.SessionChanged(this->id);
  LogLine("passed the handshake with " + request.ContentId + " (" + request.Title +
          "); message seed " + std::to_string(seed));
  ScheduleTimeline("handshake", Platform::TickCount() + (rule ? rule->delayMs : 0));
}

void Session::SendReply(const Reply& reply, const std::string& requestId, const std::string& sender,
                        const std::optional<FaultRule>& rule) {
  // The reply itself unless the rule answers with an error instead.
  std::optional<Reply> error;
  if (rule && rule->errorCode) error = ErrorReply(*rule->errorCode, rule->errorDescription);
  const Reply& actual = error ? *error : reply;
  const std::string& senderName = rule && rule->sender ? *rule->sender : sender;
  const char* const idText = requestId.empty() ? nullptr : requestId.c_str();
  const uint32_t due = Platform::TickCount() + (rule ? rule->delayMs : 0);
  if (!rule) {
    // The common path: the answer leaves from the reader when nothing else is waiting to go,
    // printed and enciphered into the buffers of the one before it.
    PrintResponse(senderName, idText, actual.write, answer.document);
    MakeFrame(answer.document, &readerEncipher, answer.frame);
    answer.due = due;
    queue.Deliver(answer);
    GiveBackIfLarge(answer.document);
    GiveBackIfLarge(answer.frame);
    return;
  }

  std::string document = PrintResponse(senderName, idText, actual.write);
  if (rule->element) document = RenameMessageElement(document, actual.element, *rule->element);

  if (rule->close) {
    Outgoing item;
    item.due = due;
    item.close = true;
    item.frame = MakeFrame(document, &readerEncipher);
    item.closeAfterBytes = rule->closeAfterBytes;
    queue.Queue(std::move(item));
    return;
  }
  for (const Noise noise : rule->precede) queue.Queue(NoiseItem(noise, document, due));
  if (rule->silent) {
    QueueFlood(rule, due);
    return;
  }
  if (rule->replace) {
    queue.Queue(NoiseItem(*rule->replace, document, due));
    QueueFlood(rule, due);
    return;
  }
  Outgoing item;
  item.due = due;
  item.frame = MakeFrame(document, &readerEncipher);
  item.document = std::move(document);
  item.splitBytes = rule->splitBytes;
  item.splitPauseMs = rule->splitPauseMs;
  item.merge = rule->merge;
  item.mergeWaitMs = rule->mergeWaitMs;
  queue.Queue(std::move(item));
  QueueFlood(rule, due);
}

void Session::QueueFlood(const std::optional<FaultRule>& rule, uint32_t due) {
  if (!rule || !rule->flood) return;
  Outgoing item;
  item.due = due;
  item.flood = rule->flood;
  queue.Queue(std::move(item));
}

void Session::ScheduleTimeline(const std::string& after, uint32_t base) {
  if (core.Options().replay) {
    // A replay sends the recorded events instead of the scenario's timeline.
    if (after != "handshake") return;
    for (const ReplayEvent& event : core.Options().replay->Events(id)) {
      Outgoing item;
      item.due = base + event.afterHandshakeMs;
      item.document = event.xml;
      item.frame = MakeFrame(event.xml, &readerEncipher);
      queue.Queue(std::move(item));
    }
    return;
  }
  for (std::size_t i = 0; i < scenario->timeline.size(); ++i) {
    const TimelineEntry& entry = scenario->timeline[i];
    if (entry.after != after) continue;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!entry.every && firedTimeline[i] > 0) continue;
      ++firedTimeline[i];
    }
    Outgoing item;
    item.due = base + entry.delayMs;
    if (entry.close) {
      item.close = true;
    } else if (entry.event) {
      const std::string sender =
          entry.event->sender
              ? *entry.event->sender
              : core.CurrentScenario()->services[static_cast<std::size_t>(entry.event->facility)];
      item.document = PrintEvent(sender, entry.event->write);
      item.frame = MakeFrame(item.document, &readerEncipher);
    } else {
      item.document = entry.document;
      item.frame = MakeFrame(entry.document, &readerEncipher);
    }
    queue.Queue(std::move(item));
  }
}

}  // namespace Velmar::Client
