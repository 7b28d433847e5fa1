#include "ClientInstallation.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/ClientRegistry.h"

namespace Velmar::Client {

std::string PathText(const Platform::PathString& path) {
  const std::u8string text = std::filesystem::path(path).u8string();
  return std::string(text.begin(), text.end());
}

InstallationChange RegisterThisProgram() {
  InstallationChange change;
  const Platform::PathString program = ThisProgramPath();
  if (program.empty()) {
    change.message = "cannot tell where this program's file is, so there is nothing to record";
    return change;
  }
  std::string place;
  const Platform::SystemResult written = Platform::WriteClientRecord(program, &place);
  if (written.Succeeded()) {
    change.done = true;
    change.message = "recorded " + PathText(program) + " as the client in " + place;
  } else if (NeedsAdministrator(written)) {
    change.needsAdministrator = true;
    change.message = "cannot write " + place +
                     ": that needs administrator rights; run velmar-client --register from a "
                     "command prompt started as administrator";
  } else {
    change.message = "cannot write " + place + ": " + written.Describe();
  }
  return change;
}

InstallationChange UnregisterThisProgram() {
  InstallationChange change;
  const Platform::PathString program = ThisProgramPath();
  bool removed = false;
  const Platform::SystemResult taken = program.empty()
                                           ? Platform::SystemResult::Success()
                                           : Platform::RemoveClientRecord(program, &removed);
  if (!taken.Succeeded()) {
    change.needsAdministrator = NeedsAdministrator(taken);
    change.message = "cannot remove the record of " + PathText(program) + ": " +
                     (change.needsAdministrator ? std::string("that needs administrator rights")
                                                : taken.Describe());
    return change;
  }
  change.done = true;
  change.message = removed ? "removed the record of " + PathText(program)
                           : "no record names " + PathText(program) + "; nothing removed";
  return change;
}

std::string DescribeClientRecord() {
  const std::optional<Platform::FoundClientRecord> found = Platform::FindClientRecord();
  if (!found) {
    std::string places;
    for (const std::string& place : Platform::ClientRecordPlaces()) {
      places += (places.empty() ? "" : ", then ") + place;
    }
    return "no installation record: the SDK looks in " + places + " and finds no client";
  }
  const std::string value = PathText(found->value);
  if (Platform::ReadClientPath().empty()) {
    return "the SDK reads " + found->place + ", which holds \"" + value +
           "\", not a full path: it finds no client";
  }
  std::string line = "the SDK reads " + found->place + ": " + value;
  std::error_code problem;
  const Platform::PathString program = ThisProgramPath();
  if (!std::filesystem::exists(found->value, problem)) {
    line += " (no such file)";
  } else if (!program.empty() && std::filesystem::equivalent(found->value, program, problem)) {
    line += " (this program)";
  } else {
    line += " (another program)";
  }
  return line;
}

}  // namespace Velmar::Client
