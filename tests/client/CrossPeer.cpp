// A native SDK-side peer for the substitute client built for another platform (the Windows
// program under Wine): connects to the port given, completes the handshake, asks for the
// configuration over the encrypted connection and checks the answer. Exit status 0 on success.
//
//   client_cross_peer PORT

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TestPeer.h"

using namespace Velmar;
using namespace Velmar::Client::Testing;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: client_cross_peer PORT\n");
    return 2;
  }
  const long port = std::strtol(argv[1], nullptr, 10);
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "client_cross_peer: bad port %s\n", argv[1]);
    return 2;
  }
  TestPeer peer;
  if (!peer.Connect(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "client_cross_peer: cannot connect to 127.0.0.1:%ld\n", port);
    return 1;
  }
  std::string failure;
  if (!peer.Handshake(&failure)) {
    std::fprintf(stderr, "client_cross_peer: handshake failed: %s\n", failure.c_str());
    return 1;
  }
  const uint64_t id = peer.SendRequest(lsx::GetConfigT{}, "UlmarSDK");
  const std::optional<std::string> answer = peer.AwaitResponse(id);
  if (!answer) {
    std::fprintf(stderr, "client_cross_peer: no answer to GetConfig\n");
    return 1;
  }
  const auto config = ReadAs<lsx::GetConfigResponseT>(*answer, "Response", "UlmarSDK");
  if (!config || config->Service.empty()) {
    std::fprintf(stderr, "client_cross_peer: unexpected answer: %s\n", answer->c_str());
    return 1;
  }
  std::printf(
      "client_cross_peer: handshake with seed %u and %zu services over the encrypted "
      "connection\n",
      static_cast<unsigned>(peer.Seed()), config->Service.size());
  peer.Close();
  return 0;
}
