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

}  // namespace Velmar::Testing
