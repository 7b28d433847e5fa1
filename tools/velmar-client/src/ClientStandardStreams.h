#pragma once

namespace Velmar::Client {

// Prepares the program's standard streams before anything is written: standard output in
// binary mode, so that its lines end in "\n" alone on every platform, and the three standard
// descriptors open (on /dev/null when a launcher closed them), so that no socket takes their
// numbers and receives what is printed.
void PrepareStandardStreams();

}  // namespace Velmar::Client
