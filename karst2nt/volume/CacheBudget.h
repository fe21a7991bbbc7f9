#pragma once
// The memory every block and page cache of the process may hold together.
// A cache takes its share as the data it serves grows and gives it back
// when it closes, so that one large database gets the memory and several
// open ones share it.
#include <cstdint>

namespace qfs {

// The budget in bytes: KARST_CACHE_MB when set (1 to 65536), else a
// quarter of the physical memory, at most 256 MB and at least 16 MB.
uint64_t cacheBudgetBytes();
// Takes up to bytes of what is left of the budget; returns what it took.
uint64_t takeCache(uint64_t bytes);
void giveCache(uint64_t bytes);
// What the caches hold of the budget now.
uint64_t cacheTaken();

} // namespace qfs
