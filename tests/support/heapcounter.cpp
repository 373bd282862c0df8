// Preloaded into a converter beside converterfaults.cpp by the tests that measure its heap, never shipped:
// counts the bytes malloc has handed out and not yet taken back. malloc's own figures count what it keeps
// for reuse (per-thread caches, arenas) as used, which grows with the threads a library starts and hides a
// leak of a hundred bytes a job. Not for a converter built with AddressSanitizer, whose allocator counts
// for itself.
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *block);
}

namespace {

std::atomic<long long> liveBytes{0};

void *counted(void *block)
{
    if (block)
        liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
    return block;
}

void uncount(void *block)
{
    if (block)
        liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
}

} // namespace

extern "C" {

/** What converterfaults.cpp reports as the heap in use when this library is loaded. */
[[gnu::visibility("default")]] long long batchconv_live_heap_bytes()
{
    return liveBytes.load(std::memory_order_relaxed);
}

void *malloc(std::size_t size)
{
    return counted(__libc_malloc(size));
}

void *calloc(std::size_t count, std::size_t size)
{
    return counted(__libc_calloc(count, size));
}

void *realloc(void *block, std::size_t size)
{
    uncount(block);
    void *moved = __libc_realloc(block, size);
    // A failed realloc leaves the old block as it was.
    return counted(moved ? moved : (size ? block : nullptr));
}

void free(void *block)
{
    uncount(block);
    __libc_free(block);
}

void *memalign(std::size_t alignment, std::size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void **block, std::size_t alignment, std::size_t size)
{
    void *aligned = __libc_memalign(alignment, size);
    if (!aligned)
        return ENOMEM;
    *block = counted(aligned);
    return 0;
}
}
