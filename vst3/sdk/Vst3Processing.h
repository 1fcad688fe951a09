/*
 * Defines the records and abstract classes through which a VST3 host and a plug-in call each other
 * across a binary boundary. The host hands over a ProcessSetup, then a ProcessData for each block,
 * whose pointers lead to the bus buffers and to the queues of parameter points. Field order, field
 * width and the order of virtual methods are the contract itself, so compile-time checks pin the
 * record layouts and one ID's byte order. Two templates at the end pass the state calls of each
 * role on to differently named methods of the one object.
 */
#pragma once
// The VST3 binary interface, part three: the component, the audio processor
// and the edit controller, with their records, and the host objects they are
// handed (parameter changes, events, the component handler).

#include <cstddef>

#include "vst3/sdk/Vst3Base.h"

namespace vst3 {

using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;

// The records and methods carry these values as plain int32 aliases, not as the enum types, so a
// value outside the list can arrive and has to be checked, as isMainAudioBus does.
enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
// Single bits, to be combined with OR: both flags together are 3.
enum BusFlags : uint32 { kDefaultActive = 1, kIsControlVoltage = 2 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
// The value in ProcessData selects which pointer of AudioBusBuffers' union is valid.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };

inline constexpr SpeakerArrangement kSpeakerL = 1;
inline constexpr SpeakerArrangement kSpeakerR = 2;
// An arrangement is a bit mask with one bit per speaker: 1 | 2 gives 3, two bits for two channels.
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;
inline constexpr UnitID kRootUnitId = 0;
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

// On every target the uint64 forces four bytes of padding after numChannels, which puts the flags
// at 8 and the union at 16. With 4-byte pointers the tail is padded too, so the size stays 24.
struct AudioBusBuffers {
    int32 numChannels;
    // Bit c stands for channel c, so two silent channels give 3. Channels from 64 up have no bit.
    uint64 silenceFlags;
    // Both pointers share the same storage. Reading the one that does not match symbolicSampleSize
    // would take floats for doubles, or the reverse.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// Declarations are enough here, because ProcessData holds only pointers to these types.
class IParameterChanges;
class IEventList;
struct ProcessContext;

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    // Arrays of numInputs and numOutputs buses, not of channels; the channel count is inside each
    // bus.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    // Processing code tests this for null before use; a null pointer means the block brings no
    // parameter changes.
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

struct ParameterInfo {
    // Bits again, kept in the int32 flags field below.
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1,
        kIsReadOnly = 2,
        kIsWrapAround = 4,
        kIsList = 8,
        kIsHidden = 0x10,
        kIsProgramChange = 0x8000,
        kIsBypass = 0x10000,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;  // 0 continuous, else stepCount + 1 discrete values
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// The name takes 128 two-byte characters, 256 bytes, after three int32 fields: 12 + 256 = 268 for
// busType. A field added, resized or moved stops the build here instead of shifting what the host
// reads.
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, busType) == 268 &&
              offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);
// Three int32 fields end at 12; the double needs 8-byte alignment, so it starts at 16.
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
// Each text is 256 bytes: 4 + 256 = 260, then 516, then 772. With stepCount the double lands on
// 776, a multiple of 8, so no padding is needed.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);
#if defined(_WIN32) && !defined(_WIN64)
// Five int32 fields make 20 bytes and seven 4-byte pointers follow directly: 20 + 28 = 48.
static_assert(sizeof(ProcessData) == 48 && offsetof(ProcessData, inputs) == 20 &&
              offsetof(ProcessData, processContext) == 44);
#else
// With 8-byte pointers the 20 bytes are padded to 24, and seven pointers bring the size to 80.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 &&
              offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, processContext) == 72);
#endif

// Its two methods take vtable slots 3 and 4, counting from 0, after FUnknown's three.
class IPluginBase : public FUnknown {
public:
    static constexpr InterfaceId iid = makeId(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
    virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
    virtual tresult PLUGIN_API terminate() = 0;
};

// Its own methods start at slot 5, in the order written. Inserting or reordering one would make
// the host call the wrong method.
class IComponent : public IPluginBase {
public:
    static constexpr InterfaceId iid = makeId(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;
    virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;
    virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index,
                                          BusInfo& bus) = 0;
    virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index,
                                           TBool state) = 0;
    virtual tresult PLUGIN_API setActive(TBool state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
};

// The byte order of IDs on this target, checked at compile time on every
// build (the Mac ones too, which no test host runs): IComponent's bytes as
// the binary interface lays them out.
#if defined(_WIN32)
static_assert(IComponent::iid == InterfaceId{'\x31', '\xFF', '\x31', '\xE8', '\xD5', '\xF2', '\x01',
                                             '\x43', '\x92', '\x8E', '\xBB', '\xEE', '\x25', '\x69',
                                             '\x78', '\x02'});
#else
// The first word 0xE831FF31 lies here as E8 31 FF 31; Windows reverses it to 31 FF 31 E8 and swaps
// the bytes within each half of the second word. The last eight bytes are the same on both.
static_assert(IComponent::iid == InterfaceId{'\xE8', '\x31', '\xFF', '\x31', '\xF2', '\xD5', '\x43',
                                             '\x01', '\x92', '\x8E', '\xBB', '\xEE', '\x25', '\x69',
                                             '\x78', '\x02'});
#endif

// Derives from FUnknown directly, so an object that is also a component holds a separate vtable
// pointer for it. queryInterface must therefore hand out a pointer cast to this type, not the
// component's address.
class IAudioProcessor : public FUnknown {
public:
    static constexpr InterfaceId iid = makeId(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
    virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index,
                                                 SpeakerArrangement& arr) = 0;
    virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 PLUGIN_API getLatencySamples() = 0;
    virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult PLUGIN_API setProcessing(TBool state) = 0;
    virtual tresult PLUGIN_API process(ProcessData& data) = 0;
    virtual uint32 PLUGIN_API getTailSamples() = 0;
};

// One parameter's changes within a block: points sorted by sample offset.
class IParamValueQueue : public FUnknown {
public:
    static constexpr InterfaceId iid = makeId(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
    virtual ParamID PLUGIN_API getParameterId() = 0;
    virtual int32 PLUGIN_API getPointCount() = 0;
    // The offset counts frames from the start of the block. Both outputs count only when the
    // result is kResultOk, which is why PointCursor tests it.
    virtual tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

// Holds one queue per changed parameter. The count and index run over these queues, not over the
// plug-in's parameter table; the queue itself names its parameter.
class IParameterChanges : public FUnknown {
public:
    static constexpr InterfaceId iid = makeId(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
    virtual int32 PLUGIN_API getParameterCount() = 0;
    // The caller checks for null and uses the queue within the block without releasing it.
    virtual IParamValueQueue* PLUGIN_API getParameterData(int32 index) = 0;
    virtual IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) = 0;
};

// Named only so that ProcessData's pointer has a type; an effect without an
// event bus never reads it.
class IEventList : public FUnknown {
public:
    static constexpr InterfaceId iid = makeId(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

class IComponentHandler : public FUnknown {
public:
    static constexpr InterfaceId iid = makeId(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
    // An edit made by the plug-in is reported as beginEdit, any number of performEdit calls, then
    // endEdit, all with the same id.
    virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult PLUGIN_API endEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;
};

class IPlugView;

// An object that is component, processor and controller contains several FUnknown bases, so a
// plain conversion to FUnknown is ambiguous. queryInterface goes through IComponent each time,
// which also gives the host one stable identity pointer.
class IEditController : public IPluginBase {
public:
    static constexpr InterfaceId iid = makeId(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
    // Receives the component's state, not the controller's own, so that the controller can show
    // the values the component was given.
    virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
    virtual int32 PLUGIN_API getParameterCount() = 0;
    // Takes a position from 0 to getParameterCount() - 1, while the methods below take the ParamID
    // reported in info.id.
    virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                     String128 string) = 0;
    virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string,
                                                     ParamValue& valueNormalized) = 0;
    virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id,
                                                         ParamValue valueNormalized) = 0;
    virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;
    virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;
};

// IComponent and IEditController declare setState and getState alike, so in
// one object that is both, one override would fill both roles' slots. Derived
// from these two bases instead, the object gives each role its own pair:
// setProcessorState and getProcessorState for the component's,
// setControllerState and getControllerState for the controller's.
template <class Object>
class ComponentRole : public IComponent {
public:
    // Being final, it keeps Object from declaring a setState that would override both roles at
    // once. The cast holds only if Object derives from ComponentRole<Object>; the target is then
    // found at compile time and needs no vtable slot.
    tresult PLUGIN_API setState(IBStream* state) final {
        return static_cast<Object*>(this)->setProcessorState(state);
    }
    tresult PLUGIN_API getState(IBStream* state) final {
        return static_cast<Object*>(this)->getProcessorState(state);
    }
};

template <class Object>
class ControllerRole : public IEditController {
public:
    // Fills slot 6 of the controller's vtable, whereas the component's setState sits in slot 12 of
    // its own, so the pointer the host calls through decides which state is meant.
    tresult PLUGIN_API setState(IBStream* state) final {
        return static_cast<Object*>(this)->setControllerState(state);
    }
    tresult PLUGIN_API getState(IBStream* state) final {
        return static_cast<Object*>(this)->getControllerState(state);
    }
};

}  // namespace vst3
