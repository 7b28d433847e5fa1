// velmar-client: the substitute desktop client as a program. It listens on 127.0.0.1, prints
// "listening on 127.0.0.1:PORT" as its first line, and serves SDK connections from a scenario
// until it is interrupted (or, when the scenario says so, once enough sessions have ended).

#include <CLI/CLI.hpp>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "ClientExpectations.h"
#include "ClientFiles.h"
#include "ClientInstallation.h"
#include "ClientRecording.h"
#include "ClientReplay.h"
#include "ClientScenario.h"
#include "ClientStandardStreams.h"
#include "DesktopClient.h"
#include "ProgramConsole.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"
#include "transport/LSXCipher.h"
#include "velmar/VelmarVersion.h"

namespace {

// Exit statuses: each kind of failure has its own, so that a script can tell them apart.
constexpr int kExitNormal = 0;            // interrupted, done as the scenario says, or --help
constexpr int kExitCannotStart = 1;       // the listener or its thread could not be set up
constexpr int kExitScenarioRefused = 2;   // the scenario or a recording is refused
constexpr int kExitPortInUse = 3;         // another program holds the port
constexpr int kExitExpectationUnmet = 4;  // an expectation of --expect does not hold
constexpr int kExitRecordUnchanged = 5;   // --register or --unregister could not change the record
constexpr int kExitUsage = 64;            // the command line is wrong

constexpr char kExitStatusHelp[] =
    "Exit status:\n"
    "  0   normal end: interrupted, or as many sessions ended as the scenario's "
    "exitAfterSessions says\n"
    "  1   the listener could not be set up for another reason than a port in use, or the "
    "console could not\n"
    "  2   the scenario is refused: the file cannot be read, is no regular file, is too long, "
    "or is broken; or the recording to replay or to write, or the expectation file, is "
    "refused; or --check found the file broken\n"
    "  3   the port is in use by another program (the LSX port, or the console's)\n"
    "  4   an expectation of --expect does not hold (the report says which, with the "
    "documents that decided it)\n"
    "  5   --register or --unregister could not change the installation record (on Windows: "
    "without administrator rights)\n"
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

// What the program does instead of serving.
enum class Task {
  kServe,       // listen and serve until the end
  kRegister,    // --register
  kUnregister,  // --unregister
  kWhere,       // --where
  kCheck,       // --check FILE
};

// What the command line asks for.
struct CommandLine {
  Task task = Task::kServe;
  unsigned port = 3216;
  std::string scenarioPath;
  std::string keyHex;  // --key, when given
  bool keyGiven = false;
  uint32_t seed = 0;  // --seed, when given
  bool seedGiven = false;
  bool trace = false;
  int consolePort = -1;  // -1: no console
  std::string recordPath;
  std::string replayPath;
  std::string expectPath;
  uint32_t exitAfterMs = 0;  // 0: no time limit
  std::optional<Velmar::Client::ChaosSettings> chaos;
  std::string checkPath;
};

// What the files named on the command line hold.
struct Loaded {
  Velmar::Client::Scenario scenario = Velmar::Client::DefaultScenario();
  std::shared_ptr<Velmar::Client::Replay> replay;                  // --replay
  std::shared_ptr<Velmar::Client::RecordingFile> recording;        // --record
  std::shared_ptr<Velmar::Client::ExpectationWatch> expectations;  // --expect
};

// Reads the command line into line. Returns the exit status when the program ends here
// (--help, --version, a mistake), nothing when it goes on.
std::optional<int> Parse(int argc, char** argv, CommandLine& line) {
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

  app.add_option("--port", line.port,
                 "TCP port on 127.0.0.1 to listen on; 0 lets the system choose a free one, "
                 "which the first line tells. Default 3216, the SDK's default port.")
      ->check(WholeNumber("a port number", 65535u))
      ->type_name("N");
  app.add_option("--scenario", line.scenarioPath,
                 "Scenario file (JSON): what the client answers, its events and its "
                 "misbehaviour. Default: the file named by the environment variable "
                 "VELMAR_CLIENT_SCENARIO when set (so a client started by the SDK can be given "
                 "one), else the built-in scenario of the Skyloop demo.")
      ->envname("VELMAR_CLIENT_SCENARIO")
      ->type_name("FILE");
  CLI::Option* keyOption =
      app.add_option("--key", line.keyHex,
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
      app.add_option("--seed", line.seed,
                     "First seed of the key generator that derives every message key. Default: "
                     "the seed of this build.")
          ->check(WholeNumber("a whole number", std::numeric_limits<uint32_t>::max()))
          ->type_name("N");
  app.add_flag("--trace", line.trace,
               "Print every document to standard error, deciphered, one a line: \"session N "
               "<- ...\" for what the SDK sent, \"session N -> ...\" for what the client sent.");
  app.add_option("--console", line.consolePort,
                 "Serve the live console (a web page and a JSON API) on 127.0.0.1 at this port; "
                 "0 lets the system choose. The second line on standard output is then "
                 "\"console at http://127.0.0.1:PORT/?token=TOKEN\".")
      ->check(CLI::Range(0, 65535).description(""))
      ->type_name("PORT");
  app.add_option("--record", line.recordPath,
                 "Write every document of every session, both directions, deciphered, to FILE "
                 "as JSON lines (session, time offset, direction, XML).")
      ->type_name("FILE");
  app.add_option("--replay", line.replayPath,
                 "Answer the SDK from a recording made with --record (or downloaded from the "
                 "console): each request gets the recorded answer to the same request, in "
                 "order, and the recorded events are sent again.")
      ->type_name("FILE");

  app.add_option("--expect", line.expectPath,
                 "Expectation file (JSON): what the game must do during the run. At the end (see "
                 "--exit-after, or once the last session closed) the client prints a report and "
                 "exits 0 when every expectation holds, 4 when one does not.")
      ->type_name("FILE");
  app.add_option("--exit-after", line.exitAfterMs,
                 "End the run this many milliseconds after the client started listening (with "
                 "--expect: and print the report).")
      ->check(WholeNumber("a number of milliseconds", std::numeric_limits<uint32_t>::max()))
      ->type_name("MS");
  app.add_option(
         "--chaos",
         [&line](const CLI::results_t& values) {
           line.chaos = Velmar::Client::ParseChaos(values.front(), nullptr);
           return line.chaos.has_value();
         },
         "Apply the fault kinds (delay, no answer, error answers, split and merged "
         "frames, noise frames, closing the session) at random to a fraction RATE "
         "(default 0.1) of the requests, drawn from SEED: the same seed with the same "
         "game traffic applies the same faults. Each fault applied is logged with the "
         "seed; with --record the run becomes a fixture for --replay.")
      ->check(CLI::Validator(
          [](std::string& text) {
            std::string problem;
            return Velmar::Client::ParseChaos(text, &problem) ? std::string() : problem;
          },
          ""))
      ->type_name("SEED[:RATE]");
  CLI::Option* checkOption =
      app.add_option("--check", line.checkPath,
                     "Validate a scenario, expectation or recording file, say what is wrong with "
                     "it, and exit without listening (0: valid, 2: refused).")
          ->type_name("FILE");
  bool registerFlag = false;
  bool unregisterFlag = false;
  bool whereFlag = false;
  CLI::Option* registerOption = app.add_flag(
      "--register", registerFlag,
      "Record this program as the desktop client, so that the SDK finds and starts it, and "
      "exit. Windows: HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmar ClientPath in the 32-bit registry "
      "view (needs administrator rights); Linux: the user's registry file.");
  CLI::Option* unregisterOption =
      app.add_flag("--unregister", unregisterFlag,
                   "Remove the record --register wrote for this program, nothing else, and exit.");
  CLI::Option* whereOption = app.add_flag(
      "--where", whereFlag, "Print which installation record the SDK reads and what it names.");
  registerOption->excludes(unregisterOption, whereOption, checkOption);
  unregisterOption->excludes(whereOption, checkOption);
  whereOption->excludes(checkOption);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help is the one "error" that ends well; it prints to standard output.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    PrintError(std::string(error.what()) + " (see --help)");
    return kExitUsage;
  }
  line.keyGiven = static_cast<bool>(*keyOption);
  line.seedGiven = static_cast<bool>(*seedOption);
  if (registerFlag) line.task = Task::kRegister;
  if (unregisterFlag) line.task = Task::kUnregister;
  if (whereFlag) line.task = Task::kWhere;
  if (!line.checkPath.empty()) line.task = Task::kCheck;
  return std::nullopt;
}

// --register, --unregister, --where: a change of the installation record or a look at it.
int RunRecordTask(Task task) {
  if (task == Task::kWhere) {
    PrintLine(Velmar::Client::DescribeClientRecord());
    return kExitNormal;
  }
  const Velmar::Client::InstallationChange change = task == Task::kRegister
                                                        ? Velmar::Client::RegisterThisProgram()
                                                        : Velmar::Client::UnregisterThisProgram();
  if (!change.done) {
    PrintError(change.message);
    return kExitRecordUnchanged;
  }
  PrintLine(change.message);
  return kExitNormal;
}

// --check FILE: an expectation file holds an object with "expectations", a scenario another
// object, a recording one object a line.
int RunCheck(const std::string& path) {
  std::string error;
  const std::optional<std::string> text = Velmar::Client::ReadJsonFile(path, "JSON", &error);
  std::optional<nlohmann::json> value;
  if (text) {
    try {
      value = Velmar::Client::ParseJsonText(*text);
    } catch (const Velmar::Client::ScenarioError&) {
      // Not one JSON value: a recording, or broken; the recording reader tells which.
    }
  }
  if (text && value && value->is_object() && value->contains("expectations")) {
    const std::optional<Velmar::Client::ExpectationSet> expectations =
        Velmar::Client::LoadExpectationFile(path, &error);
    if (!expectations) {
      PrintError("the expectation file is refused: " + error);
      return kExitScenarioRefused;
    }
    PrintLine(path + ": an expectation file with " +
              std::to_string(expectations->expectations.size()) + " expectation(s)" +
              (expectations->cleanClose ? " and clean_close" : ""));
    return kExitNormal;
  }
  if (text && value && value->is_object() && !value->contains("session")) {
    if (!Velmar::Client::LoadScenarioFile(path, &error)) {
      PrintError("the scenario is refused: " + error);
      return kExitScenarioRefused;
    }
    PrintLine(path + ": a scenario");
    return kExitNormal;
  }
  const std::shared_ptr<Velmar::Client::Replay> replay = Velmar::Client::Replay::Load(path, &error);
  if (!replay) {
    PrintError("the recording is refused: " + error);
    return kExitScenarioRefused;
  }
  PrintLine(path + ": a recording");
  return kExitNormal;
}

// Reads the scenario and the recording to replay and creates the recording to write. Returns
// the exit status when one is refused, nothing when all are in hand.
std::optional<int> Load(const CommandLine& line, Loaded& loaded) {
  std::string error;
  if (!line.scenarioPath.empty()) {
    std::optional<Velmar::Client::Scenario> scenario =
        Velmar::Client::LoadScenarioFile(line.scenarioPath, &error);
    if (!scenario) {
      PrintError("the scenario is refused: " + error);
      return kExitScenarioRefused;
    }
    loaded.scenario = std::move(*scenario);
  }
  if (!line.replayPath.empty()) {
    loaded.replay = Velmar::Client::Replay::Load(line.replayPath, &error);
    if (!loaded.replay) {
      PrintError("the recording is refused: " + error);
      return kExitScenarioRefused;
    }
    loaded.replay->AdjustScenario(loaded.scenario);
  }
  if (!line.expectPath.empty()) {
    std::optional<Velmar::Client::ExpectationSet> expectations =
        Velmar::Client::LoadExpectationFile(line.expectPath, &error);
    if (!expectations) {
      PrintError("the expectation file is refused: " + error);
      return kExitScenarioRefused;
    }
    loaded.expectations =
        std::make_shared<Velmar::Client::ExpectationWatch>(std::move(*expectations));
  }
  if (!line.recordPath.empty()) {
    // Creating the recording would empty the file before a single line of it was replayed.
    if (loaded.replay && Velmar::Client::SameExistingFile(line.recordPath, line.replayPath)) {
      PrintError("the recording cannot be written: " + line.recordPath +
                 ": is the recording --replay reads (" + line.replayPath +
                 "); record into another file");
      return kExitScenarioRefused;
    }
    loaded.recording = Velmar::Client::RecordingFile::Create(line.recordPath, &error);
    if (!loaded.recording) {
      PrintError("the recording cannot be written: " + error);
      return kExitScenarioRefused;
    }
  }
  return std::nullopt;
}

// Serves until interrupted or, when the scenario says so, until enough sessions have ended.
int Run(const CommandLine& line, Loaded loaded) {
  Velmar::Client::ClientOptions options;
  options.port = static_cast<uint16_t>(line.port);
  if (line.keyGiven) options.cipher.defaultKey = *Velmar::LSXCipher::ParseKey(line.keyHex);
  if (line.seedGiven) options.cipher.generatorSeed = line.seed;
  options.trace = line.trace;
  // A long-running program keeps no record of the traffic; --trace shows it instead.
  options.record = false;
  options.replay = loaded.replay;
  options.announce = true;
  options.chaos = line.chaos;
  const uint32_t exitAfter = loaded.scenario.exitAfterSessions;

  Velmar::Client::DesktopClient client(std::move(loaded.scenario), options);
  if (loaded.recording) client.Watch(loaded.recording);
  if (loaded.expectations) client.Watch(loaded.expectations);
  std::string error;
  std::unique_ptr<Velmar::Client::ProgramConsole> console;
  if (line.consolePort >= 0) {
    bool portInUse = false;
    console = Velmar::Client::StartProgramConsole(client, static_cast<uint16_t>(line.consolePort),
                                                  loaded.expectations, &error, &portInUse);
    if (!console) {
      PrintError(error);
      return portInUse ? kExitPortInUse : kExitCannotStart;
    }
  }
  Velmar::Client::StartFailure failure = Velmar::Client::StartFailure::kNone;
  if (!client.Start(&error, &failure)) {
    PrintError(error);
    return failure == Velmar::Client::StartFailure::kPortInUse ? kExitPortInUse : kExitCannotStart;
  }
  PrintLine("listening on 127.0.0.1:" + std::to_string(client.Port()));
  if (line.chaos) {
    PrintError("chaos with seed " + std::to_string(line.chaos->seed) + " on a fraction " +
               std::to_string(line.chaos->rate) + " of the requests");
  }
  if (console) PrintLine("console at " + console->Address());

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  const uint32_t deadline = Velmar::Platform::DeadlineAfter(line.exitAfterMs);
  while (!interrupted.load()) {
    if (exitAfter > 0) {
      if (client.WaitForEndedSessions(exitAfter, 100)) {
        PrintError(std::to_string(exitAfter) + " session(s) ended; exiting as the scenario says");
        break;
      }
    } else {
      Velmar::Platform::SleepMs(100);
    }
    if (line.exitAfterMs > 0 && Velmar::Platform::DeadlinePassed(deadline)) {
      PrintError(std::to_string(line.exitAfterMs) + " ms passed; exiting as --exit-after says");
      break;
    }
    const uint32_t sessions = client.SessionCount();
    if (loaded.expectations && sessions > 0 && client.EndedSessionCount() == sessions) {
      PrintError("the last session ended; exiting to report on the expectations");
      break;
    }
  }
  int status = kExitNormal;
  if (loaded.expectations) {
    std::vector<Velmar::Client::SessionInfo> sessions;
    for (uint32_t id = 1; id <= client.SessionCount(); ++id) {
      if (std::optional<Velmar::Client::SessionInfo> info = client.Info(id)) {
        sessions.push_back(std::move(*info));
      }
    }
    const Velmar::Client::ExpectationReport report = loaded.expectations->Evaluate(sessions);
    std::string text = report.Text();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    PrintLine(text);
    if (!report.AllMet()) status = kExitExpectationUnmet;
  }
  console.reset();
  client.Stop();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Velmar::Client::PrepareStandardStreams();
  CommandLine line;
  if (const std::optional<int> done = Parse(argc, argv, line)) return *done;
  if (line.task == Task::kCheck) return RunCheck(line.checkPath);
  if (line.task != Task::kServe) return RunRecordTask(line.task);
  Loaded loaded;
  if (const std::optional<int> refused = Load(line, loaded)) return *refused;
  return Run(line, std::move(loaded));
}
