// Large blocks straight from the system.
#include "platform/os/os_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace
{
size_t locPage()
{
    static const size_t ourPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return ourPage;
}

// madvise over the whole pages within [aFrom, aTo); false when there are none.
bool locAdvise(uintptr_t aFrom, uintptr_t aTo, int anAdvice)
{
    const uintptr_t locStart = (aFrom + locPage() - 1) & ~uintptr_t(locPage() - 1);
    const uintptr_t locEnd = aTo & ~uintptr_t(locPage() - 1);
    return locEnd > locStart && madvise(reinterpret_cast<void*>(locStart), locEnd - locStart, anAdvice) == 0;
}
}

size_t OS_LargeSize(size_t aSize) noexcept
{
    if (aSize < OS_LARGE_MIN || aSize > SIZE_MAX - locPage())
        return aSize;
    return (aSize + locPage() - 1) & ~(locPage() - 1);
}

void* OS_AllocLarge(size_t aSize) noexcept
{
    if (aSize < OS_LARGE_MIN)
        return malloc(aSize ? aSize : 1);
    if (aSize > SIZE_MAX / 2)
        return nullptr;
    void* locBlock = mmap(nullptr, OS_LargeSize(aSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return locBlock == MAP_FAILED ? nullptr : locBlock;
}

void OS_DiscardLarge(void* aBlock, size_t aSize, size_t aFrom, size_t aTo) noexcept
{
    const uintptr_t locBlock = reinterpret_cast<uintptr_t>(aBlock);
    if (aBlock && aSize >= OS_LARGE_MIN && aTo <= aSize)
        locAdvise(locBlock + aFrom, locBlock + aTo, MADV_DONTNEED);
}

bool OS_FaultIn(void* aBlock, size_t aSize) noexcept
{
    const uintptr_t locBlock = reinterpret_cast<uintptr_t>(aBlock);
    return aBlock && locAdvise(locBlock, locBlock + aSize, MADV_POPULATE_WRITE);
}

void OS_FreeLarge(void* aBlock, size_t aSize) noexcept
{
    if (aBlock && aSize < OS_LARGE_MIN)
        free(aBlock);
    else if (aBlock)
        munmap(aBlock, OS_LargeSize(aSize));
}
