// Each stage's schedules, in every encoding this processor runs, against the
// stage's plain form, bit for bit: outputs and state, over block lengths
// around the schedules' edges, from ordinary, poisoned and huge finite state.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "KernelHarness.h"
#include "core/OneFrameBlock.h"
#include "core/schedules/Encodings.h"
#include "core/stages/OutputClipper.h"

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
using Encodings = ::testing::Types<Sse2Encoding, Avx2Encoding, Avx512Encoding>;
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
            for (BiquadSection& s : x->sections)
                s.s1L = s.s2L = s.s1R = s.s2R = (sign = -sign) * 1e300;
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
                out.push_back(
                    TypeParam::OneFrameBands::run(fast.d, fast.high, fast.mid, fast.low, x, sum));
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
// The shaper's schedule against the plain curve on each channel, with the
// values off the curve, the ends of it and the quietest guarded inputs
// scattered through the frames, so each lands in every lane position.
TYPED_TEST(StageEncodings, ShaperMatchesThePlainForm) {
    const double specials[] = {
        0.0,  -0.0,  1.0,    -1.0, 1.5, -kInf, kInf, kNaN, 1e-23, -3e-17, 0x1.fffffffffffffp-1,
        -0.5, 0.001, -1e-300};
    for (const std::size_t n : kLengths) {
        SCOPED_TRACE(std::to_string(n) + " frames");
        Pairs work = stereoNoise(n, 1.2, static_cast<std::uint32_t>(3 * n + 1));
        for (std::size_t i = 0; i < n; i += 3) {
            const double special = specials[i % std::size(specials)];
            work[i] = (i & 1) ? lanes::pair(lanes::left(work[i]), special)
                              : lanes::pair(special, lanes::right(work[i]));
        }
        std::vector<double> left, right;
        for (const Pair& x : work) {
            left.push_back(InputConditioning::shape(lanes::left(x)));
            right.push_back(InputConditioning::shape(lanes::right(x)));
        }
        TypeParam::Shaper::run(work.data(), n);
        ASSERT_EQ(firstDifference(work, left, right), "");
    }
}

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

// The pair's operations give SSE2's results in every build, bit for bit:
// minpd and maxpd return the second operand where either is not a number
// and where the two are equal (the zeros included), and the kernel's fmax
// keeps the first where the second is not a number. Each case runs in
// either lane, beside a partner of ordinary values.
TEST(PairOperations, MinimumMaximumAndComparisonsFollowSse2) {
    const double nanA = std::bit_cast<double>(0x7ff8000000000001ull);
    const double nanB = std::bit_cast<double>(0xfff8000000000002ull);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double a, b;
        double min, max, fmax;  // minpd, maxpd, the kernel's fmax
        bool less, greater, lessOrEqual, equal, notLess;
    };
    const Case cases[] = {
        {nanA, 1.0, 1.0, 1.0, 1.0, false, false, false, false, true},
        {1.0, nanB, nanB, nanB, 1.0, false, false, false, false, true},
        {nanA, nanB, nanB, nanB, nanA, false, false, false, false, true},
        {0.0, -0.0, -0.0, -0.0, -0.0, false, false, true, true, true},
        {-0.0, 0.0, 0.0, 0.0, 0.0, false, false, true, true, true},
        {1.0, 2.0, 1.0, 2.0, 2.0, true, false, true, false, false},
        {2.0, 1.0, 1.0, 2.0, 2.0, false, true, false, false, true},
        {-inf, inf, -inf, inf, inf, true, false, true, false, false},
        {3.0, 3.0, 3.0, 3.0, 3.0, false, false, true, true, true},
    };
    const auto lane = [](Pair p, int i) { return i == 0 ? lanes::left(p) : lanes::right(p); };
    const auto maskLane = [&](Pair mask, int i) {
        const std::uint64_t bits = test::bitsOf(lane(mask, i));
        EXPECT_TRUE(bits == 0 || bits == ~0ull) << "a lane mask is all ones or all zeros";
        return bits != 0;
    };
    for (const Case& c : cases)
        for (int i = 0; i < 2; ++i) {
            const Pair a = i == 0 ? lanes::pair(c.a, 5.0) : lanes::pair(5.0, c.a);
            const Pair b = i == 0 ? lanes::pair(c.b, 6.0) : lanes::pair(6.0, c.b);
            const std::string at =
                std::to_string(c.a) + ", " + std::to_string(c.b) + " in lane " + std::to_string(i);
            EXPECT_EQ(test::bitsOf(lane(lanes::fminNumber(a, b), i)), test::bitsOf(c.min)) << at;
            EXPECT_EQ(test::bitsOf(lane(lanes::fmaxNumber(a, b), i)), test::bitsOf(c.max)) << at;
            EXPECT_EQ(test::bitsOf(lane(lanes::fmax(a, b), i)), test::bitsOf(c.fmax)) << at;
            EXPECT_EQ(maskLane(lanes::less(a, b), i), c.less) << at;
            EXPECT_EQ(maskLane(lanes::greater(a, b), i), c.greater) << at;
            EXPECT_EQ(maskLane(lanes::lessOrEqual(a, b), i), c.lessOrEqual) << at;
            EXPECT_EQ(maskLane(lanes::equal(a, b), i), c.equal) << at;
            EXPECT_EQ(maskLane(lanes::notLess(a, b), i), c.notLess) << at;
            EXPECT_EQ(maskLane(lanes::notANumber(a), i), c.a != c.a) << at;
            // The partner lane: 5 against 6.
            EXPECT_EQ(lane(lanes::fmax(a, b), 1 - i), 6.0) << at;
            EXPECT_TRUE(maskLane(lanes::less(a, b), 1 - i)) << at;
        }
}

// Masks built from flags and read back, and the masked selections.
TEST(PairOperations, MasksSelectionsAndFiniteValues) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    for (const bool l : {false, true})
        for (const bool r : {false, true}) {
            const Pair mask = lanes::laneMask(l, r);
            EXPECT_EQ(lanes::signBits(mask), int(l) | int(r) << 1);
            EXPECT_EQ(lanes::anyLane(mask), l || r);
            EXPECT_EQ(lanes::allLanes(mask), l && r);
            const Pair chosen = lanes::select(mask, lanes::pair(1.0, 2.0), lanes::pair(-0.0, nan));
            EXPECT_EQ(test::bitsOf(lanes::left(chosen)), test::bitsOf(l ? 1.0 : -0.0));
            EXPECT_EQ(lanes::right(chosen) == 2.0, r);
            const Pair kept = lanes::keepWhere(mask, lanes::pair(-3.0, nan));
            EXPECT_EQ(test::bitsOf(lanes::left(kept)), test::bitsOf(l ? -3.0 : 0.0));
            EXPECT_EQ(std::isnan(lanes::right(kept)), r);
        }
    EXPECT_EQ(lanes::signBits(lanes::pair(-0.0, 1.0)), 1);
    EXPECT_EQ(lanes::signBits(lanes::negate(lanes::pair(-0.0, 1.0))), 2);
    EXPECT_EQ(test::bitsOf(lanes::right(lanes::abs(lanes::pair(0.0, -nan)))),
              test::bitsOf(std::fabs(-nan)));
    const Pair finite = lanes::finiteOrZero(lanes::pair(-inf, -2.5));
    EXPECT_EQ(test::bitsOf(lanes::left(finite)), test::bitsOf(0.0));
    EXPECT_EQ(lanes::right(finite), -2.5);
    EXPECT_EQ(test::bitsOf(lanes::left(lanes::finiteOrZero(lanes::pair(nan, 0.0)))),
              test::bitsOf(0.0));
    EXPECT_TRUE(
        lanes::markedFinite(lanes::finiteMark(lanes::pair(1e300, -0.0), lanes::pair(-1e300, 7.0))));
    EXPECT_FALSE(
        lanes::markedFinite(lanes::finiteMark(lanes::pair(1.0, 2.0), lanes::pair(3.0, inf))));
    EXPECT_FALSE(lanes::markedFinite(lanes::finiteMark(lanes::pair(nan, 2.0))));
    double stored[3] = {9.0, 9.0, 9.0};
    lanes::store(stored + 1, lanes::pair(1.0, 2.0));
    EXPECT_EQ(stored[0], 9.0);
    EXPECT_EQ(stored[1], 1.0);
    EXPECT_EQ(stored[2], 2.0);
}

}  // namespace
}  // namespace tandrel
