// The memory of the catalogue list's array. A small array is an ordinary
// heap block; from a few MiB on the array is mapped by itself on 2 MiB
// boundaries and the kernel asked for huge pages, so that loading a large
// catalogue takes one fault per 2 MiB instead of one per 4 KiB.
//
// Beside it, the scratch of a sort: from 1 MiB on mapped by itself, so all
// of it goes back to the system when the sort ends, and not marked for huge
// pages: a sort writes its scratch once or twice, and a fresh huge page the
// kernel has to find (on a virtual machine, one the host took back) was
// measured to cost more than the 512 small pages it replaces.
#pragma once

#include <cstddef>

// Moves the array at memory (bytes long, null when there is none) to a
// block of newBytes, keeping what fits; null, with the old block still
// there, when there is no memory.
void* ResizeListMemory(void* memory, size_t bytes, size_t newBytes);
void FreeListMemory(void* memory, size_t bytes);

// Bytes of scratch, not initialised; null when there is no memory.
void* NewScratchMemory(size_t bytes);
void FreeScratchMemory(void* memory, size_t bytes);
