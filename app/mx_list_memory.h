// The memory of the catalogue list's array. A small array is an ordinary
// heap block; from a few MiB on the array is mapped by itself on 2 MiB
// boundaries and the kernel asked for huge pages, so that loading a large
// catalogue takes one fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>

// Moves the array at memory (bytes long, null when there is none) to a
// block of newBytes, keeping what fits; null, with the old block still
// there, when there is no memory.
void* ResizeListMemory(void* memory, size_t bytes, size_t newBytes);
void FreeListMemory(void* memory, size_t bytes);
