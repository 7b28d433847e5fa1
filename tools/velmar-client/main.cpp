// velmar-client: the substitute desktop client as a program. It listens on 127.0.0.1, prints
// "listening on 127.0.0.1:PORT" as its first line, and serves SDK connections from a scenario
// until it is interrupted (or, when the scenario says so, once enough sessions have ended).

#include <CLI/CLI.hpp>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <limits>
#include <string>

#include "ClientFiles.h"
#include "ClientRecording.h"
#include "ClientReplay.h"
#include "ClientScenario.h"
#include "ClientStandardStreams.h"
#include "DesktopClient.h"
#include "platform/Sleep.h"
#include "transport/LSXCipher.h"
#include "velmar/VelmarVersion.h"
#if VELMAR_CLIENT_CONSOLE
#include "ClientConsole.h"
#endif

namespace {

// Exit statuses: each kind of failure has its own, so that a script can tell them apart.
constexpr int kExitNormal = 0;           // interrupted, done as the scenario says, or --help
constexpr int kExitCannotStart = 1;      // the listener or its thread could not be set up
constexpr int kExitScenarioRefused = 2;  // the scenario or a recording is refused
constexpr int kExitPortInUse = 3;        // another program holds the port
constexpr int kExitUsage = 64;           // the command line is wrong

constexpr char kExitStatusHelp[] =
    "Exit status:\n"
    "  0   normal end: interrupted, or as many sessions ended as the scenario's "
    "exitAfterSessions says\n"
    "  1   the listener could not be set up for another reason than a port in use, or the "
    "console could not\n"
    "  2   the scenario is refused: the file cannot be read, is no regular file, is too long, "
    "or is broken; or the recording to replay or to write is refused\n"
    "  3   the port is in use by another program\n"
    "  64  the command line is wrong (an unknown option, a bad or missing value)";

// A validator for a whole number from 0 to max in decimal digits, whose message says what was
// expected and what was found.
template <typename T>
CLI::Validator WholeNumber(const char* what, T max) {
  return CLI::Validator(
      [what, max](std::string& text) {
        T number = 0;
        const char* const last = text.data() + text.size();
        const auto [end, problem] = std::from_chars(text.data(), last, number);
        if (!text.empty() && problem == std::errc() && end == last && number <= max)
          return std::string();
        return "expected " + std::string(what) + " from 0 to " + std::to_string(max) +
               ", found \"" + text + "\"";
      },
      "");
}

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
  app.footer(kExitStatusHelp);
  app.get_formatter()->column_width(26);

  unsigned port = 3216;
  std::string scenarioPath;
  std::string keyHex;
  uint32_t seed = 0;
  bool trace = false;
  app.add_option("--port", port,
                 "TCP port on 127.0.0.1 to listen on; 0 lets the system choose a free one, "
                 "which the first line tells. Default 3216, the SDK's default port.")
      ->check(WholeNumber("a port number", 65535u))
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
                return Velmar::LSXCipher::ParseKey(text)
                           ? std::string()
                           : "expected 32 hexadecimal digits, got \"" + text + "\"";
              },
              ""));
  CLI::Option* seedOption =
      app.add_option("--seed", seed,
                     "First seed of the key generator that derives every message key. Default: "
                     "the seed of this build.")
          ->check(WholeNumber("a whole number", std::numeric_limits<uint32_t>::max()))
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
    // --help is the one "error" that ends well; it prints to standard output.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    PrintError(std::string(error.what()) + " (see --help)");
    return kExitUsage;
  }

  Velmar::Client::Scenario scenario = Velmar::Client::DefaultScenario();
  if (!scenarioPath.empty()) {
    std::string error;
    std::optional<Velmar::Client::Scenario> loaded =
        Velmar::Client::LoadScenarioFile(scenarioPath, &error);
    if (!loaded) {
      PrintError("the scenario is refused: " + error);
      return kExitScenarioRefused;
    }
    scenario = std::move(*loaded);
  }

#if !VELMAR_CLIENT_CONSOLE
  if (consolePort >= 0) {
    PrintError(
        "--console is not available in this build: the console needs an HTTP library "
        "that is not built for Windows");
    return kExitCannotStart;
  }
#endif
  std::shared_ptr<Velmar::Client::Replay> replay;
  if (!replayPath.empty()) {
    std::string error;
    replay = Velmar::Client::Replay::Load(replayPath, &error);
    if (!replay) {
      PrintError("the recording is refused: " + error);
      return kExitScenarioRefused;
    }
    replay->AdjustScenario(scenario);
  }
  std::shared_ptr<Velmar::Client::RecordingFile> recording;
  if (!recordPath.empty()) {
    // Creating the recording would empty the file before a single line of it was replayed.
    if (replay && Velmar::Client::SameExistingFile(recordPath, replayPath)) {
      PrintError("the recording cannot be written: " + recordPath +
                 ": is the recording --replay reads (" + replayPath +
                 "); record into another file");
      return kExitScenarioRefused;
    }
    std::string error;
    recording = Velmar::Client::RecordingFile::Create(recordPath, &error);
    if (!recording) {
      PrintError("the recording cannot be written: " + error);
      return kExitScenarioRefused;
    }
  }

  Velmar::Client::ClientOptions options;
  options.port = static_cast<uint16_t>(port);
  if (*keyOption) options.cipher.defaultKey = *Velmar::LSXCipher::ParseKey(keyHex);
  if (*seedOption) options.cipher.generatorSeed = seed;
  options.trace = trace;
  // A long-running program keeps no record of the traffic; --trace shows it instead.
  options.record = false;
  const uint32_t exitAfter = scenario.exitAfterSessions;

  options.replay = replay;
  options.announce = true;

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
      return kExitCannotStart;
    }
  }
#endif
  Velmar::Client::StartFailure failure = Velmar::Client::StartFailure::kNone;
  if (!client.Start(&error, &failure)) {
    PrintError(error);
    return failure == Velmar::Client::StartFailure::kPortInUse ? kExitPortInUse : kExitCannotStart;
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
  return kExitNormal;
}
