#pragma once

// The installation record that names this program as the desktop client, so that the SDK finds
// it and starts it: writing it, taking it back, and telling which record the SDK would read.

#include <string>

#include "platform/Path.h"
#include "platform/SystemResult.h"

namespace Velmar::Client {

// What a change of the record came to, in a line for a person.
struct InstallationChange {
  bool done = false;                // the record is as asked
  bool needsAdministrator = false;  // refused for want of administrator rights (Windows)
  std::string message;
};

// Records this program as the client (Platform::WriteClientRecord).
InstallationChange RegisterThisProgram();
// Takes back a record that names this program, and nothing else.
InstallationChange UnregisterThisProgram();
// Which record the SDK would read and what it names, or where it looks when there is none.
std::string DescribeClientRecord();

// This program's own executable file, as a full path.
Platform::PathString ThisProgramPath();
// Whether the system refused a change of the record for want of administrator rights.
bool NeedsAdministrator(const Platform::SystemResult& result);
// A path as UTF-8 text.
std::string PathText(const Platform::PathString& path);

}  // namespace Velmar::Client
