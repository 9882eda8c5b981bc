// The most heap memory a piece of work holds at once, watched through the address sanitizer's
// heap hooks: tests of the readers' memory bounds (a file refused before its picture gets
// memory, a reduced read that holds its result and a strip of the file).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVREL_PEAK_HEAP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KAVREL_PEAK_HEAP_ASAN 1
#endif

#ifdef KAVREL_PEAK_HEAP_ASAN
// The sanitizer runtime's heap hooks (its public interface; not every compiler ships the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace kavrel_peak_heap {

#ifdef KAVREL_PEAK_HEAP_ASAN
inline int64_t g_current = 0, g_peak = 0;
inline void OnMalloc(const volatile void*, size_t size)
{
    g_current += static_cast<int64_t>(size);
    if (g_current > g_peak) g_peak = g_current;
}
inline void OnFree(const volatile void* p)
{
    if (p) g_current -= static_cast<int64_t>(__sanitizer_get_allocated_size(p));
}
#endif

// The most heap memory held at once while `fn` runs, above what was held before; -1 where the
// build cannot watch the heap (it then runs `fn` only). The count is the whole process's: `fn`
// runs while the test's own threads are idle.
template <class Fn> int64_t PeakHeap(Fn fn)
{
#ifdef KAVREL_PEAK_HEAP_ASAN
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    if (!installed) {
        fn();
        return -1;
    }
    g_current = g_peak = 0;
    fn();
    return g_peak;
#else
    fn();
    return -1;
#endif
}

} // namespace kavrel_peak_heap
