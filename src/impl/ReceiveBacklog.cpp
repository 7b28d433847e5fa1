#include "impl/ReceiveBacklog.h"

#include "impl/VelmarMessageHandler.h"

namespace Velmar {

void ReceiveBacklog::ReleaseAll(CallbackQueue& callbacks) {
  runQueue.Append(callbacks);
  while (!runQueue.empty()) {
    runQueue.front()->Release();
    runQueue.pop_front();
  }
  runningLeft = 0;
  runningLeftBytes = 0;
}

}  // namespace Velmar
