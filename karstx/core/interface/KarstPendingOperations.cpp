#include <cstdlib>

#include "karstx/core/interface/KarstOperations.h"

namespace karstx::ops {

// Buffers the engine hands out are freed here, by the allocator that made them.
void FreeEngineBuffer(void *buffer) { std::free(buffer); }

} // namespace karstx::ops
