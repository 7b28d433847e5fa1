#include "ClientStandardStreams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace Velmar::Client {

void PrepareStandardStreams() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace Velmar::Client
