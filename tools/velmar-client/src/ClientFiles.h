#pragma once

// The client's own files, read and written with the same care: scenarios, recordings to
// replay and recordings being written. Only a regular file is taken. It is opened without
// waiting (a FIFO would hold the open until a peer came), looked at through the open handle
// (so that what is checked is what is read), and read only up to a limit (a device such as
// /dev/zero never ends, and a file may grow while it is read).

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace Velmar::Client {

// Reads the whole regular file at path, at most maxBytes of it. Nothing, with error set to
// "PATH: PROBLEM", when it cannot be opened or read, is a directory ("is a directory, not a
// KIND"), is another kind of file ("is not a regular file ..."), or holds more than maxBytes
// ("is longer than N bytes, the most a KIND may hold"). kind names the file in the messages,
// for example "scenario file".
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes,
                                           const std::string& kind, std::string* error);

// Creates or empties the regular file at path and opens it for writing in binary. Nothing,
// with error set as above, when it cannot be created or the path names something else than a
// regular file (which is then left as it is: nothing is truncated before the check).
std::FILE* CreateRegularFile(const std::string& path, const std::string& kind, std::string* error);

// Whether the two paths name one existing file (through links or different spellings too).
bool SameExistingFile(const std::string& a, const std::string& b);

// The problems both platforms report, as "PATH: PROBLEM".
std::string FileProblem(const std::string& path, const std::string& problem);
std::string DirectoryProblem(const std::string& path, const std::string& kind);
std::string NotRegularProblem(const std::string& path, const std::string& kind, bool writing);
std::string TooLongProblem(const std::string& path, std::size_t maxBytes, const std::string& kind);

}  // namespace Velmar::Client
