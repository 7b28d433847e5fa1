// velmar-client: the substitute desktop client as a program. It listens on 127.0.0.1, prints
// "listening on 127.0.0.1:PORT" as its first line, and serves SDK connections from a scenario
// until it is interrupted (or, when the scenario says so, once enough sessions have ended).

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "ClientCipher.h"
#include "ClientRecording.h"
#include "ClientReplay.h"
#include "ClientScenario.h"
#include "ClientStandardStreams.h"
#include "DesktopClient.h"
#include "platform/Sleep.h"
#include "velmar/VelmarVersion.h"
#if VELMAR_CLIENT_CONSOLE
#include "ClientConsole.h"
#endif

namespace {

std::atomic<bool> interrupted{false};

extern "C" void OnSignal(int) { interrupted = true; }

// Writes a line to standard output at once. fwrite on the binary-mode stream leaves "\n" alone.
void PrintLine(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void PrintError(const std::string& message) {
  std::fprintf(stderr, "velmar-client: %s\n", message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Velmar::Client::PrepareStandardStreams();

  CLI::App app{
      "velmar-client: a substitute for the Velmar desktop client. It listens on 127.0.0.1 and "
      "serves the SDK's LSX connections (handshake, encrypted answers, events) from a "
      "scenario, so that a game runs without the real client. Its first line on standard "
      "output is \"listening on 127.0.0.1:PORT\"."};
  app.set_help_flag("-h,--help", "Print this help and exit.");
  app.set_version_flag("--version", std::string("velmar-client ") + VELMAR_BRIDGE_VERSION_STRING,
                       "Print the version and exit.");
  app.get_formatter()->column_width(26);

  unsigned port = 3216;
  std::string scenarioPath;
  std::string keyHex;
  uint32_t seed = 0;
  bool trace = false;
  app.add_option("--port", port,
                 "TCP port on 127.0.0.1 to listen on; 0 lets the system choose a free one, "
                 "which the first line tells. Default 3216, the SDK's default port.")
      ->check(CLI::Range(0u, 65535u).description(""))
      ->type_name("N");
  app.add_option("--scenario", scenarioPath,
                 "Scenario file (JSON): what the client answers, its events and its "
                 "misbehaviour. Default: the file named by the environment variable "
                 "VELMAR_CLIENT_SCENARIO when set (so a client started by the SDK can be given "
                 "one), else the built-in scenario of the Skyloop demo.")
      ->envname("VELMAR_CLIENT_SCENARIO")
      ->type_name("FILE");
  CLI::Option* keyOption =
      app.add_option("--key", keyHex,
                     "The LSX default key as 32 hexadecimal digits. Default: the key of this "
                     "build, the one the SDK of the same build uses.")
          ->type_name("HEX32")
          ->check(CLI::Validator(
              [](std::string& text) {
                return Velmar::Client::ParseKeyHex(text)
                           ? std::string()
                           : "expected 32 hexadecimal digits, got \"" + text + "\"";
              },
              ""));
  CLI::Option* seedOption =
      app.add_option("--seed", seed,
                     "First seed of the key generator that derives every message key. Default: "
                     "the seed of this build.")
          ->type_name("N");
  app.add_flag("--trace", trace,
               "Print every document to standard error, deciphered, one a line: \"session N "
               "<- ...\" for what the SDK sent, \"session N -> ...\" for what the client sent.");

  int consolePort = -1;
  std::string recordPath;
  std::string replayPath;
#if VELMAR_CLIENT_CONSOLE
  app.add_option("--console", consolePort,
                 "Serve the live console (a web page and a JSON API) on 127.0.0.1 at this port; "
                 "0 lets the system choose. The second line on standard output is then "
                 "\"console at http://127.0.0.1:PORT/?token=TOKEN\".")
      ->check(CLI::Range(0, 65535).description(""))
      ->type_name("PORT");
#else
  app.add_option("--console", consolePort,
                 "Not available in this build: the console needs an HTTP library that is not "
                 "built for Windows. The Windows client runs without it.")
      ->type_name("PORT");
#endif
  app.add_option("--record", recordPath,
                 "Write every document of every session, both directions, deciphered, to FILE "
                 "as JSON lines (session, time offset, direction, XML).")
      ->type_name("FILE");
  app.add_option("--replay", replayPath,
                 "Answer the SDK from a recording made with --record (or downloaded from the "
                 "console): each request gets the recorded answer to the same request, in "
                 "order, and the recorded events are sent again.")
      ->type_name("FILE");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }

  Velmar::Client::Scenario scenario = Velmar::Client::DefaultScenario();
  if (!scenarioPath.empty()) {
    std::string error;
    std::optional<Velmar::Client::Scenario> loaded =
        Velmar::Client::LoadScenarioFile(scenarioPath, &error);
    if (!loaded) {
      PrintError("the scenario is refused: " + error);
      return 2;
    }
    scenario = std::move(*loaded);
  }

#if !VELMAR_CLIENT_CONSOLE
  if (consolePort >= 0) {
    PrintError(
        "--console is not available in this build: the console needs an HTTP library "
        "that is not built for Windows");
    return 1;
  }
#endif
  std::shared_ptr<Velmar::Client::Replay> replay;
  if (!replayPath.empty()) {
    std::string error;
    replay = Velmar::Client::Replay::Load(replayPath, &error);
    if (!replay) {
      PrintError("the recording is refused: " + error);
      return 2;
    }
    replay->AdjustScenario(scenario);
  }
  std::shared_ptr<Velmar::Client::RecordingFile> recording;
  if (!recordPath.empty()) {
    std::string error;
    recording = Velmar::Client::RecordingFile::Create(recordPath, &error);
    if (!recording) {
      PrintError("the recording cannot be written: " + error);
      return 2;
    }
  }

  Velmar::Client::ClientOptions options;
  options.port = static_cast<uint16_t>(port);
  if (*keyOption) options.cipher.defaultKey = *Velmar::Client::ParseKeyHex(keyHex);
  if (*seedOption) options.cipher.generatorSeed = seed;
  options.trace = trace;
  // A long-running program keeps no record of the traffic; --trace shows it instead.
  options.record = false;
  const uint32_t exitAfter = scenario.exitAfterSessions;

  options.replay = replay;

  Velmar::Client::DesktopClient client(std::move(scenario), options);
  if (recording) client.Watch(recording);
  std::string error;
#if VELMAR_CLIENT_CONSOLE
  std::unique_ptr<Velmar::Client::ClientConsole> console;
  if (consolePort >= 0) {
    Velmar::Client::ConsoleOptions consoleOptions;
    consoleOptions.port = static_cast<uint16_t>(consolePort);
    console = std::make_unique<Velmar::Client::ClientConsole>(client, consoleOptions);
    if (!console->Start(&error)) {
      PrintError(error);
      return 1;
    }
  }
#endif
  if (!client.Start(&error)) {
    PrintError(error);
    return 1;
  }
  PrintLine("listening on 127.0.0.1:" + std::to_string(client.Port()));
#if VELMAR_CLIENT_CONSOLE
  if (console) PrintLine("console at " + console->Address());
#endif

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!interrupted.load()) {
    if (exitAfter > 0) {
      if (client.WaitForEndedSessions(exitAfter, 100)) {
        PrintError(std::to_string(exitAfter) + " session(s) ended; exiting as the scenario says");
        break;
      }
    } else {
      Velmar::Platform::SleepMs(100);
    }
  }
#if VELMAR_CLIENT_CONSOLE
  if (console) console->Stop();
#endif
  client.Stop();
  return 0;
}
