// Blocks of catalogue entries: each block is one allocation holding its
// header and then its entries; the blocks are chained newest first.
#include "app/mx_list_blocks.h"

#include <cstdint>
#include <new>

#include "app/mx_list.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A block for entries added one at a time (appends, entries taken in from
// other nodes): about 30 KiB.
constexpr size_t kEntriesPerBlock = 256;

static_assert(sizeof(DescriptionRecord) == 100, "the record has no padding inside");
static_assert(sizeof(void*) != 8 || sizeof(DescriptionEntry) == 120, "the entry is the record, two links and 4 bytes");

struct EntryBlock {
  EntryBlock* pOlder;
  size_t nCapacity;
  size_t nUsed;
};

// The entries follow the header, which keeps them aligned.
static_assert(sizeof(EntryBlock) % alignof(DescriptionEntry) == 0);

EntryBlock* pNewestBlock;
DescriptionEntry* pFreeEntry;  // entries given back, chained through pNext

DescriptionEntry* EntriesOf(EntryBlock* block) { return reinterpret_cast<DescriptionEntry*>(block + 1); }

// Under AddressSanitizer an entry given back is poisoned, all but the link of
// the free chain, until it is handed out again: a use after DeleteListEntry
// is still caught as it would be on the heap.
void MarkFree(DescriptionEntry* entry) {
#if defined(__SANITIZE_ADDRESS__)
  __asan_poison_memory_region(entry, offsetof(DescriptionEntry, pNext));
#else
  (void)entry;
#endif
}

void MarkInUse(void* memory, size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  __asan_unpoison_memory_region(memory, size);
#else
  (void)memory;
  (void)size;
#endif
}

size_t BlockBytes(size_t capacity) { return sizeof(EntryBlock) + capacity * sizeof(DescriptionEntry); }

// A new newest block for capacity entries; false when there is no memory.
bool AddBlock(size_t capacity) {
  if (capacity > (SIZE_MAX - sizeof(EntryBlock)) / sizeof(DescriptionEntry)) return false;
  void* memory = ::operator new(BlockBytes(capacity), std::nothrow);
  if (memory == nullptr) return false;
  auto* block = static_cast<EntryBlock*>(memory);
  block->pOlder = pNewestBlock;
  block->nCapacity = capacity;
  block->nUsed = 0;
  pNewestBlock = block;
  return true;
}

size_t RoomInNewestBlock() { return pNewestBlock == nullptr ? 0 : pNewestBlock->nCapacity - pNewestBlock->nUsed; }

}  // namespace

DescriptionEntry* TakeListEntry() {
  if (pFreeEntry != nullptr) {
    DescriptionEntry* entry = pFreeEntry;
    pFreeEntry = entry->pNext;
    MarkInUse(entry, sizeof *entry);
    return entry;
  }
  if (RoomInNewestBlock() == 0 && !AddBlock(kEntriesPerBlock)) return nullptr;
  return EntriesOf(pNewestBlock) + pNewestBlock->nUsed++;
}

void ReleaseListEntry(DescriptionEntry* entry) {
  entry->pNext = pFreeEntry;
  pFreeEntry = entry;
  MarkFree(entry);
}

void ReserveListEntries(size_t count) {
  if (count <= kEntriesPerBlock || RoomInNewestBlock() >= count) return;
  if (!AddBlock(count)) {
    // The entries come from blocks of the usual size, as far as memory goes.
  }
}

void ReleaseAllListEntries() {
  while (pNewestBlock != nullptr) {
    EntryBlock* older = pNewestBlock->pOlder;
    MarkInUse(pNewestBlock, BlockBytes(pNewestBlock->nCapacity));
    ::operator delete(pNewestBlock);
    pNewestBlock = older;
  }
  pFreeEntry = nullptr;
}
