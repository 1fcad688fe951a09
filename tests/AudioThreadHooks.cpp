/*
 * While a thread is armed, each replaced function adds to that thread's counts before forwarding
 * to the C library. The watch's constructor zeroes the counts and arms the thread, and its
 * destructor disarms it. Flag and counts are thread_local, so calls on other threads go uncounted
 * and need no synchronisation.
 */
#include "AudioThreadHooks.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>

extern "C" {
// The C library's own entry points, called directly so that the allocation hooks need no symbol
// lookup, which could allocate and re-enter them.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

thread_local bool watching = false;
thread_local tandrel::test::AudioThreadCounts counted;

using MutexLock = int (*)(pthread_mutex_t*);
MutexLock realMutexLock = nullptr;

void noteAllocation() {
    if (watching) ++counted.allocations;
}

}  // namespace

extern "C" {

void* malloc(std::size_t n) {
    noteAllocation();
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
    noteAllocation();
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
    noteAllocation();
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    noteAllocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    noteAllocation();
    *out = __libc_memalign(alignment, n);
    return *out ? 0 : 12;  // ENOMEM
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (watching) ++counted.locks;
    // A lock can be taken before the first watch exists, so the pointer is resolved here too.
    if (!realMutexLock)
        realMutexLock = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return realMutexLock(mutex);
}

}  // extern "C"

namespace tandrel::test {

AudioThreadWatch::AudioThreadWatch() {
    // Resolved before arming, so the lookup's own allocations and locks stay out of the counts.
    if (!realMutexLock)
        realMutexLock = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    counted = {};
    watching = true;
}

AudioThreadWatch::~AudioThreadWatch() { watching = false; }

AudioThreadCounts AudioThreadWatch::counts() const { return counted; }

}  // namespace tandrel::test
