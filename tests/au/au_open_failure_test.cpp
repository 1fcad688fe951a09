// Opening when memory runs out: each allocation an open makes is failed in
// turn. Every such open returns -108, hands out no instance, leaks nothing
// and leaves the component-open lock free for the next open.
//
// This program replaces the global allocation functions so that a chosen
// allocation fails; the bundle's code, loaded into it, allocates through them.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>

#include "AuHost.h"

namespace {

// 0: allocations succeed; n > 0: the n-th allocation from now fails.
std::atomic<long> gFailAt{0};
std::atomic<long> gCounted{0};
std::atomic<bool> gCounting{false};

void* allocate(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gCounted.fetch_add(1, std::memory_order_relaxed);
    long at = gFailAt.load(std::memory_order_relaxed);
    if (at > 0) {
        gFailAt.store(at - 1, std::memory_order_relaxed);
        if (at == 1) return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tandrel::test {
namespace {

// Opens, checks the defaults and closes, on a thread of its own so that a
// lock left held shows as a time-out rather than a hang.
bool openWorksWithin(std::chrono::seconds limit) {
    auto done = std::async(std::launch::async, [] {
        AudioUnit u = nullptr;
        if (OpenAComponent(tandrelComponent(), &u) != noErr) return false;
        AudioUnitParameterValue v = 0.0f;
        const bool ok =
            AudioUnitGetParameter(u, kThresh, kAudioUnitScope_Global, 0, &v) == noErr && v == 1.0f;
        CloseComponent(u);
        return ok;
    });
    if (done.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "the open lock was left held";
        std::quick_exit(1);
    }
    return done.get();
}

TEST(AuOpenFailure, EveryFailedAllocationGivesMemFullAndFreesTheLock) {
    tandrelComponent();  // load and register before counting
    gCounted = 0;
    gCounting = true;
    AudioUnit probe = nullptr;
    ASSERT_EQ(OpenAComponent(tandrelComponent(), &probe), noErr);
    gCounting = false;
    const long allocations = gCounted.load();
    CloseComponent(probe);
    ASSERT_GE(allocations, 3) << "the instance record, the object and its storage";

    for (long k = 1; k <= allocations; ++k) {
        AudioUnit u = reinterpret_cast<AudioUnit>(0x1);
        gFailAt = k;
        const OSErr result = OpenAComponent(tandrelComponent(), &u);
        gFailAt = 0;
        EXPECT_EQ(result, memFullErr) << "allocation " << k << " of " << allocations;
        EXPECT_EQ(u, nullptr) << "allocation " << k;
        if (u != nullptr && result == noErr) CloseComponent(u);
        EXPECT_TRUE(openWorksWithin(std::chrono::seconds(10))) << "after failing allocation " << k;
    }
}

TEST(AuOpenFailure, InitializeOutOfMemoryIsReportedAndRetried) {
    Unit unit;
    SignalSource source = makeSignal(1024, 1);
    unit.connect(source);
    gFailAt = 1;
    EXPECT_EQ(AudioUnitInitialize(unit.get()), memFullErr);
    gFailAt = 0;
    std::vector<float> l(64), r(64);
    EXPECT_EQ(unit.render(64, l.data(), r.data()), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
    EXPECT_EQ(unit.render(64, l.data(), r.data()), noErr);
}

}  // namespace
}  // namespace tandrel::test
