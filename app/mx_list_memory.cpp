// Heap blocks for small arrays, huge-page mappings for large ones.
#include "app/mx_list_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below this the heap serves: a test's small lists stay where the address
// sanitizer watches them.
constexpr size_t kMappedFrom = size_t{4} << 20;

constexpr size_t kScratchMappedFrom = size_t{1} << 20;

bool IsMapped(size_t bytes) { return bytes >= kMappedFrom; }

size_t WholePages(size_t bytes) {
  const size_t page = 4096;
  return (bytes + page - 1) / page * page;
}

// A mapping of bytes starting on a huge-page boundary, marked for huge pages
// as a whole: a mark on part of it would split it in two, which mremap does
// not take. Only whole 2 MiB pages inside it can be huge, so the last part
// stays in small pages and the resident size is not rounded up.
void* MapAligned(size_t bytes) {
  const size_t length = WholePages(bytes);
  if (length > SIZE_MAX - kHugePage) return nullptr;
  void* area = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(area);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned != start) munmap(area, aligned - start);
  const size_t tail = start + length + kHugePage - (aligned + length);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  if (madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE) != 0) {
    // Only a hint: small pages work the same, more slowly.
  }
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* ResizeListMemory(void* memory, size_t bytes, size_t newBytes) {
  if (memory == nullptr) bytes = 0;
  if (!IsMapped(newBytes)) {
    if (!IsMapped(bytes)) return std::realloc(memory, newBytes);
    void* block = std::malloc(newBytes);
    if (block == nullptr) return nullptr;
    std::memcpy(block, memory, newBytes);
    FreeListMemory(memory, bytes);
    return block;
  }
  if (IsMapped(bytes)) {
    void* moved = mremap(memory, WholePages(bytes), WholePages(newBytes), MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
  }
  void* mapped = MapAligned(newBytes);
  if (mapped == nullptr) return nullptr;
  if (bytes != 0) std::memcpy(mapped, memory, bytes);
  std::free(memory);
  return mapped;
}

void FreeListMemory(void* memory, size_t bytes) {
  if (memory == nullptr) return;
  if (IsMapped(bytes)) {
    munmap(memory, WholePages(bytes));
  } else {
    std::free(memory);
  }
}

void* NewScratchMemory(size_t bytes) {
  if (bytes < kScratchMappedFrom) return std::malloc(bytes == 0 ? 1 : bytes);
  void* area = mmap(nullptr, WholePages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return area == MAP_FAILED ? nullptr : area;
}

void FreeScratchMemory(void* memory, size_t bytes) {
  if (memory == nullptr) return;
  if (bytes < kScratchMappedFrom) {
    std::free(memory);
  } else {
    munmap(memory, WholePages(bytes));
  }
}
