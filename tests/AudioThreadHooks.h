#pragma once
// Hooks that count heap allocations and lock acquisitions made by the thread
// that arms them. The test program defines malloc and friends and
// pthread_mutex_lock itself, so calls from every library it loads (a plug-in
// included) pass through them.

namespace tandrel::test {

struct AudioThreadCounts {
    long allocations = 0;
    long locks = 0;
};

// Counting runs on the constructing thread for the object's lifetime.
class AudioThreadWatch {
public:
    AudioThreadWatch();
    ~AudioThreadWatch();
    AudioThreadWatch(const AudioThreadWatch&) = delete;
    AudioThreadWatch& operator=(const AudioThreadWatch&) = delete;
    AudioThreadCounts counts() const;
};

}  // namespace tandrel::test
