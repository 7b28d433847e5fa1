#pragma once

#include <cstdint>

namespace Velmar::Platform {

// Sleeps for the given number of milliseconds.
void SleepMs(uint32_t ms);

// Sleeps for the given number of milliseconds in a state in which the system may run queued
// asynchronous procedure calls on this thread (SleepEx on Windows; a plain sleep elsewhere).
void SleepAlertable(uint32_t ms);

}  // namespace Velmar::Platform
