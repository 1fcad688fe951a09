// The system stand-in's reading of bundles' Info.plist files: integers in
// decimal (and 0x hexadecimal), a bounded nesting depth, and a component
// folder whose neighbouring bundle holds a hostile plist, which is skipped
// while the others are found.

#include <AudioUnit/AudioUnit.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "PropertyList.h"

namespace {

// top is pasted in as it stands, with no escaping, so a caller can build malformed content as
// easily as valid content.
std::string document(const std::string& top) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + top + "</plist>";
}

// Opens depth containers, writes innermost and closes them again. A dict level needs a key ahead
// of its content, so nested("dict", 2, x) is a dict whose k holds a dict whose k holds x. An
// element other than "dict" is opened as an array but closed by its own name, so pass "array" or
// "dict".
std::string nested(const std::string& element, int depth, const std::string& innermost) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += element == "dict" ? "<dict><key>k</key>" : "<array>";
    text += innermost;
    for (int i = 0; i < depth; ++i) text += "</" + element + ">";
    return text;
}

// Leading zeros do not switch to octal: 010 is 10 and -0042 is -42. A 0x or 0X prefix changes the
// base, and the sign goes before it, so -0x10 is -16. The table also covers both ends of the
// 64-bit range and surrounding white space.
TEST(PropertyListReader, IntegersAreDecimalWithSignOrHexadecimal) {
    const struct {
        const char* text;
        std::int64_t value;
    } read[] = {{"10", 10},
                {"010", 10},
                {"0", 0},
                {"-0", 0},
                {"+7", 7},
                {"-0042", -42},
                {"65536", 65536},
                {"9223372036854775807", INT64_MAX},
                {"-9223372036854775808", INT64_MIN},
                {"0x1F", 31},
                {"0X10", 16},
                {"-0x10", -16},
                {"0x7fffffffffffffff", INT64_MAX},
                {" 12\n", 12}};
    for (const auto& c : read) {
        const auto plist =
            parsePropertyList(document(std::string("<integer>") + c.text + "</integer>"));
        ASSERT_TRUE(plist.has_value()) << c.text;
        EXPECT_EQ(plist->kind, PropertyListValue::Kind::Integer) << c.text;
        EXPECT_EQ(plist->integer, c.value) << c.text;
    }
    // A refused integer makes the whole parse give no value, rather than a zero or a clamped
    // number. 9223372036854775808 and -9223372036854775809 lie one past either end of the range;
    // 0x8000000000000000 is that same 2^63 and is not taken as the bit pattern of INT64_MIN.
    for (const char* refused : {"", "ten", "1.5", "1e3", "0x", "0xg", "--1", "+-1", "1 2", " ",
                                "0b101", "9223372036854775808", "-9223372036854775809",
                                "0x8000000000000000", "99999999999999999999"})
        EXPECT_FALSE(parsePropertyList(document(std::string("<integer>") + refused + "</integer>")))
            << '"' << refused << '"';
}

TEST(PropertyListReader, NestingIsBounded) {
    for (const char* element : {"array", "dict"}) {
        const auto deepest =
            parsePropertyList(document(nested(element, kPropertyListMaximumDepth, "<true/>")));
        ASSERT_TRUE(deepest.has_value()) << element;
        const PropertyListValue* inner = &*deepest;
        // inner starts on the outermost container, which is level 1, so one step fewer than the
        // limit reaches the innermost: with a limit of 3, two steps. The scalar inside it does not
        // count towards the depth.
        for (int i = 1; i < kPropertyListMaximumDepth; ++i)
            inner = inner->kind == PropertyListValue::Kind::Array ? &inner->array.at(0)
                                                                  : inner->find("k");
        ASSERT_NE(inner, nullptr) << element;
        EXPECT_EQ(inner->kind, element == std::string("array")
                                   ? PropertyListValue::Kind::Array
                                   : PropertyListValue::Kind::Dictionary);
        // One level over the limit pins the exact edge; 100000 levels could exhaust the stack of a
        // reader that recursed unchecked.
        for (int depth : {kPropertyListMaximumDepth + 1, 100000})
            EXPECT_FALSE(parsePropertyList(document(nested(element, depth, "<true/>"))))
                << depth << " " << element;
    }
}

// A home whose component folder holds the bundle of this build and two
// neighbours: one nesting 100,000 arrays in its Info.plist, one whose
// component gives its version as <integer>010</integer>.
class HomeWithNeighbours {
public:
    HomeWithNeighbours() {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array,
        // not a pointer to a literal.
        char home[] = "/tmp/tandrel-au-plist-XXXXXX";
        if (mkdtemp(home) == nullptr) throw std::runtime_error("no home folder");
        mPath = home;
        const std::filesystem::path folder = mPath / "Library/Audio/Plug-Ins/Components";
        std::filesystem::create_directories(folder);
        // As this is a link, remove_all in the destructor deletes the link and not the built
        // bundle behind it.
        std::filesystem::create_directory_symlink(TANDREL_AU_BUNDLE, folder / "Tandrel.component");
        // The tags balance, so it is the depth that makes this plist unreadable: 100000 arrays
        // inside the outer dict.
        writeBundle(folder / "Deep.component",
                    "<dict><key>CFBundleExecutable</key><string>Deep</string>"
                    "<key>AudioComponents</key>" +
                        nested("array", 100000, "") + "</dict>");
        writeBundle(folder / "Octal.component",
                    "<dict><key>CFBundleExecutable</key><string>Octal</string>"
                    "<key>AudioComponents</key><array><dict>"
                    "<key>type</key><string>aufx</string><key>subtype</key><string>Octl</string>"
                    "<key>manufacturer</key><string>Qlwk</string>"
                    "<key>factoryFunction</key><string>OctalFactory</string>"
                    "<key>version</key><integer>010</integer></dict></array></dict>");
        // Set last, once the folder is complete. setenv copies the string, so the local array may
        // go away.
        setenv("HOME", home, 1);
    }
    // The error_code overload reports a failure instead of throwing; an exception leaving a
    // destructor would end the program.
    ~HomeWithNeighbours() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }

private:
    // The stream is a temporary that dies at the end of its statement, so the file is flushed and
    // closed before the method returns.
    static void writeBundle(const std::filesystem::path& bundle, const std::string& top) {
        std::filesystem::create_directories(bundle / "Contents");
        std::ofstream(bundle / "Contents/Info.plist") << document(top);
    }

    std::filesystem::path mPath;
};

TEST(PropertyListReader, AHostileNeighbourIsSkippedAndTheOthersFound) {
    // Must be made before the searches below, as it points HOME at the folder they look through.
    const HomeWithNeighbours home;
    AudioComponentDescription tandrel{kAudioUnitType_Effect, 'Tdrl', 'Qlwk', 0, 0};
    EXPECT_NE(AudioComponentFindNext(nullptr, &tandrel), nullptr);

    AudioComponentDescription octal{kAudioUnitType_Effect, 'Octl', 'Qlwk', 0, 0};
    const AudioComponent neighbour = AudioComponentFindNext(nullptr, &octal);
    ASSERT_NE(neighbour, nullptr);
    UInt32 version = 0;
    ASSERT_EQ(AudioComponentGetVersion(neighbour, &version), noErr);
    // The plist says 010; an octal reading would give 8 here.
    EXPECT_EQ(version, 10u);

    // Every component found is one of the two readable bundles'.
    AudioComponentDescription any{0, 0, 0, 0, 0};
    // A description of zeros matches any component, and passing the last result back in continues
    // the search after it. The total of 2 is one from Tandrel and one from Octal, so Deep added
    // none.
    int found = 0;
    for (AudioComponent c = AudioComponentFindNext(nullptr, &any); c != nullptr;
         c = AudioComponentFindNext(c, &any))
        ++found;
    EXPECT_EQ(found, 2);
}

}  // namespace
