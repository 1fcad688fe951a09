#pragma once
// A Component Manager call packed into its parameter block: the selector, the
// instance and each argument in a slot of its own, in the layout of the
// machine's word size (see ComponentParameters).

#include <CoreServices/CoreServices.h>

#include <cstddef>
#include <cstring>

inline long* packedSlots(ComponentParameters* cp) {
    return reinterpret_cast<long*>(reinterpret_cast<char*>(cp) +
                                   offsetof(ComponentParameters, params));
}

inline ComponentInstance packedInstance(ComponentParameters* cp) {
    const long* slots = packedSlots(cp);
#if __LP64__
    const long slot = slots[0];
#else
    const long slot = slots[cp->paramSize / sizeof(long)];
#endif
    ComponentInstance ci;
    static_assert(sizeof ci <= sizeof slot);
    std::memcpy(&ci, &slot, sizeof ci);
    return ci;
}

template <std::size_t ArgumentCount>
class PackedCall {
public:
    template <class... Args>
    PackedCall(ComponentInstance ci, SInt16 what, Args... args) {
        static_assert(sizeof...(Args) == ArgumentCount);
        ComponentParameters* cp = parameters();
        cp->flags = 0;
        cp->paramSize = static_cast<UInt8>(ArgumentCount * sizeof(long));
        cp->what = what;
        [[maybe_unused]] std::size_t index = 0;
        (put(index++, args), ...);
#if __LP64__
        store(0, ci);
#else
        store(ArgumentCount, ci);
#endif
    }

    ComponentParameters* parameters() { return reinterpret_cast<ComponentParameters*>(bytes_); }

private:
    // The index-th argument of the call, counted from the first.
    template <class T>
    void put(std::size_t index, T value) {
#if __LP64__
        store(index + 1, value);
#else
        store(ArgumentCount - 1 - index, value);
#endif
    }

    template <class T>
    void store(std::size_t slot, T value) {
        static_assert(sizeof(T) <= sizeof(long));
        std::memcpy(packedSlots(parameters()) + slot, &value, sizeof value);
    }

    alignas(ComponentParameters) unsigned char bytes_[offsetof(ComponentParameters, params) +
                                                      (ArgumentCount + 1) * sizeof(long)] = {};
};
