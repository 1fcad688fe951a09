// The VST plug-in through its entry and its record, as a host drives it: a
// run of dispatcher calls with any opcode, index, value and option,
// parameter writes, chunk restores and blocks of any frame count in
// separate, in-place and crossed buffers, single and double precision.
//
// Beside the plug-in runs a model of what it must hold: the ten values, the
// sample rate, the program name and a kernel of its own seeded as the
// plug-in's. Every block's output must be the model kernel's, bit for bit,
// and under the ceiling. A pointer argument gets what a host hands over: a
// text buffer of the VST size with guard bytes behind it, a chunk of exactly
// the announced length, a zero-terminated query.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "VstTestHost.h"
#include "core/StripKernel.h"
#include "params/StateChunk.h"
#include "vst/sdk/AEffect.h"

namespace {

using namespace tandrel;
using fuzz::sameBits;
using vst::AEffect;
using vst::VstInt32;
using vst::VstIntPtr;

// The sample rate arrives in opt, so the model in dispatchAny takes it over just as it does for
// effSetSampleRate.
constexpr VstInt32 effSetBlockSizeAndSampleRate = 43;

// Answers the version query and gives 0 to every other request, so the plug-in has to work with a
// host that offers nothing more.
VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}

// Gives 0 even to the version query. An entry called with this callback must return null, which
// the last kind of step in the main loop checks.
VstIntPtr VSTCALLBACK tooOldHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}

// The static local loads the library on the first call, and each later input in the same process
// uses that one load.
const vsthost::PluginLibrary& plugin() {
    static const vsthost::PluginLibrary library(TANDREL_VST_PLUGIN);
    return library;
}

// A host's text buffer: `size` bytes for the plug-in, then guard bytes, all
// set to a pattern no answer writes.
class TextBuffer {
public:
    // The pattern must not be zero: terminatedWithin can then find a zero only if the plug-in
    // wrote one.
    static constexpr unsigned char kPattern = 0xA5;
    // An overrun of up to 16 bytes lands in the guard and shows up in guardIntact; a longer one
    // leaves the vector's storage.
    static constexpr std::size_t kGuard = 16;

    explicit TextBuffer(std::size_t size) : size_(size), bytes_(size + kGuard, kPattern) {}
    char* data() { return reinterpret_cast<char*>(bytes_.data()); }
    bool guardIntact() const {
        for (std::size_t i = size_; i < bytes_.size(); ++i)
            if (bytes_[i] != kPattern) return false;
        return true;
    }
    // Covers the guard bytes as well as the buffer, so a write anywhere in the allocation counts.
    bool untouched() const {
        for (unsigned char b : bytes_)
            if (b != kPattern) return false;
        return true;
    }
    // The text, zero bytes after it and the terminating zero: `size` bytes in all.
    bool holdsPadded(const std::string& text) const {
        // A text as long as the buffer leaves no room for its terminating zero, so it can't have
        // been stored whole.
        if (text.size() >= size_) return false;
        // With a 9-byte buffer and a text of 4 characters, bytes 0 to 3 must be the text and bytes
        // 4 to 8 zero. Characters are compared as unsigned char, because a negative char would
        // never equal the stored byte.
        for (std::size_t i = 0; i < size_; ++i)
            if (bytes_[i] != (i < text.size() ? static_cast<unsigned char>(text[i]) : 0))
                return false;
        return guardIntact();
    }
    bool terminatedWithin() const { return std::memchr(bytes_.data(), 0, size_) != nullptr; }

private:
    std::size_t size_;
    std::vector<unsigned char> bytes_;
};

// Sizes of the host's buffers: the VST text limits plus the terminating zero.
constexpr std::size_t kParamTextBuffer = vst::kVstMaxParamStrLen + 1;
constexpr std::size_t kProgramNameBuffer = vst::kVstMaxProgNameLen + 1;
constexpr std::size_t kEffectNameBuffer = vst::kVstMaxEffectNameLen + 1;
constexpr std::size_t kVendorBuffer = vst::kVstMaxVendorStrLen + 1;

// Models a bounded copy: a longer text is cut to limit characters, and strnlen never looks beyond
// them for the zero.
std::string strncpyText(const char* text, std::size_t limit) {
    return std::string(text, strnlen(text, limit));
}

// One plug-in instance together with the model it is compared with. open must come before any
// other call, and after close the effect pointer is null until open runs again. Each step that
// changes the plug-in must make the same change here, or the next comparison fails.
struct Session {
    AEffect* effect = nullptr;
    ParameterValues values{};
    float sampleRate = 0.0f;
    std::string programName;
    // Carries its state from block to block like the plug-in's kernel, and is shared by the float
    // and double calls, so it must process the same blocks in the same order. open resets it
    // rather than building a new one.
    std::unique_ptr<StripKernel<VstRules>> reference = std::make_unique<StripKernel<VstRules>>();
    // Stays the same when effClose reopens the plug-in, so each instance within a session starts
    // from the same random state.
    unsigned seed = 1;

    // Both kernels draw their seeds from the same state of rand().
    void open(const char* entryName) {
        auto entry = plugin().entry(entryName);
        FUZZ_REQUIRE(entry != nullptr);
        std::srand(seed);
        effect = entry(host);
        FUZZ_REQUIRE(effect != nullptr);
        FUZZ_REQUIRE(effect->magic == vst::kEffectMagic && effect->numParams == 10 &&
                     effect->numInputs == 2 && effect->numOutputs == 2 &&
                     effect->numPrograms == 0 &&
                     effect->uniqueID == vst::fourCharCode('t', 'd', 'r', 'l'));
        // Creating the plug-in may have drawn numbers from rand(), so the sequence is rewound
        // before the reference resets. A call to rand() between this line and the reset would put
        // the two kernels out of step.
        std::srand(seed);
        reference->reset();
        // What a new instance must hold before the host sets anything. Reopening brings the model
        // back to this point, whatever was set on the closed instance.
        values = defaultParameterValues();
        sampleRate = 44100.0f;
        programName = "Default";
    }

    void close() {
        FUZZ_REQUIRE(effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f) == 1);
        effect = nullptr;
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    // Compares bits rather than numbers, so a NaN matches itself and -0.0 is told apart from 0.0.
    void requireValues() const {
        for (VstInt32 i = 0; i < 10; ++i)
            FUZZ_REQUIRE(
                sameBits(effect->getParameter(effect, i), values[static_cast<std::size_t>(i)]));
    }
};

// Choices 2 and 3 both reach the default, so half the range gives raw bit patterns, which include
// NaNs, infinities and denormals.
float anyFloat(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeProbability<float>();
    case 1: {
        // One list serves parameter values and sample rates alike, since the same opt goes out
        // with every opcode; hence the negative, tiny and huge entries.
        constexpr float kTypical[] = {0.0f,      -0.0f,    0.5f,     1.0f,      22050.0f,
                                      44100.0f,  48000.0f, 96000.0f, 192000.0f, 1.0f,
                                      -44100.0f, 1e-30f,   1e30f};
        return kTypical[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTypical) - 1)];
    }
    default: return fuzz::fromBits<float>(in.ConsumeIntegral<std::uint32_t>());
    }
}

// The narrow range runs two past each end of the valid indices 0 to 9, and the other branch takes
// any 32-bit value.
VstInt32 anyIndex(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<VstInt32>(-2, 11)
                            : in.ConsumeIntegral<VstInt32>();
}

bool isParameterIndex(VstInt32 index) { return index >= 0 && index < 10; }

// Cut at the first zero byte because the plug-in sees a C string: characters after that zero would
// be in the model's text but not in the plug-in's.
std::string zeroTerminatedText(FuzzedDataProvider& in, std::size_t longest) {
    std::string text = in.ConsumeRandomLengthString(longest);
    return text.substr(0, text.find('\0'));
}

// Sends one dispatcher call and applies its expected effect to the model. The opcode decides which
// pointer is passed, since a plug-in may read or write through it. Apart from effClose, every
// opcode ends with a check of all ten values, so one that should leave them alone is caught if it
// doesn't.
void dispatchAny(Session& s, FuzzedDataProvider& in) {
    const VstInt32 opcode = in.ConsumeBool() ? in.ConsumeIntegralInRange<VstInt32>(0, 80)
                                             : in.ConsumeIntegral<VstInt32>();
    const VstInt32 index = anyIndex(in);
    const VstIntPtr value = in.ConsumeBool() ? in.ConsumeIntegralInRange<VstIntPtr>(-2, 4096)
                                             : in.ConsumeIntegral<VstIntPtr>();
    const float opt = anyFloat(in);

    switch (opcode) {
    case vst::effClose:
        // The instance is gone after this, so a new one is opened at once and the rest of the run
        // has a live effect. open resets the model too, and the final value check is skipped.
        s.close();
        s.open(in.ConsumeBool() ? "VSTPluginMain" : "main");
        return;
    case vst::effSetProgramName: {
        const std::string name = zeroTerminatedText(in, 40);
        std::vector<char> text(name.begin(), name.end());
        text.push_back('\0');
        s.dispatch(opcode, index, value, text.data(), opt);
        // The model keeps the name cut to the VST limit, and a later effGetProgramName must return
        // exactly that, padded with zeros.
        s.programName = strncpyText(text.data(), vst::kVstMaxProgNameLen);
        break;
    }
    case vst::effGetProgramName: {
        TextBuffer text(kProgramNameBuffer);
        s.dispatch(opcode, index, value, text.data(), opt);
        FUZZ_REQUIRE(text.holdsPadded(s.programName));
        break;
    }
    case vst::effGetProgramNameIndexed: {
        TextBuffer text(kProgramNameBuffer);
        s.dispatch(opcode, index, value, text.data(), opt);
        // The plug-in announces no programs, so the answer itself is left open; only writing past
        // the buffer is an error.
        FUZZ_REQUIRE(text.guardIntact());
        break;
    }
    case vst::effGetParamLabel:
    case vst::effGetParamName:
    case vst::effGetParamDisplay: {
        TextBuffer text(kParamTextBuffer);
        s.dispatch(opcode, index, value, text.data(), opt);
        // For an index outside 0 to 9 not even a terminating zero may be written.
        if (!isParameterIndex(index)) {
            FUZZ_REQUIRE(text.untouched());
        } else if (opcode == vst::effGetParamDisplay) {
            // The display text isn't modelled, so only its terminator and its bounds are checked.
            FUZZ_REQUIRE(text.terminatedWithin() && text.guardIntact());
        } else {
            const ParameterInfo& p = kParameters[static_cast<std::size_t>(index)];
            FUZZ_REQUIRE(text.holdsPadded(opcode == vst::effGetParamName ? p.name : p.vstLabel));
        }
        break;
    }
    case vst::effGetEffectName:
    case vst::effGetVendorString:
    case vst::effGetProductString: {
        const bool name = opcode == vst::effGetEffectName;
        TextBuffer text(name ? kEffectNameBuffer : kVendorBuffer);
        FUZZ_REQUIRE(s.dispatch(opcode, index, value, text.data(), opt) == 1);
        FUZZ_REQUIRE(text.holdsPadded(name                                ? "Tandrel"
                                      : opcode == vst::effGetVendorString ? "quillworks"
                                                                          : "quillworks Tandrel"));
        break;
    }
    case vst::effGetChunk: {
        // The plug-in puts a pointer to its own data here, and the host doesn't free it. The chunk
        // is compared with the raw bytes of the model's values, so NaNs count bit for bit.
        void* chunk = nullptr;
        const VstIntPtr size = s.dispatch(opcode, index, value, &chunk, opt);
        FUZZ_REQUIRE(size == static_cast<VstIntPtr>(kStateChunkSize) && chunk != nullptr);
        FUZZ_REQUIRE(std::memcmp(chunk, s.values.data(), kStateChunkSize) == 0);
        break;
    }
    case vst::effSetChunk: {
        // A chunk of exactly the announced length, or none at all.
        const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, 2 * kStateChunkSize);
        // ConsumeBytes returns fewer bytes when the input runs out, so the size announced below is
        // bytes.size() and not length.
        const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(length);
        const bool withData = in.ConsumeIntegralInRange(0, 7) != 0;
        // A heap block of exactly this size lets a memory checker catch a read past the announced
        // end; a vector could have spare capacity behind it.
        std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[bytes.size()]);
        if (!bytes.empty()) std::memcpy(chunk.get(), bytes.data(), bytes.size());
        // One choice in eight passes a null pointer, possibly with a length above zero. The call
        // must still return 0 and change no value.
        FUZZ_REQUIRE(s.dispatch(opcode, index, static_cast<VstIntPtr>(bytes.size()),
                                withData ? chunk.get() : nullptr, opt) == 0);
        // A chunk too short for the ten values changes nothing.
        if (withData && bytes.size() >= kStateChunkSize) s.values = decodeStateChunk(chunk.get());
        break;
    }
    case vst::effCanDo: {
        static const char* const kQueries[] = {"plugAsChannelInsert", "plugAsSend", "x2in2out",
                                               "receiveVstMidiEvent", ""};
        const std::string query = in.ConsumeBool()
                                      ? kQueries[in.ConsumeIntegralInRange<std::size_t>(0, 4)]
                                      : zeroTerminatedText(in, 32);
        std::vector<char> text(query.begin(), query.end());
        text.push_back('\0');
        // Worked out from the text rather than from the branch taken, because random bytes can
        // also spell one of the three names.
        const bool member =
            query == "plugAsChannelInsert" || query == "plugAsSend" || query == "x2in2out";
        FUZZ_REQUIRE(s.dispatch(opcode, index, value, text.data(), opt) == (member ? 1 : -1));
        break;
    }
    case vst::effString2Parameter: {
        const std::string textValue = zeroTerminatedText(in, 32);
        std::vector<char> text(textValue.begin(), textValue.end());
        text.push_back('\0');
        // The result is not checked, but the value check at the end requires that the text changed
        // no parameter.
        s.dispatch(opcode, index, value, text.data(), opt);
        break;
    }
    default: {
        // Every other pointer the plug-in is handed must stay unwritten; the
        // speaker arrangement takes a second one in value.
        TextBuffer scratch(256), second(256);
        // This opcode treats value as an address, so a random number there could be followed as a
        // pointer. It gets a real buffer instead.
        const VstIntPtr passedValue = opcode == vst::effSetSpeakerArrangement
                                          ? reinterpret_cast<VstIntPtr>(second.data())
                                          : value;
        const VstIntPtr result = s.dispatch(opcode, index, passedValue, scratch.data(), opt);
        FUZZ_REQUIRE(scratch.untouched() && second.untouched());
        switch (opcode) {
        case vst::effGetProgram: FUZZ_REQUIRE(result == 0); break;
        // Taken as it comes, even when negative or NaN: the reference kernel gets the same rate
        // with the next block and must still agree with the plug-in.
        case vst::effSetSampleRate: s.sampleRate = opt; break;
        case effSetBlockSizeAndSampleRate: s.sampleRate = opt; break;
        case vst::effCanBeAutomated:
            FUZZ_REQUIRE(result == (isParameterIndex(index) ? 1 : 0));
            break;
        case vst::effGetPlugCategory: FUZZ_REQUIRE(result == vst::kPlugCategEffect); break;
        case vst::effGetVendorVersion: FUZZ_REQUIRE(result == 1000); break;
        case vst::effGetVstVersion: FUZZ_REQUIRE(result == vst::kVstVersion); break;
        default: break;
        }
        break;
    }
    }
    s.requireValues();
}

// A written value is kept with its exact bits, so 1.5 or a NaN reads back unchanged. A write
// outside 0 to 9 is ignored, and reading such an index gives 0.0.
void setParameterAny(Session& s, FuzzedDataProvider& in) {
    const VstInt32 index = anyIndex(in);
    const float value = in.ConsumeBool()
                            ? in.ConsumeProbability<float>()
                            : fuzz::fromBits<float>(in.ConsumeIntegral<std::uint32_t>());
    s.effect->setParameter(s.effect, index, value);
    if (isParameterIndex(index)) s.values[static_cast<std::size_t>(index)] = value;
    FUZZ_REQUIRE(
        sameBits(s.effect->getParameter(s.effect, index), isParameterIndex(index) ? value : 0.0f));
    s.requireValues();
}

// getChunk, setChunk with those bytes, getChunk again: the values come back
// clamped into 0..1, so values already inside come back as they were.
void chunkRoundTrip(Session& s) {
    void* first = nullptr;
    FUZZ_REQUIRE(s.dispatch(vst::effGetChunk, 0, 0, &first, 0.0f) ==
                 static_cast<VstIntPtr>(kStateChunkSize));
    StateChunk saved;
    // Copied out before effSetChunk, because first points into memory the plug-in owns and may
    // rewrite.
    std::memcpy(saved.data(), first, kStateChunkSize);
    // Index 1 here and 0 in the first call: both forms of the chunk calls must carry the same
    // bytes.
    FUZZ_REQUIRE(s.dispatch(vst::effSetChunk, 1, static_cast<VstIntPtr>(kStateChunkSize),
                            saved.data(), 0.0f) == 0);
    s.values = decodeStateChunk(saved.data());
    s.requireValues();
    void* second = nullptr;
    FUZZ_REQUIRE(s.dispatch(vst::effGetChunk, 1, 0, &second, 0.0f) ==
                 static_cast<VstIntPtr>(kStateChunkSize));
    const StateChunk restored = encodeStateChunk(decodeStateChunk(saved.data()));
    FUZZ_REQUIRE(std::memcmp(second, restored.data(), kStateChunkSize) == 0);
    bool allInRange = true;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        float v;
        std::memcpy(&v, saved.data() + 4 * i, sizeof v);
        // Written as a negated test so that a NaN counts as in range, since clamping keeps it.
        // -0.0 passes as well and must keep its sign, while a single 1.5 turns the final byte
        // comparison off.
        allInRange = allInRange && !(v < 0.0f || v > 1.0f);
    }
    if (allInRange) FUZZ_REQUIRE(std::memcmp(second, saved.data(), kStateChunkSize) == 0);
}

template <class Sample>
Sample anySample(FuzzedDataProvider& in) {
    // Draws as many bits as the sample type holds, so any float or double can occur, NaNs and
    // infinities included.
    if constexpr (sizeof(Sample) == 4)
        return fuzz::fromBits<Sample>(in.ConsumeIntegral<std::uint32_t>());
    else
        return fuzz::fromBits<Sample>(in.ConsumeIntegral<std::uint64_t>());
}

// The first frames from the input's bytes, the rest a generated signal at a
// gain of any size, so long blocks need few bytes.
template <class Sample>
void fillSignal(FuzzedDataProvider& in, std::vector<Sample>& left, std::vector<Sample>& right) {
    const std::size_t raw = in.ConsumeIntegralInRange<std::size_t>(0, 32);
    // The second choice takes the gain from raw bits, so the generated part can be enormous,
    // infinite or NaN as well.
    const double gain = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<double>(0.0, 4.0)
                                         : static_cast<double>(anySample<Sample>(in));
    std::uint32_t x = in.ConsumeIntegral<std::uint32_t>();
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (i < raw) {
            left[i] = anySample<Sample>(in);
            right[i] = anySample<Sample>(in);
            continue;
        }
        // The unsigned arithmetic wraps modulo 2^32, so the signal depends only on the drawn x and
        // the gain. x >> 8 lies in 0 to 16777215, which the next line maps to -1 up to just below
        // 1: 12582912 gives 1.5 - 1 = 0.5.
        x = x * 1664525u + 1013904223u;
        left[i] = static_cast<Sample>(gain * (static_cast<double>(x >> 8) / 8388608.0 - 1.0));
        x = x * 1664525u + 1013904223u;
        right[i] = static_cast<Sample>(gain * (static_cast<double>(x >> 8) / 8388608.0 - 1.0));
    }
}

// The order matches the number drawn in processAny, which is cast straight to this type.
enum class Layout { Separate, InPlace, Crossed };

// Runs one block through the reference and the plug-in and compares the outputs. The reference
// works on its own vectors, so its results survive when the plug-in overwrites its inputs in the
// in-place and crossed layouts.
template <class Sample>
void processAny(Session& s, FuzzedDataProvider& in) {
    VstInt32 frames = 0;
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: frames = 1; break;
    case 1: frames = in.ConsumeIntegralInRange<VstInt32>(0, 16); break;
    case 2: frames = in.ConsumeIntegralInRange<VstInt32>(0, 1100); break;
    case 3: frames = in.ConsumeIntegralInRange<VstInt32>(INT_MIN, -1); break;
    default: frames = in.ConsumeIntegralInRange<VstInt32>(120, 260); break;  // around a chunk
    }
    const Layout layout = static_cast<Layout>(in.ConsumeIntegralInRange(0, 2));
    // Zero and negative counts both give n = 0, but frames itself goes to both kernels unchanged.
    const std::size_t n = frames > 0 ? static_cast<std::size_t>(frames) : 0;

    std::vector<Sample> inL(n), inR(n);
    fillSignal(in, inL, inR);
    std::vector<Sample> refOutL(n), refOutR(n);
    // Called for empty and negative blocks too, so both kernels see the same sequence of calls.
    s.reference->process(inL.data(), inR.data(), refOutL.data(), refOutR.data(), frames,
                         BlockSettings<VstRules>{s.values, s.sampleRate});

    // Buffers of exactly the block's length, each on its own, so a step past
    // an end is caught; a block without frames gets one sentinel sample each.
    constexpr Sample kSentinel = static_cast<Sample>(-7.0);
    const std::size_t length = n > 0 ? n : 1;
    // Owns the arrays until the function returns. When the vector grows it moves only the owning
    // pointers, so addresses handed out earlier stay valid.
    std::vector<std::unique_ptr<Sample[]>> buffers;
    auto buffer = [&](const std::vector<Sample>* from) {
        buffers.emplace_back(new Sample[length]);
        for (std::size_t i = 0; i < length; ++i)
            buffers.back()[i] = from && n > 0 ? (*from)[i] : kSentinel;
        return buffers.back().get();
    };
    Sample* inputs[2] = {buffer(&inL), buffer(&inR)};
    Sample* outputs[2];
    switch (layout) {
    case Layout::Separate:
        outputs[0] = buffer(nullptr);
        outputs[1] = buffer(nullptr);
        break;
    case Layout::InPlace:
        outputs[0] = inputs[0];
        outputs[1] = inputs[1];
        break;
    case Layout::Crossed:
        // The left output shares memory with the right input and the other way round, so writing
        // one channel before reading the other's sample would spoil the result.
        outputs[0] = inputs[1];
        outputs[1] = inputs[0];
        break;
    }
    // The choice must be made at compile time, because Sample** converts to only one of the two
    // calls' buffer types.
    if constexpr (sizeof(Sample) == 4)
        s.effect->processReplacing(s.effect, inputs, outputs, frames);
    else
        s.effect->processDoubleReplacing(s.effect, inputs, outputs, frames);

    // No frames means no writes, so each buffer must still hold its sentinel, inputs included.
    if (n == 0) {
        for (Sample* b : {inputs[0], inputs[1], outputs[0], outputs[1]})
            FUZZ_REQUIRE(sameBits(b[0], kSentinel));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The ceiling is tested on the reference alone; the bit comparison below extends it to the
        // plug-in.
        FUZZ_REQUIRE(fuzz::isAudibleOutput(refOutL[i]) && fuzz::isAudibleOutput(refOutR[i]));
        FUZZ_REQUIRE(sameBits(outputs[0][i], refOutL[i]) && sameBits(outputs[1][i], refOutR[i]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Session s;
    s.seed = in.ConsumeIntegralInRange<unsigned>(0, 3);
    s.open(in.ConsumeBool() ? "VSTPluginMain" : "main");
    // Ends after 48 steps or when the bytes run out. A step that runs out midway still finishes,
    // as the provider then returns the lowest value of each range.
    for (int step = 0; step < 48 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0: dispatchAny(s, in); break;
        case 1: setParameterAny(s, in); break;
        case 2: processAny<float>(s, in); break;
        case 3: processAny<double>(s, in); break;
        case 4: chunkRoundTrip(s); break;
        case 5: dispatchAny(s, in); break;
        default:
            // A host too old for VST 2 gets no object.
            FUZZ_REQUIRE(plugin().entry("VSTPluginMain")(tooOldHost) == nullptr);
            break;
        }
    }
    // There is always an open instance here, since a step that closes one opens the next. Closing
    // it keeps instances from piling up across inputs.
    s.close();
    return 0;
}
