// The console against connections that misbehave, over plain loopback sockets: bodies past the
// cap in any transfer encoding, bodies sent where no call reads one, requests that trickle in,
// idle connections by the hundred, live streams past their cap, and connections kept alive for
// ever. Through all of them the API keeps answering.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClientConsole.h"
#include "ClientScenario.h"
#include "DesktopClient.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"

namespace Velmar::Client::Testing {
namespace {

constexpr std::size_t kBodyCap = 4096;
// How long an answer may take here; a console that serves nothing in this time is starved.
constexpr uint32_t kAnswerMs = 4000;

// What a raw connection read back: the bytes, and whether the console closed it.
struct Answer {
  std::string text;
  bool closed = false;

  int Status() const {
    if (text.rfind("HTTP/1.1 ", 0) != 0 || text.size() < 12) return 0;
    return std::stoi(text.substr(9, 3));
  }
};

class ConsoleAbuseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Platform::StartupSocketLibrary()); }

  void TearDown() override {
    if (console) console->Stop();
    if (client) client->Stop();
    Platform::CleanupSocketLibrary();
  }

  void Start(ConsoleOptions options = {}) {
    ClientOptions clientOptions;
    clientOptions.log = [](const std::string&) {};
    client = std::make_unique<DesktopClient>(DefaultScenario(), clientOptions);
    options.maxBodyBytes = kBodyCap;
    console = std::make_unique<ClientConsole>(*client, options);
    std::string error;
    ASSERT_TRUE(console->Start(&error)) << error;
    host = "Host: 127.0.0.1:" + std::to_string(console->Port()) + "\r\n";
  }

  Platform::Socket Connect() const { return Platform::ConnectToLoopback(console->Port()); }

  // The header of a request: the request line and Host, the token when asked, and extra.
  std::string Head(const std::string& method, const std::string& path, bool withToken,
                   const std::string& extra = {}) const {
    return method + " " + path + " HTTP/1.1\r\n" + host +
           (withToken ? "Authorization: Bearer " + console->Token() + "\r\n" : "") + extra + "\r\n";
  }

  enum class Until { kClosed, kAnswer };

  // Reads what arrives until the console closes the connection, or one answer has come
  // (kAnswer: with its body when it has a Content-Length, else its header), or the time is up.
  static Answer Read(Platform::SocketHandle socket, uint32_t ms, Until until = Until::kAnswer) {
    Answer answer;
    const uint32_t deadline = Platform::DeadlineAfter(ms);
    char chunk[4096];
    while (Platform::WaitReadable(socket, deadline) == Platform::WaitResult::kReady) {
      const int32_t count = Platform::ReceiveSome(socket, chunk, sizeof chunk);
      if (count <= 0) {
        answer.closed = true;
        break;
      }
      answer.text.append(chunk, static_cast<std::size_t>(count));
      const std::size_t end = answer.text.find("\r\n\r\n");
      if (until == Until::kClosed || end == std::string::npos) continue;
      const std::size_t length = answer.text.find("Content-Length: ");
      if (length == std::string::npos || length > end) break;
      if (answer.text.size() >= end + 4 + std::stoul(answer.text.substr(length + 16))) break;
    }
    return answer;
  }

  // A fresh connection's call of GET /api/sessions: its answer within kAnswerMs.
  Answer ApiCall() const {
    Platform::Socket socket = Connect();
    const std::string request = Head("GET", "/api/sessions", true, "Connection: close\r\n");
    if (!Platform::SendAll(socket.Get(), request.data(), request.size())) return {};
    return Read(socket.Get(), kAnswerMs);
  }

  std::unique_ptr<DesktopClient> client;
  std::unique_ptr<ClientConsole> console;
  std::string host;
};

// A chunked body is counted as it arrives and refused once past the cap, whether the call
// reads a body, or reads none (a page, a GET), or the token is missing: the console answers
// while the sender is still sending and closes the connection, never holding the body.
TEST_F(ConsoleAbuseTest, ChunkedBodiesPastTheCapAreRefusedAsTheyArrive) {
  Start();
  struct Case {
    const char* method;
    const char* path;
    bool withToken;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"POST", "/api/events", true, 413, "larger than the console takes (4096 bytes)"},
      {"PUT", "/api/scenario", true, 413, "larger than the console takes (4096 bytes)"},
      {"POST", "/api/events", false, 401, "the API needs the console's token"},
      {"POST", "/", false, 400, "POST / takes no request body"},
      {"GET", "/api/state", true, 400, "GET /api/state takes no request body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    Platform::Socket socket = Connect();
    const std::string head =
        Head(c.method, c.path, c.withToken,
             "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n");
    ASSERT_TRUE(Platform::SendAll(socket.Get(), head.data(), head.size()));
    // Chunks of 1 KiB, 64 times the cap in all, never the last chunk: a console that reads
    // the whole body waits for more and never answers.
    const std::string chunk = "400\r\n" + std::string(1024, ' ') + "\r\n";
    std::atomic<bool> stop{false};
    std::thread sender([&] {
      for (std::size_t sent = 0; sent < 64 * kBodyCap && !stop; sent += 1024) {
        if (!Platform::SendAll(socket.Get(), chunk.data(), chunk.size())) break;
      }
    });
    const Answer answer = Read(socket.Get(), kAnswerMs, Until::kClosed);
    stop = true;
    Platform::ShutdownSocket(socket.Get());
    sender.join();
    EXPECT_EQ(answer.Status(), c.status) << answer.text;
    EXPECT_NE(answer.text.find(c.message), std::string::npos) << answer.text;
    EXPECT_TRUE(answer.closed) << "the connection stayed open after the refusal";
    // The rest of the body is never read as further requests.
    EXPECT_EQ(answer.text.find("HTTP/1.1", 1), std::string::npos) << answer.text;
  }
  // The console goes on answering.
  EXPECT_EQ(ApiCall().Status(), 200);
}

// A call that reads a body still takes one within the cap, chunked or with a length, and the
// connection serves the next request after it.
TEST_F(ConsoleAbuseTest, BodiesWithinTheCapAreReadInEitherEncoding) {
  Start();
  const std::string json = R"({"path": ""})";
  char size[16];
  std::snprintf(size, sizeof size, "%zx", json.size());
  const std::string chunked = Head("POST", "/api/scenario/load", true,
                                   "Content-Type: application/json\r\n"
                                   "Transfer-Encoding: chunked\r\n") +
                              size + "\r\n" + json + "\r\n0\r\n\r\n";
  const std::string counted =
      Head("POST", "/api/scenario/load", true,
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
               "\r\n") +
      json;
  for (const std::string& request : {chunked, counted}) {
    Platform::Socket socket = Connect();
    ASSERT_TRUE(Platform::SendAll(socket.Get(), request.data(), request.size()));
    const Answer answer = Read(socket.Get(), kAnswerMs);
    // The body was read and judged: its path is empty.
    EXPECT_EQ(answer.Status(), 400) << answer.text;
    EXPECT_NE(answer.text.find("the member \\\"path\\\" is missing"), std::string::npos)
        << answer.text;
    EXPECT_FALSE(answer.closed);
    const std::string next = Head("GET", "/api/sessions", true);
    ASSERT_TRUE(Platform::SendAll(socket.Get(), next.data(), next.size()));
    EXPECT_EQ(Read(socket.Get(), kAnswerMs).Status(), 200);
  }
}

// Requests that trickle in, a byte now and then, on more connections than the console has
// threads: the API still answers, and a request that has not arrived within the request time
// is cut off.
TEST_F(ConsoleAbuseTest, RequestsThatTrickleInDoNotKeepTheApiOut) {
  ConsoleOptions options;
  options.requestTimeoutMs = 60000;  // the trickling requests are cut off only for others
  Start(options);
  std::vector<Platform::Socket> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(Connect());
    const std::string start = "GET /api/sessions HTTP/1.1\r\nX-Slow: ";
    ASSERT_TRUE(Platform::SendAll(slow.back().Get(), start.data(), start.size()));
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (Platform::Socket& socket : slow) Platform::SendAll(socket.Get(), "a", 1);
      Platform::SleepMs(100);
    }
  });
  Platform::SleepMs(1000);  // every thread is reading a trickling request by now
  const Answer answer = ApiCall();
  stop = true;
  trickle.join();
  EXPECT_EQ(answer.Status(), 200) << answer.text;
}

TEST_F(ConsoleAbuseTest, ARequestThatDoesNotArriveInTimeIsCutOff) {
  ConsoleOptions options;
  options.requestTimeoutMs = 300;
  Start(options);
  Platform::Socket socket = Connect();
  const std::string start = "GET /api/sessions HTTP/1.1\r\n";
  ASSERT_TRUE(Platform::SendAll(socket.Get(), start.data(), start.size()));
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop && Platform::SendAll(socket.Get(), "X-Slow: a\r\n", 11)) Platform::SleepMs(50);
  });
  // The library answers a request it could not read in time with 400, then the connection
  // closes.
  const Answer answer = Read(socket.Get(), kAnswerMs, Until::kClosed);
  stop = true;
  Platform::ShutdownSocket(socket.Get());
  trickle.join();
  EXPECT_TRUE(answer.closed) << "still open after " << kAnswerMs << " ms: " << answer.text;
  EXPECT_TRUE(answer.text.empty() || answer.Status() == 400) << answer.text;
}

// Hundreds of connections that never send a byte hold no thread: the API answers at once, and
// the oldest of them are closed once more wait than the console keeps (long before their
// keep-alive time-out could close them).
TEST_F(ConsoleAbuseTest, IdleConnectionsByTheHundredDoNotKeepTheApiOut) {
  ConsoleOptions options;
  options.maxWaitingConnections = 100;
  options.keepAliveSeconds = 60;
  Start(options);
  std::vector<Platform::Socket> idle;
  for (int i = 0; i < 400; ++i) idle.push_back(Connect());
  EXPECT_EQ(ApiCall().Status(), 200);
  // The first ones were closed to make room for the later ones.
  EXPECT_TRUE(Read(idle.front().Get(), kAnswerMs).closed);
}

// Live streams beyond the cap are refused with 503 and a reason; those admitted run, and the
// API answers beside them.
TEST_F(ConsoleAbuseTest, LiveStreamsPastTheCapAreRefusedAndTheApiGoesOn) {
  Start();
  const std::size_t cap = ConsoleOptions{}.maxStreams;
  std::vector<Platform::Socket> streams;
  int admitted = 0;
  int refused = 0;
  for (int i = 0; i < 24; ++i) {
    streams.push_back(Connect());
    const std::string request = Head("GET", "/api/stream", true);
    ASSERT_TRUE(Platform::SendAll(streams.back().Get(), request.data(), request.size()));
    const Answer answer = Read(streams.back().Get(), kAnswerMs);
    if (answer.Status() == 200) {
      ++admitted;
      EXPECT_NE(answer.text.find("text/event-stream"), std::string::npos) << answer.text;
    } else {
      ++refused;
      EXPECT_EQ(answer.Status(), 503) << answer.text;
      EXPECT_NE(answer.text.find("at most " + std::to_string(cap) + " live streams"),
                std::string::npos)
          << answer.text;
    }
  }
  EXPECT_EQ(admitted, static_cast<int>(cap));
  EXPECT_EQ(refused, 24 - static_cast<int>(cap));
  EXPECT_EQ(ApiCall().Status(), 200);
}

// One connection serves a bounded number of requests: sent all at once, 101 requests get 100
// answers, the last saying the connection closes, and then it closes.
TEST_F(ConsoleAbuseTest, AConnectionServesAtMostAHundredRequests) {
  Start();
  Platform::Socket socket = Connect();
  std::string requests;
  for (int i = 0; i < 101; ++i) requests += Head("GET", "/api/sessions", true);
  ASSERT_TRUE(Platform::SendAll(socket.Get(), requests.data(), requests.size()));
  Answer answer;
  const uint32_t deadline = Platform::DeadlineAfter(kAnswerMs * 4);
  while (!answer.closed && !Platform::DeadlinePassed(deadline)) {
    const Answer more = Read(socket.Get(), Platform::RemainingMs(deadline), Until::kClosed);
    answer.text += more.text;
    answer.closed = more.closed;
  }
  ASSERT_TRUE(answer.closed);
  std::size_t answers = 0;
  for (std::size_t at = answer.text.find("HTTP/1.1 200"); at != std::string::npos;
       at = answer.text.find("HTTP/1.1 200", at + 1)) {
    ++answers;
  }
  EXPECT_EQ(answers, 100u);
  EXPECT_EQ(answer.text.find("HTTP/1.1", answer.text.rfind("Connection: close")), std::string::npos)
      << "an answer after the one that said the connection closes";
}

}  // namespace
}  // namespace Velmar::Client::Testing
