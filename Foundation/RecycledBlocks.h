#pragma once

#include <cstddef>
#include <new>

namespace varnel {

/// Memory for objects made and freed at a steady rhythm (task coroutine frames, a spawned task's
/// shared state): each thread keeps a few freed blocks of each size class, from 64 bytes to
/// 16 KiB in powers of two, and hands them out again before asking the global heap. Larger
/// requests, and blocks beyond what a thread keeps, go to the global heap.
///
/// A block may be freed on another thread than the one that took it (it joins the freeing
/// thread's blocks): the caller already orders the free after every use, as with the global heap.
/// Blocks are aligned for any ordinary type (__STDCPP_DEFAULT_NEW_ALIGNMENT__).
namespace recycledBlocks {

/// A block of at least `size` bytes; throws std::bad_alloc like the global operator new.
void* allocate(std::size_t size);

/// Gives back a block from `allocate` with the same `size`.
void deallocate(void* block, std::size_t size) noexcept;

}  // namespace recycledBlocks

/// A standard allocator over recycledBlocks, for std::allocate_shared and the like.
template <typename T>
struct RecycledBlockAllocator {
    using value_type = T;

    RecycledBlockAllocator() noexcept = default;
    template <typename U>
    RecycledBlockAllocator(const RecycledBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(recycledBlocks::allocate(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { recycledBlocks::deallocate(block, n * sizeof(T)); }

    template <typename U>
    friend bool operator==(const RecycledBlockAllocator&, const RecycledBlockAllocator<U>&) noexcept {
        return true;
    }
};

}  // namespace varnel
