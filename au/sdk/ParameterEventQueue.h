#pragma once
// A fixed ring of parameter events that any number of threads fill and the
// render empties, without a lock and without allocating.
//
// Every slot carries a sequence number that says whose turn it is: at queue
// position p (the slot p modulo the capacity) a producer may write while the
// number is p, and a consumer may read once it is p + 1; the consumer then
// sets p + capacity, the producer's turn one lap on. The events of one
// scheduling call take consecutive positions, claimed together, so a call is
// queued whole or not at all, and is taken out whole, in one render.

#include <AudioUnit/AudioUnit.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class ParameterEventQueue {
public:
    static constexpr UInt32 kCapacity = 256;

    ParameterEventQueue() {
        for (UInt32 i = 0; i < kCapacity; ++i)
            mSlots[i].sequence.store(i, std::memory_order_relaxed);
    }
    ParameterEventQueue(const ParameterEventQueue&) = delete;
    ParameterEventQueue& operator=(const ParameterEventQueue&) = delete;

    // Queues the events of one call; false, with nothing queued, when they do
    // not all fit.
    bool Push(const AudioUnitParameterEvent* events, UInt32 count) {
        if (count == 0) return true;
        if (count > kCapacity) return false;
        std::uint64_t position = mTail.load(std::memory_order_relaxed);
        for (;;) {
            bool behind = false;
            for (UInt32 i = 0; i < count && !behind; ++i) {
                const std::uint64_t sequence =
                    slot(position + i).sequence.load(std::memory_order_acquire);
                if (sequence < position + i) return false;  // still holds an event not taken out
                behind = sequence > position + i;           // another producer claimed it first
            }
            if (behind) {
                position = mTail.load(std::memory_order_relaxed);
                continue;
            }
            // A free slot stays free until its position is claimed, which
            // would make this exchange fail.
            if (mTail.compare_exchange_weak(position, position + count, std::memory_order_relaxed))
                break;
        }
        for (UInt32 i = 0; i < count; ++i) {
            Slot& s = slot(position + i);
            s.event = events[i];
            s.remaining.store(count - i, std::memory_order_relaxed);
            s.sequence.store(position + i + 1, std::memory_order_release);
        }
        return true;
    }

    // Hands the events of the oldest call to take, one by one, if the whole
    // call has been queued and has at most `room` events; returns how many it
    // handed, 0 when it handed none.
    template <class Take>
    UInt32 PopCall(UInt32 room, Take&& take) {
        std::uint64_t position = mHead.load(std::memory_order_relaxed);
        UInt32 count;
        for (;;) {
            const std::uint64_t sequence = slot(position).sequence.load(std::memory_order_acquire);
            if (sequence < position + 1) return 0;  // empty, or the call is still being written
            if (sequence > position + 1) {          // another consumer took it
                position = mHead.load(std::memory_order_relaxed);
                continue;
            }
            count = slot(position).remaining.load(std::memory_order_relaxed);
            if (count > room) return 0;
            // The call's last event is published last.
            if (slot(position + count - 1).sequence.load(std::memory_order_acquire) !=
                position + count)
                return 0;
            if (mHead.compare_exchange_weak(position, position + count, std::memory_order_relaxed))
                break;
        }
        for (UInt32 i = 0; i < count; ++i) {
            Slot& s = slot(position + i);
            take(s.event);
            s.sequence.store(position + i + kCapacity, std::memory_order_release);
        }
        return count;
    }

private:
    static_assert((kCapacity & (kCapacity - 1)) == 0, "positions map to slots by masking");

    struct Slot {
        std::atomic<std::uint64_t> sequence{0};
        std::atomic<UInt32> remaining{0};  // events of the call from this one on
        AudioUnitParameterEvent event{};
    };
    Slot& slot(std::uint64_t position) { return mSlots[position & (kCapacity - 1)]; }

    // A cache line of padding before each position keeps the producers'
    // position, the consumer's and the slots on lines of their own, without
    // asking the allocator for more than its usual alignment (the oldest
    // macOS the unit runs on has no aligned operator new).
    static constexpr std::size_t kCacheLine = 64;

    std::array<Slot, kCapacity> mSlots;
    [[maybe_unused]] char mPaddingBeforeTail[kCacheLine];
    std::atomic<std::uint64_t> mTail{0};  // the next position to write
    [[maybe_unused]] char mPaddingBeforeHead[kCacheLine];
    std::atomic<std::uint64_t> mHead{0};  // the next position to read
};
