// Each stage's schedules, in every encoding this processor runs, against the
// stage's plain form, bit for bit: outputs and state, over block lengths
// around the schedules' edges, from ordinary, poisoned and huge finite state.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "KernelHarness.h"
#include "core/Encodings.h"
#include "core/OneFrameBlock.h"
#include "core/OutputClipper.h"

namespace tandrel {
namespace {

using lanes::Pair;

// Pairs aligned as the kernel's own buffers are, also where the C library
// aligns allocations to 8 bytes only (32-bit Windows).
template <class T>
struct AlignedAllocator {
    using value_type = T;
    AlignedAllocator() = default;
    template <class U>
    AlignedAllocator(const AlignedAllocator<U>&) {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t(alignof(T))); }
    bool operator==(const AlignedAllocator&) const { return true; }
};
using Pairs = std::vector<Pair, AlignedAllocator<Pair>>;

constexpr std::size_t kLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 63, 64, 65, 127, 128, 129, 4096};

// The state a stage starts from: as a signal leaves it, with one value not a
// number or infinite, or with finite values so large that their sums overflow.
enum class Start { Ordinary, Poisoned, HugeFinite };
constexpr Start kStarts[] = {Start::Ordinary, Start::Poisoned, Start::HugeFinite};
const char* startName(Start s) {
    return s == Start::Ordinary ? "ordinary" : s == Start::Poisoned ? "poisoned" : "huge finite";
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Pairs stereoNoise(std::size_t n, double amplitude, std::uint32_t seed) {
    test::TestNoise noise(seed);
    Pairs v(n);
    for (Pair& p : v) {
        const double l = noise.next(amplitude);
        p = lanes::pair(l, noise.next(amplitude));
    }
    return v;
}

template <class T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Where a schedule's output first differs from the plain form's, or "".
std::string firstDifference(const Pairs& got, const std::vector<double>& left,
                            const std::vector<double>& right) {
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (test::bitsOf(lanes::left(got[i])) != test::bitsOf(left[i]))
            return "left, frame " + std::to_string(i);
        if (test::bitsOf(lanes::right(got[i])) != test::bitsOf(right[i]))
            return "right, frame " + std::to_string(i);
    }
    return "";
}

template <class Encoding>
class StageEncodings : public ::testing::Test {
protected:
    void SetUp() override {
        if (!encodingSupported(Encoding::kEncoding))
            GTEST_SKIP() << encodingName(Encoding::kEncoding) << " is not run here";
    }
};

struct EncodingNames {
    template <class Encoding>
    static std::string GetName(int) {
        return encodingName(Encoding::kEncoding);
    }
};

#if TANDREL_X86
using Encodings = ::testing::Types<Sse2Encoding, Avx2Encoding>;
#else
using Encodings = ::testing::Types<NeonEncoding>;
#endif
TYPED_TEST_SUITE(StageEncodings, Encodings, EncodingNames);

struct Crossovers {
    Crossover high, mid, low;
    BandNetworkDesign d;
};

Crossovers bandNetworkFrom(Start start, const ParameterValues& p) {
    Crossovers c;
    c.d = CrossoverDesign::design(p, 44100.0, c.high, c.mid, c.low);
    for (const Pair& x : stereoNoise(300, 0.7, 17)) {
        BandNetwork::step<LeftChannel>(c.high, c.mid, c.low, c.d, lanes::left(x));
        BandNetwork::step<RightChannel>(c.high, c.mid, c.low, c.d, lanes::right(x));
    }
    if (start == Start::Poisoned) {
        c.mid.sections[1].s2R = kNaN;
        c.low.onePoleL = -kInf;
    } else if (start == Start::HugeFinite) {
        double sign = 1.0;
        for (Crossover* x : {&c.high, &c.mid, &c.low}) {
            for (BiquadSection& s : x->sections) s.s1L = s.s2L = s.s1R = s.s2R = (sign = -sign) * 1e300;
            x->onePoleL = x->onePoleR = 1.5e308;
        }
    }
    return c;
}

const ParameterValues kBusy{0.62f, 0.41f, 0.57f, 0.66f, 0.48f, 0.55f, 0.43f, 0.52f, 0.3f, 0.5f};

// The plain band network on both channels, frame by frame.
void plainBands(Crossovers& c, const Pairs& in, std::vector<double>& left,
                std::vector<double>& right) {
    for (const Pair& x : in) {
        left.push_back(BandNetwork::step<LeftChannel>(c.high, c.mid, c.low, c.d, lanes::left(x)));
        right.push_back(
            BandNetwork::step<RightChannel>(c.high, c.mid, c.low, c.d, lanes::right(x)));
    }
}

// The block schedule also calls prepareFrame(i) once per frame, in order,
// before the frame enters the first pass: here it writes the frame's input
// over a value that would poison any pass it reached first.
TYPED_TEST(StageEncodings, BandPassesMatchThePlainForm) {
    for (const ParameterValues& p : {defaultParameterValues(), kBusy})
        for (const Start start : kStarts)
            for (const std::size_t n : kLengths) {
                SCOPED_TRACE(std::string(startName(start)) + ", " + std::to_string(n) + " frames");
                Crossovers fast = bandNetworkFrom(start, p), plain = fast;
                const Pairs in = stereoNoise(n, 0.9, static_cast<std::uint32_t>(n + 1));
                Pairs work(n, lanes::broadcast<Pair>(kNaN));
                std::size_t prepared = 0;
                const bool marked = TypeParam::BandPasses::run(
                    work.data(), n, fast.d, fast.high, fast.mid, fast.low, [&](std::size_t i) {
                        EXPECT_EQ(i, prepared++);
                        work[i] = in[i];
                    });
                EXPECT_EQ(prepared, n);
                std::vector<double> left, right;
                plainBands(plain, in, left, right);
                ASSERT_EQ(firstDifference(work, left, right), "");
                EXPECT_TRUE(sameBytes(fast.high, plain.high));
                EXPECT_TRUE(sameBytes(fast.mid, plain.mid));
                EXPECT_TRUE(sameBytes(fast.low, plain.low));
                if (marked) {  // a quick test passed only by finite memories
                    for (const Crossover* c : {&fast.high, &fast.mid, &fast.low})
                        EXPECT_TRUE(memoriesFinite(*c));
                }
            }
}

// A block of one frame runs the band network with the memories in place;
// here frame after frame, as one-frame blocks follow each other.
TYPED_TEST(StageEncodings, OneFrameBandsMatchThePlainForm) {
    for (const ParameterValues& p : {defaultParameterValues(), kBusy})
        for (const Start start : kStarts) {
            SCOPED_TRACE(startName(start));
            Crossovers fast = bandNetworkFrom(start, p), plain = fast;
            const Pairs in = stereoNoise(129, 0.9, 5);
            Pairs out;
            bool allMarked = true;
            for (const Pair& x : in) {
                Pair sum = lanes::broadcast<Pair>(0.0);
                out.push_back(TypeParam::OneFrameBands::run(fast.d, fast.high, fast.mid, fast.low,
                                                            x, sum));
                allMarked = allMarked && lanes::markedFinite(lanes::finiteMark(sum));
            }
            std::vector<double> left, right;
            plainBands(plain, in, left, right);
            ASSERT_EQ(firstDifference(out, left, right), "");
            EXPECT_TRUE(sameBytes(fast.high, plain.high));
            EXPECT_TRUE(sameBytes(fast.mid, plain.mid));
            EXPECT_TRUE(sameBytes(fast.low, plain.low));
            EXPECT_EQ(allMarked, start == Start::Ordinary);
        }
}

DynamicsState dynamicsFrom(Start start, const DynamicsDesign& d) {
    DynamicsState s;
    for (const Pair& x : stereoNoise(3000, 0.8, 23)) {
        double l = lanes::left(x), r = lanes::right(x);
        Dynamics::step(s, d, l, r);
    }
    if (start == Start::Poisoned) {
        s.slowHistR[1] = kNaN;
        s.fastSumL = kInf;
    } else if (start == Start::HugeFinite) {
        s.slowHistL[1] = s.fastHistL[1] = s.slowHistR[2] = 1.5e308;
        s.fastSumR = 1.7e308;
    }
    return s;
}

// Thresh 1 leaves the signal alone, 0.3 works both windows, 0 gives
// windows of one frame, which roll over on every frame.
constexpr float kThresholds[] = {1.0f, 0.3f, 0.0f};

// The plain dynamics on both channels, frame by frame.
void plainDynamics(DynamicsState& s, const DynamicsDesign& d, const Pairs& in,
                   std::vector<double>& left, std::vector<double>& right) {
    for (const Pair& x : in) {
        double l = lanes::left(x), r = lanes::right(x);
        Dynamics::step(s, d, l, r);
        left.push_back(l);
        right.push_back(r);
    }
}

TYPED_TEST(StageEncodings, DynamicsMatchThePlainForm) {
    using Windows = typename TypeParam::Windows;
    for (const float thresh : kThresholds)
        for (const Start start : kStarts)
            for (const std::size_t n : kLengths) {
                SCOPED_TRACE("Thresh " + std::to_string(thresh) + ", " + startName(start) + ", " +
                             std::to_string(n) + " frames");
                const DynamicsDesign d = DynamicsDesign::make(thresh, 1.0);
                DynamicsState fast = dynamicsFrom(start, d), plain = fast;
                Pairs work = stereoNoise(n, 1.2, static_cast<std::uint32_t>(n + 7));
                const Pairs in = work;
                Windows windows(fast);
                windows.run(work.data(), n, d);
                windows.store(fast);
                std::vector<double> left, right;
                plainDynamics(plain, d, in, left, right);
                ASSERT_EQ(firstDifference(work, left, right), "");
                EXPECT_TRUE(sameBytes(fast, plain));
                if (windows.markedFinite()) {
                    EXPECT_TRUE(fast.allValuesFinite());
                }
            }
}

// A block of one frame loads the windows, runs one frame and stores them.
TYPED_TEST(StageEncodings, OneFrameDynamicsMatchThePlainForm) {
    using Windows = typename TypeParam::Windows;
    for (const float thresh : kThresholds)
        for (const Start start : kStarts) {
            SCOPED_TRACE("Thresh " + std::to_string(thresh) + ", " + startName(start));
            const DynamicsDesign d = DynamicsDesign::make(thresh, 1.0);
            DynamicsState fast = dynamicsFrom(start, d), plain = fast;
            const Pairs in = stereoNoise(129, 1.2, 31);
            Pairs out;
            for (const Pair& x : in) {
                Windows windows(fast);
                out.push_back(windows.frame(x, typename Windows::Block(d)));
                windows.store(fast);
            }
            std::vector<double> left, right;
            plainDynamics(plain, d, in, left, right);
            ASSERT_EQ(firstDifference(out, left, right), "");
            EXPECT_TRUE(sameBytes(fast, plain));
        }
}

// The clipper has one stereo form, shared by the encodings: frame after
// frame in registers for a block, and in place for a block of one frame.
TEST(ClipperEncoding, PairedStepsMatchThePlainForm) {
    for (const std::int32_t clipSpan : {1, 2, 32})
        for (const Start start : kStarts)
            for (const std::size_t n : kLengths) {
                SCOPED_TRACE(std::string(startName(start)) + ", " + std::to_string(n) +
                             " frames, span " + std::to_string(clipSpan));
                StripState plain;
                plain.heldSampleL = 0.95;
                plain.clippedHighL = true;
                plain.heldSampleR = -0.3;
                if (start == Start::Poisoned) plain.heldSampleR = kNaN;
                if (start == Start::HugeFinite) plain.heldSampleL = 1.6e308;
                StripState inPlace = plain;
                PairClipper clipper(plain.heldSampleL, plain.clippedHighL, plain.clippedLowL,
                                    plain.heldSampleR, plain.clippedHighR, plain.clippedLowR);
                // Loud stretches that clip, quiet ones that do not.
                Pairs in = stereoNoise(n, 1.0, static_cast<std::uint32_t>(n + 3));
                for (std::size_t i = 0; i < n; ++i)
                    if (i / 16 % 2) in[i] = in[i] * lanes::broadcast<Pair>(1.6);
                const Pairs noise = stereoNoise(n, 2147483647.0, 77);
                Pairs registers, oneFrame;
                std::vector<double> left, right;
                for (std::size_t i = 0; i < n; ++i) {
                    const Pair u = lanes::abs(noise[i]) + lanes::broadcast<Pair>(2147483648.0);
                    registers.push_back(clipper.step(in[i], u, clipSpan));
                    oneFrame.push_back(clipOneFrame(inPlace, in[i], u, clipSpan));
                    left.push_back(OutputClipper::clip(lanes::left(in[i]), lanes::left(u), clipSpan,
                                                       plain.heldSampleL, plain.clippedHighL,
                                                       plain.clippedLowL));
                    right.push_back(OutputClipper::clip(lanes::right(in[i]), lanes::right(u),
                                                        clipSpan, plain.heldSampleR,
                                                        plain.clippedHighR, plain.clippedLowR));
                }
                ASSERT_EQ(firstDifference(registers, left, right), "");
                ASSERT_EQ(firstDifference(oneFrame, left, right), "");
                StripState stored = plain;
                clipper.store(stored.heldSampleL, stored.clippedHighL, stored.clippedLowL,
                              stored.heldSampleR, stored.clippedHighR, stored.clippedLowR);
                EXPECT_EQ(test::differingStateGroups(stored, plain), "");
                EXPECT_EQ(test::differingStateGroups(inPlace, plain), "");
            }
}

}  // namespace
}  // namespace tandrel
