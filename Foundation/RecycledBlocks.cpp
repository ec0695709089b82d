#include "Foundation/RecycledBlocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "Foundation/Sanitizers.h"

#if VARNEL_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define VARNEL_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define VARNEL_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define VARNEL_POISON(block, size) ((void)(block), (void)(size))
#define VARNEL_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace varnel::recycledBlocks {

namespace {

constexpr unsigned smallestShift = 6;  // 64 bytes
constexpr std::size_t classCount = 9;  // 64 B … 16 KiB
/// Blocks a thread keeps per class: enough for a few nested tasks in flight at once.
constexpr std::uint8_t keptPerClass = 16;

struct FreeBlock {
    FreeBlock* next;
};

/// Class of a request, classCount when it is too large to recycle.
std::size_t classOf(std::size_t size) noexcept {
    if (size <= (std::size_t{1} << smallestShift)) return 0;
    const auto shift = static_cast<unsigned>(std::bit_width(size - 1));
    return std::min<std::size_t>(shift - smallestShift, classCount);
}

std::size_t classSize(std::size_t sizeClass) noexcept {
    return std::size_t{1} << (smallestShift + sizeClass);
}

struct ThreadBlocks {
    std::array<FreeBlock*, classCount> heads{};
    std::array<std::uint8_t, classCount> counts{};

    ~ThreadBlocks();
};

/// Set once this thread's blocks are gone (thread exit): later frees go to the global heap.
/// Trivially destructible, so it stays readable during the thread's other destructors.
thread_local bool threadBlocksGone = false;
thread_local ThreadBlocks threadBlocks;

ThreadBlocks::~ThreadBlocks() {
    threadBlocksGone = true;
    for (std::size_t c = 0; c < classCount; ++c) {
        while (FreeBlock* block = heads[c]) {
            VARNEL_UNPOISON(block, classSize(c));
            heads[c] = block->next;
            ::operator delete(block, classSize(c));
        }
    }
}

}  // namespace

void* allocate(std::size_t size) {
    const std::size_t c = classOf(size);
    if (c == classCount) return ::operator new(size);
    if (!threadBlocksGone) {
        ThreadBlocks& blocks = threadBlocks;
        if (FreeBlock* block = blocks.heads[c]) {
            VARNEL_UNPOISON(block, classSize(c));
            blocks.heads[c] = block->next;
            --blocks.counts[c];
            return block;
        }
    }
    return ::operator new(classSize(c));
}

void deallocate(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    const std::size_t c = classOf(size);
    if (c == classCount) {
        ::operator delete(block, size);
        return;
    }
    if (!threadBlocksGone) {
        ThreadBlocks& blocks = threadBlocks;
        if (blocks.counts[c] < keptPerClass) {
            auto* free = static_cast<FreeBlock*>(block);
            free->next = blocks.heads[c];
            blocks.heads[c] = free;
            ++blocks.counts[c];
            VARNEL_POISON(block, classSize(c));
            return;
        }
    }
    ::operator delete(block, classSize(c));
}

}  // namespace varnel::recycledBlocks
