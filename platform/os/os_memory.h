// Large blocks filled once and freed whole (arenas, pools, whole files), in
// whole pages from the system and given back at once; small ones from the heap.
// Every build takes this path: pools mark the room not handed out through
// <sanitizer/asan_interface.h> and unmark a block before they free it.
#pragma once

#include <cstddef>
#include <new>

// Requests from this size on are taken from the system.
constexpr size_t OS_LARGE_MIN = 1024 * 1024;

// Null when no memory is left. The block is not cleared.
void* OS_AllocLarge(size_t aSize) noexcept;
// aSize as given to OS_AllocLarge. Null is ignored.
void OS_FreeLarge(void* aBlock, size_t aSize) noexcept;
// Gives back the whole pages within aBlock[aFrom, aTo), which then read as
// zeros: for a block done with from its start on (a text read line by line).
void OS_DiscardLarge(void* aBlock, size_t aSize, size_t aFrom, size_t aTo) noexcept;
// The whole pages of [aBlock, aBlock + aSize) in memory, writable, in one call
// rather than a fault each, for memory about to be filled; false before Linux 5.14.
bool OS_FaultIn(void* aBlock, size_t aSize) noexcept;
// The size OS_AllocLarge really sets aside for aSize: all of it may be used.
size_t OS_LargeSize(size_t aSize) noexcept;

// An allocator over OS_AllocLarge that leaves new elements uninitialised (a buffer to read into).
template <class T> struct OS_LargeAllocator
{
    using value_type = T;

    OS_LargeAllocator() = default;
    template <class U> OS_LargeAllocator(const OS_LargeAllocator<U>&) noexcept {}

    T* allocate(size_t aCount)
    {
        void* locBlock = OS_AllocLarge(aCount * sizeof(T));
        if (!locBlock)
            throw std::bad_alloc();
        return static_cast<T*>(locBlock);
    }
    void deallocate(T* aBlock, size_t aCount) noexcept { OS_FreeLarge(aBlock, aCount * sizeof(T)); }

    template <class U> void construct(U* aPlace) noexcept { ::new (static_cast<void*>(aPlace)) U; }
    template <class U, class... Args> void construct(U* aPlace, Args&&... someArgs)
    {
        ::new (static_cast<void*>(aPlace)) U(static_cast<Args&&>(someArgs)...);
    }

    template <class U> bool operator==(const OS_LargeAllocator<U>&) const noexcept { return true; }
};
