#pragma once
// The benchmarks' input: one reproducible stereo noise of about +-0.3, the
// same for every benchmark that measures on noise.

#include <cstdint>

namespace tandrel {

class BenchNoise {
public:
    template <class Sample>
    void next(Sample& left, Sample& right) {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        left = static_cast<Sample>(static_cast<std::int32_t>(x_) * 1.4e-10);
        right = static_cast<Sample>(static_cast<std::int32_t>(x_ * 2654435761u) * 1.4e-10);
    }
    std::uint32_t word() const { return x_; }

private:
    std::uint32_t x_ = 2463534242u;
};

}  // namespace tandrel
