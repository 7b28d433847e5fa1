#pragma once

// Counts the bytes a test program holds through operator new. Linking HeapCounter.cpp into a
// test program replaces the global operator new and delete of that program; memory from
// malloc and from over-aligned new is not counted.

#include <cstddef>

namespace Velmar::Testing {

// Bytes allocated through operator new and not yet freed.
std::size_t HeapInUse();
// The highest HeapInUse since the program started or since the last ResetHeapPeak.
std::size_t HeapPeak();
// Starts a new peak from what is in use now.
void ResetHeapPeak();

// Failure on demand, for the tests of what an allocation failure does. The nth allocation
// through operator new that the calling thread makes from now on fails (std::bad_alloc, or null
// from the nothrow forms); 0 disarms it. InjectedFailureHappened tells whether the armed one has
// failed on this thread since it was armed.
void FailAllocationOnThisThread(std::size_t nth);
bool InjectedFailureHappened();

// A heap that holds at most limit bytes through operator new, as a game limited in its address
// space has: an allocation that would pass it fails. 0: no limit.
void SetHeapLimit(std::size_t limit);

}  // namespace Velmar::Testing
