// The unit reached by both routes a host has: the audio component found from
// the bundle's Info.plist and created through TandrelFactory, and the
// Component Manager's TandrelEntry. Every answer and every rendered bit must
// be the same.

#include <array>
#include <cstring>

#include "AuHost.h"
#include "params/ParameterTable.h"

namespace tandrel::test {
namespace {

TEST(AuComponentRegistration, InfoPlistEntryMatchesTheResource) {
    const AudioComponent component = tandrelAudioComponent();
    // The calls below need a component, so the test stops here without one.
    ASSERT_NE(component, nullptr);
    AudioComponentDescription d{};
    ASSERT_EQ(AudioComponentGetDescription(component, &d), noErr);
    const Registration r = readRegistration(TANDREL_AU_BUNDLE);
    EXPECT_EQ(d.componentType, r.description.componentType);
    EXPECT_EQ(d.componentSubType, r.description.componentSubType);
    EXPECT_EQ(d.componentManufacturer, r.description.componentManufacturer);
    // The flags are held to a fixed value and not to the resource's, unlike the type, subtype and
    // manufacturer above.
    EXPECT_EQ(d.componentFlags, 2u) << "sandbox safe, nothing else";

    UInt32 version = 0;
    ASSERT_EQ(AudioComponentGetVersion(component, &version), noErr);
    EXPECT_EQ(version, r.version);
    // The copy call hands over ownership, which is why the name is released at the end.
    CFStringRef name = nullptr;
    ASSERT_EQ(AudioComponentCopyName(component, &name), noErr);
    EXPECT_EQ(text(name), r.name);
    CFRelease(name);
}

TEST(AuComponentRegistration, FoundByDescriptionOnly) {
    const AudioComponent component = tandrelAudioComponent();
    // A zero field in a description matches anything, so this asks for effects of whatever subtype
    // and maker.
    const AudioComponentDescription anyEffect{kAudioUnitType_Effect, 0, 0, 0, 0};
    EXPECT_EQ(AudioComponentFindNext(nullptr, &anyEffect), component);
    // The search goes on after the component it is given; finding nothing means that the unit is
    // the one effect registered.
    EXPECT_EQ(AudioComponentFindNext(component, &anyEffect), nullptr);
    // The mask of 2 makes that one flag count in the comparison; with a zero mask, as above, flags
    // are ignored.
    const AudioComponentDescription sandboxSafe{kAudioUnitType_Effect, 0, 0, 2, 2};
    EXPECT_EQ(AudioComponentFindNext(nullptr, &sandboxSafe), component);
    const AudioComponentDescription otherMaker{kAudioUnitType_Effect, 'Tdrl', 'Xxxx', 0, 0};
    EXPECT_EQ(AudioComponentFindNext(nullptr, &otherMaker), nullptr);
    const AudioComponentDescription instrument{0x61756D75, 0, 0, 0, 0};  // 'aumu'
    EXPECT_EQ(AudioComponentFindNext(nullptr, &instrument), nullptr);
}

// An instance answers only the calls of its own route.
TEST(AuComponentInstance, BelongsToItsRouteOnly) {
    Unit byEntry(Route::ComponentManager), byFactory(Route::AudioComponent);
    EXPECT_EQ(AudioComponentInstanceGetComponent(byFactory.get()), tandrelAudioComponent());
    EXPECT_EQ(AudioComponentInstanceGetComponent(byEntry.get()), nullptr);
    EXPECT_EQ(AudioComponentInstanceDispose(byEntry.get()), badComponentInstance);
    // This call returns a 16-bit OSErr, so the 32-bit code is cut to its low half, 0x80008001 to
    // 0x8001. The version call below returns the code whole.
    EXPECT_EQ(CloseComponent(byFactory.get()), static_cast<OSErr>(badComponentInstance));
    EXPECT_EQ(GetComponentVersion(byFactory.get()), badComponentInstance);
    // Selectors the unit has no handler for are not looked up.
    EXPECT_EQ(ComponentFunctionImplemented(byEntry.get(), kAudioUnitAddRenderNotifySelect), 0);
    // The refused close must not have harmed the instance, so it is asked for a parameter, with a
    // marker that is not the default.
    AudioUnitParameterValue value = -1.0f;
    EXPECT_EQ(AudioUnitGetParameter(byFactory.get(), kHigh, kAudioUnitScope_Global, 0, &value),
              noErr);
    EXPECT_EQ(value, 0.5f);
}

// Every property at every scope and element a host may ask for: result,
// size, writability and the value's bytes.
TEST(AuComponentAnswers, PropertiesAreTheSameByBothRoutes) {
    Unit byEntry(Route::ComponentManager), byFactory(Route::AudioComponent);
    // The range deliberately takes in ids the unit does not know, since the refusals have to agree
    // as well. Without the class information that leaves 60 ids at 5 scopes and 3 elements, 900
    // combinations.
    for (AudioUnitPropertyID id = 0; id <= 60; ++id) {
        if (id == kAudioUnitProperty_ClassInfo) continue;  // a new object each time; compared below
        for (AudioUnitScope scope = 0; scope <= 4; ++scope) {
            for (AudioUnitElement element = 0; element <= 2; ++element) {
                SCOPED_TRACE("property " + std::to_string(id) + " scope " + std::to_string(scope) +
                             " element " + std::to_string(element));
                // Both sides start from the same odd values, so it shows if one route writes an
                // output that the other leaves alone.
                UInt32 sizes[2] = {0xdead, 0xdead};
                Boolean writable[2] = {7, 7};
                const OSStatus info[2] = {
                    AudioUnitGetPropertyInfo(byEntry.get(), id, scope, element, &sizes[0],
                                             &writable[0]),
                    AudioUnitGetPropertyInfo(byFactory.get(), id, scope, element, &sizes[1],
                                             &writable[1])};
                EXPECT_EQ(info[0], info[1]);
                EXPECT_EQ(sizes[0], sizes[1]);
                EXPECT_EQ(writable[0], writable[1]);
                unsigned char values[2][256];
                // Equal fills let all 256 bytes be compared, whatever the value's size; bytes
                // written past the value by one route would differ too. A property that returns a
                // reference is compared by its address.
                std::memset(values, 0xA5, sizeof values);
                UInt32 room[2] = {256, 256};
                const OSStatus get[2] = {
                    AudioUnitGetProperty(byEntry.get(), id, scope, element, values[0], &room[0]),
                    AudioUnitGetProperty(byFactory.get(), id, scope, element, values[1], &room[1])};
                EXPECT_EQ(get[0], get[1]);
                EXPECT_EQ(room[0], room[1]);
                EXPECT_EQ(std::memcmp(values[0], values[1], sizeof values[0]), 0);
            }
        }
    }
}

TEST(AuComponentAnswers, ParametersAndErrorsAreTheSameByBothRoutes) {
    Unit byEntry(Route::ComponentManager), byFactory(Route::AudioComponent);
    // Goes two ids past the last parameter, so refusals are compared along with answers.
    for (AudioUnitParameterID id = 0; id <= kParameterCount + 1; ++id) {
        for (AudioUnitScope scope :
             {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Note}) {
            SCOPED_TRACE("parameter " + std::to_string(id) + " scope " + std::to_string(scope));
            // A different value for each id, so mixed-up parameters show. Id 9 gets 1.125, which
            // also compares how the routes take a value above 1.
            const float written = 0.125f * static_cast<float>(id);
            EXPECT_EQ(AudioUnitSetParameter(byEntry.get(), id, scope, 0, written, 0),
                      AudioUnitSetParameter(byFactory.get(), id, scope, 0, written, 0));
            AudioUnitParameterValue values[2] = {-1.0f, -1.0f};
            EXPECT_EQ(AudioUnitGetParameter(byEntry.get(), id, scope, 0, &values[0]),
                      AudioUnitGetParameter(byFactory.get(), id, scope, 0, &values[1]));
            EXPECT_EQ(std::memcmp(&values[0], &values[1], sizeof values[0]), 0);
        }
    }
    // Both the pointer and the id are bad here, and the null pointer is reported first. The next
    // call has the same id with a valid pointer and gets the code for the id.
    EXPECT_EQ(
        AudioUnitGetParameter(byFactory.get(), kParameterCount, kAudioUnitScope_Global, 0, nullptr),
        kAudio_ParamError);
    EXPECT_EQ(AudioUnitGetParameter(byFactory.get(), kParameterCount, kAudioUnitScope_Global, 0,
                                    std::array<float, 1>{}.data()),
              kAudioUnitErr_InvalidParameter)
        << "a thrown status comes back through the factory's methods too";
}

TEST(AuComponentAnswers, ClassInfoCarriesTheSameIdentityAndValues) {
    Unit byEntry(Route::ComponentManager), byFactory(Route::AudioComponent);
    // Moves one parameter off its default on the factory's unit, so that a restore which did
    // nothing would be noticed on the other unit.
    byFactory.setParameter(kThresh, 0.25f);
    CFPropertyListRef states[2] = {nullptr, nullptr};
    // Serves as input and output of both reads, and still holds the size of one reference for the
    // second.
    UInt32 size = sizeof states[0];
    ASSERT_EQ(AudioUnitGetProperty(byFactory.get(), kAudioUnitProperty_ClassInfo,
                                   kAudioUnitScope_Global, 0, &states[1], &size),
              noErr);
    // Restored by the other route, the state reads back alike.
    ASSERT_EQ(AudioUnitSetProperty(byEntry.get(), kAudioUnitProperty_ClassInfo,
                                   kAudioUnitScope_Global, 0, &states[1], sizeof states[1]),
              noErr);
    // Read after the restore, so this state has been through both routes; before it, the two units
    // held different values.
    ASSERT_EQ(AudioUnitGetProperty(byEntry.get(), kAudioUnitProperty_ClassInfo,
                                   kAudioUnitScope_Global, 0, &states[0], &size),
              noErr);
    for (CFStringRef key :
         {CFSTR("version"), CFSTR("type"), CFSTR("subtype"), CFSTR("manufacturer")}) {
        // The starting values differ, so two reads that stored nothing could not pass as equal.
        SInt32 numbers[2] = {0, 1};
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(
                                             static_cast<CFDictionaryRef>(states[i]), key)),
                                         kCFNumberSInt32Type, &numbers[i]));
        EXPECT_EQ(numbers[0], numbers[1]) << text(key);
    }
    // Builds the string from pointer and length, so zero bytes inside the data do not end the
    // comparison early.
    const auto data = [](CFPropertyListRef state) {
        const auto d = static_cast<CFDataRef>(
            CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), CFSTR("data")));
        return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(d)), CFDataGetLength(d));
    };
    EXPECT_EQ(data(states[0]), data(states[1]));
    EXPECT_EQ(byEntry.parameter(kThresh), 0.25f);
    // Reading the class information hands the caller a reference to release, one for each state.
    CFRelease(states[0]);
    CFRelease(states[1]);
}

// Two units seeded alike, one by each route, render the same input through
// parameter changes, scheduled events, a reset and bypass.
TEST(AuComponentRender, SameBitsByBothRoutes) {
    const UInt32 total = 8192;
    // A source keeps its own read position, so each unit needs one; the same seed gives both the
    // same signal.
    SignalSource sources[2] = {makeSignal(total, 9), makeSignal(total, 9)};
    Unit units[2] = {Unit(Route::ComponentManager), Unit(Route::AudioComponent)};
    std::vector<float> out[2][2];
    for (int i = 0; i < 2; ++i) {
        units[i].setSampleRate(48000.0);
        units[i].connect(sources[i]);
        // Seeded again for each unit, so that both draw the same numbers while initialising.
        std::srand(77);
        ASSERT_EQ(AudioUnitInitialize(units[i].get()), noErr);
        out[i][0].assign(total, 0.0f);
        out[i][1].assign(total, 0.0f);
    }
    // Uneven sizes, down to a single frame, that add up to 6282 and so fit in the 8192 samples of
    // input and output.
    const UInt32 blocks[] = {512, 1, 333, 1156, 64, 1000, 777, 1024, 3, 1156, 256};
    UInt32 at = 0;
    int step = 0;
    for (UInt32 frames : blocks) {
        for (int i = 0; i < 2; ++i) {
            // Resets draw their seeds from the C library's generator: the same
            // draws for both units.
            std::srand(1000 + static_cast<unsigned>(step));
            AudioUnit u = units[i].get();
            // The immediate event falls a third into the block, at frame 111 of 333 and at frame 0
            // of a single frame, while the ramp spans the whole block. The events are scheduled
            // anew before each render.
            const AudioUnitParameterEvent events[] = {
                immediate(kHigh, frames / 3, 0.1f * float(step % 9)),
                ramped(kFader, 0, frames, 0.3f, 0.9f)};
            ASSERT_EQ(AudioUnitScheduleParameters(u, events, 2), noErr);
            units[i].setParameter(kThresh, 1.0f - 0.07f * float(step));
            // True for the 777-frame block alone. The property is set on each step, so the next
            // block turns bypass off again.
            const UInt32 bypass = step == 6;
            ASSERT_EQ(AudioUnitSetProperty(u, kAudioUnitProperty_BypassEffect,
                                           kAudioUnitScope_Global, 0, &bypass, sizeof bypass),
                      noErr);
            // The reset comes between scheduling and rendering, so both routes must also agree on
            // what it does to events that are waiting.
            if (step == 4) {
                ASSERT_EQ(AudioUnitReset(u, kAudioUnitScope_Global, 0), noErr);
            }
            ASSERT_EQ(units[i].render(frames, out[i][0].data() + at, out[i][1].data() + at), noErr);
        }
        at += frames;
        ++step;
    }
    ASSERT_LE(at, total);
    // Two silent units would match each other as well, so this makes sure there is something to
    // compare.
    EXPECT_NE(out[0][0][100], 0.0f) << "the units rendered audio";
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(out[0][c].data(), out[1][c].data(), at * sizeof(float)), 0)
            << "channel " << c;
}

}  // namespace
}  // namespace tandrel::test
