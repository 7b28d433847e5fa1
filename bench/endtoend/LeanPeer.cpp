#include "LeanPeer.h"

#include <charconv>
#include <chrono>
#include <cstring>

#include "BenchSystem.h"
#include "LeanCodec.h"
#include "codes/VelmarErrors.h"
#include "lsx/LSXDocument.h"
#include "platform/Clock.h"
#include "transport/LSXCipher.h"

namespace Velmar::Bench {
namespace {

constexpr const char* kHandshakeSender = "KZLS";
constexpr const char* kChallengeKey = "5f4dcc3b5aa765d61d8327deb882cf99";
constexpr int32_t kFacilitySdk = 0;
[[maybe_unused]] constexpr int32_t kFacilityProfile = 1;
constexpr int32_t kFacilityPresence = 2;
// An id of a length no real one reaches soon, to cut a printed answer around its id.
constexpr uint64_t kMarkerId = 9876543210123ull;

// An answer printed once, cut where the request's id goes, and its frames enciphered once
// per length of the id.
struct AnswerTemplate {
  std::string prefix;  // the text up to and including id="
  std::string suffix;  // the text from the closing quote of the id on
  struct Frame {
    std::string bytes;      // hexadecimal ciphertext and its NUL
    size_t length = 0;      // plaintext length
    size_t headBlocks = 0;  // blocks that hold the id or anything before it
  };
  std::map<size_t, Frame> frames;  // by the number of digits of the id
};

template <typename R>
AnswerTemplate MakeTemplate(R record, const std::string& sender) {
  const std::string text = lsx::BuildResponseXml(record, sender, kMarkerId);
  const std::string marker = "id=\"" + std::to_string(kMarkerId) + "\"";
  const size_t at = text.find(marker);
  AnswerTemplate answer;
  answer.prefix = text.substr(0, at + 4);
  answer.suffix = text.substr(at + marker.size() - 1);
  return answer;
}

// The text of attribute name in text (the first occurrence), or empty.
std::string_view AttributeText(std::string_view text, std::string_view name) {
  std::string pattern(name);
  pattern += "=\"";
  const size_t at = text.find(pattern);
  if (at == std::string_view::npos) return {};
  const size_t begin = at + pattern.size();
  const size_t end = text.find('"', begin);
  return end == std::string_view::npos ? std::string_view() : text.substr(begin, end - begin);
}

}  // namespace

struct LeanPeer::Session {
  explicit Session(Platform::Socket connection) : socket(std::move(connection)) {}
  Platform::Socket socket;        // the connection
  std::thread thread;             // runs Serve
  std::mutex writeLock;           // held while a frame is written
  std::atomic<uint32_t> seed{0};  // the message seed once the handshake passed
  std::atomic<double> cpu{0};     // the thread's CPU seconds after its last answer (accounting)
  std::atomic<bool> done{false};  // set when Serve returns
};

LeanPeer::LeanPeer(PeerScript peerScript) : script(std::move(peerScript)) {}

LeanPeer::~LeanPeer() { Stop(); }

bool LeanPeer::Start() {
  listener = Platform::ListenLoopback(0);
  if (!listener.IsValid()) return false;
  port = Platform::LocalPort(listener.Get());
  stopping = false;
  acceptor = std::thread([this] { AcceptLoop(); });
  return port != 0;
}

void LeanPeer::Stop() {
  stopping = true;
  if (acceptor.joinable()) acceptor.join();
  listener.Close();
  std::vector<std::unique_ptr<Session>> ended;
  {
    std::lock_guard<std::mutex> guard(sessionsLock);
    ended.swap(sessions);
  }
  for (auto& session : ended) {
    // A receive that was just being entered may miss a shutdown, so it is repeated until the
    // thread has left.
    while (!session->done.load()) {
      Platform::ShutdownSocket(session->socket.Get());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    session->thread.join();
  }
}

size_t LeanPeer::SessionCount() const {
  std::lock_guard<std::mutex> guard(sessionsLock);
  return sessions.size();
}

uint32_t LeanPeer::Seed(size_t index) const {
  std::lock_guard<std::mutex> guard(sessionsLock);
  return index < sessions.size() ? sessions[index]->seed.load() : 0;
}

bool LeanPeer::Write(size_t index, const char* data, size_t size) {
  Session* session = nullptr;
  {
    std::lock_guard<std::mutex> guard(sessionsLock);
    if (index >= sessions.size()) return false;
    session = sessions[index].get();
  }
  std::lock_guard<std::mutex> guard(session->writeLock);
  return Platform::SendAll(session->socket.Get(), data, size);
}

double LeanPeer::CpuSeconds() const {
  std::lock_guard<std::mutex> guard(sessionsLock);
  double sum = 0;
  for (const auto& session : sessions) sum += session->cpu.load();
  return sum;
}

void LeanPeer::AcceptLoop() {
  while (!stopping.load()) {
    Platform::Socket accepted;
    if (Platform::AcceptUntil(listener.Get(), Platform::DeadlineAfter(50), &accepted) !=
        Platform::WaitResult::kReady) {
      continue;
    }
    Platform::SetNoDelay(accepted.Get(), true);
    std::lock_guard<std::mutex> guard(sessionsLock);
    sessions.push_back(std::make_unique<Session>(std::move(accepted)));
    Session& session = *sessions.back();
    session.thread = std::thread([this, &session] {
      Serve(session);
      session.done = true;
    });
  }
}

void LeanPeer::Serve(Session& session) {
  const Platform::SocketHandle socket = session.socket.Get();
  const auto send = [&session, socket](const std::string& frame) {
    std::lock_guard<std::mutex> guard(session.writeLock);
    return Platform::SendAll(socket, frame.data(), frame.size());
  };
  const auto sendText = [&send](std::string text) {
    text.push_back('\0');
    return send(text);
  };

  lsx::ChallengeT challenge;
  challenge.key = kChallengeKey;
  challenge.version = script.clientVersion;
  challenge.build = "release";
  if (!sendText(lsx::BuildEventXml(challenge, kHandshakeSender))) return;

  auto document = std::make_unique<LSXDocument>();
  std::unique_ptr<LeanCipher> cipher;
  uint32_t seed = 0;
  std::map<std::string, AnswerTemplate> templates;
  std::string plain, head, digits(24, '\0');

  // Answers a request whose id and template are known: the prepared frame, its leading blocks
  // enciphered again for this id.
  const auto answerFrom = [&](AnswerTemplate& answer, uint64_t id) {
    const char* last = std::to_chars(digits.data(), digits.data() + digits.size(), id).ptr;
    const size_t length = static_cast<size_t>(last - digits.data());
    AnswerTemplate::Frame& frame = answer.frames[length];
    if (frame.bytes.empty()) {
      plain = answer.prefix;
      plain.append(digits.data(), length);
      plain += answer.suffix;
      if (!cipher->Encrypt(plain, frame.bytes)) return false;
      frame.bytes.push_back('\0');
      frame.length = plain.size();
      frame.headBlocks = (answer.prefix.size() + length + 15) / 16;
    } else {
      const size_t size = 16 * frame.headBlocks;
      const uint8_t pad = static_cast<uint8_t>(16 - frame.length % 16);
      head.resize(size);
      for (size_t i = 0; i < size; ++i) {
        const size_t inSuffix = i - answer.prefix.size() - length;
        head[i] = i < answer.prefix.size()            ? answer.prefix[i]
                  : i < answer.prefix.size() + length ? digits[i - answer.prefix.size()]
                  : i < frame.length                  ? answer.suffix[inSuffix]
                                                      : static_cast<char>(pad);
      }
      if (!cipher->EncryptInto(reinterpret_cast<const uint8_t*>(head.data()), frame.headBlocks,
                               frame.bytes.data())) {
        return false;
      }
    }
    return send(frame.bytes);
  };

  // Answers anything else through the lsx records, as start-up needs it.
  const auto answerSlowly = [&](const std::string& text) {
    if (!document->Parse(text.c_str())) return true;
    lsx::RequestHeaderT header;
    if (!lsx::ReadRequestHeader(*document, header)) return true;
    std::string answer;
    if (header.message == "GetConfig") {
      lsx::GetConfigResponseT config;
      for (size_t facility = 0; facility < script.services.size(); ++facility) {
        if (script.services[facility].empty()) continue;
        config.Service.push_back(
            lsx::ServiceT{script.services[facility], static_cast<int32_t>(facility)});
      }
      answer = lsx::BuildResponseXml(config, header.recipient, header.id);
    } else if (header.message == "GetProfile") {
      lsx::GetProfileResponseT profile = script.profile;
      answer = lsx::BuildResponseXml(profile, header.recipient, header.id);
    } else if (header.message == "GetSetting") {
      lsx::GetSettingT request;
      lsx::Read(*document, request);
      lsx::GetSettingResponseT setting;
      setting.Setting = request.SettingId == 0   ? "en-US"
                        : request.SettingId == 1 ? "production"
                                                 : "false";
      answer = lsx::BuildResponseXml(setting, header.recipient, header.id);
    } else {
      lsx::ErrorSuccessT refusal;
      refusal.Code = VELMAR_ERROR_LSX_INVALID_REQUEST;
      refusal.Description = "The lean peer does not serve " + header.message + ".";
      answer = lsx::BuildResponseXml(refusal, header.recipient, header.id);
    }
    return sendText(LSXCipher(seed).Encrypt(answer));
  };

  const auto handle = [&](std::string_view frame) {
    if (!cipher) {
      // The handshake, in plain text.
      if (!document->Parse(std::string(frame).c_str())) return true;
      lsx::RequestHeaderT header;
      if (!lsx::ReadRequestHeader(*document, header) || header.message != "ChallengeResponse") {
        return true;
      }
      lsx::ChallengeResponseT response;
      lsx::Read(*document, response);
      lsx::ChallengeAcceptedT accepted;
      accepted.response = LSXCipher(0).Encrypt(response.key);
      if (!sendText(lsx::BuildResponseXml(accepted, kHandshakeSender, header.id))) return false;
      seed = MessageSeed(accepted.response);
      cipher = std::make_unique<LeanCipher>(seed);
      session.seed = seed;
      return true;
    }
    if (!cipher->Decrypt(frame, plain)) return true;
    const std::string_view text(plain);
    uint64_t id = 0;
    const std::string_view idText = AttributeText(text, "id");
    std::from_chars(idText.data(), idText.data() + idText.size(), id);
    const size_t open = text.find('<', text.find('>', text.find("<Request")) + 1);
    const size_t nameEnd = text.find_first_of(" />", open);
    const std::string_view element =
        open == std::string_view::npos || nameEnd == std::string_view::npos
            ? std::string_view()
            : text.substr(open + 1, nameEnd - open - 1);
    if (element == "SetPresence" && id != 0) {
      auto found = templates.find("SetPresence");
      if (found == templates.end()) {
        found = templates
                    .emplace("SetPresence",
                             MakeTemplate(lsx::ErrorSuccessT{}, script.services[kFacilityPresence]))
                    .first;
      }
      return answerFrom(found->second, id);
    }
    if (element == "GetGameInfo" && id != 0) {
      const std::string name(AttributeText(text, "GameInfoId"));
      auto found = templates.find(name);
      if (found == templates.end()) {
        int32_t infoId = -1;
        for (size_t i = 0; i < std::size(lsx::kGameInfoIdNames); ++i) {
          if (lsx::kGameInfoIdNames[i] != nullptr && name == lsx::kGameInfoIdNames[i]) {
            infoId = static_cast<int32_t>(i);
          }
        }
        const auto info = script.gameInfo.find(infoId);
        lsx::GetGameInfoResponseT response;
        if (info != script.gameInfo.end()) response.GameInfo = info->second;
        found =
            templates.emplace(name, MakeTemplate(response, script.services[kFacilitySdk])).first;
      }
      return answerFrom(found->second, id);
    }
    return answerSlowly(plain);
  };

  std::vector<char> in(256 * 1024);
  size_t begin = 0, end = 0;
  for (;;) {
    char* nul = static_cast<char*>(std::memchr(in.data() + begin, 0, end - begin));
    if (nul == nullptr) {
      if (begin > 0) {
        std::memmove(in.data(), in.data() + begin, end - begin);
        end -= begin;
        begin = 0;
      }
      if (end == in.size()) in.resize(2 * in.size());
      const int32_t received = Platform::ReceiveSome(socket, in.data() + end, in.size() - end);
      if (received <= 0) return;
      end += static_cast<size_t>(received);
      continue;
    }
    const std::string_view frame(in.data() + begin, static_cast<size_t>(nul - in.data()) - begin);
    begin = static_cast<size_t>(nul - in.data()) + 1;
    if (!frame.empty() && !handle(frame)) return;
    if (accounting.load()) session.cpu = ThreadCpuSeconds();
  }
}

}  // namespace Velmar::Bench
