// The module's entry points, the interface IDs in this platform's byte
// order, which interfaces the plug-in answers, the factory's class
// information and moduleinfo.json, all through the binary interface.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "TestModule.h"
#include "vst3/sdk/Vst3Strings.h"

namespace tandrel::vst3host {
namespace {

// Holds the module to what a host relies on when it loads a plug-in: exported functions, interface
// and class IDs, reference counts and class information. The IDs are written as 32 hex digits and
// turned into 16 bytes by idFromText; this first test pins that conversion against bytes written
// out by hand, and the later ones build their expected IDs with it. From the factory the tests go
// on to created objects and to the JSON file that repeats the factory's data. A successful
// queryInterface or createInstance hands over a reference, which the tests release again.
TEST(Vst3Ids, TheWorkedExampleInBothLayouts) {
    const InterfaceId linux = idFromText("E831FF31F2D54301928EBBEE25697802", false);
    const InterfaceId windows = idFromText("E831FF31F2D54301928EBBEE25697802", true);
    const unsigned char linuxBytes[] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    const unsigned char windowsBytes[] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                          0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    EXPECT_EQ(std::memcmp(linux.data(), linuxBytes, 16), 0);
    EXPECT_EQ(std::memcmp(windows.data(), windowsBytes, 16), 0);
    EXPECT_EQ(IComponent::iid, kWindowsLayout ? windows : linux);
}

TEST(Vst3Ids, EveryInterfaceOfTheLayerInThisPlatformsLayout) {
    struct Row {
        const char* text;
        InterfaceId iid;
    };
    // The IDs are spelled out again instead of being derived from the layer's own constants, so a
    // wrong digit there can't confirm itself.
    const Row rows[] = {
        {"0000000000000000C000000000000046", FUnknown::iid},
        {"7A4D811C52114A1FAED9D2EE0B43BF9F", IPluginFactory::iid},
        {"0007B650F24B4C0BA464EDB9F00B2ABB", IPluginFactory2::iid},
        {"4555A2ABC1234E579B12291036878931", IPluginFactory3::iid},
        {"22888DDB156E45AE8358B34808190625", IPluginBase::iid},
        {"E831FF31F2D54301928EBBEE25697802", IComponent::iid},
        {"42043F99B7DA453CA569E79D9AAEC33D", IAudioProcessor::iid},
        {"DCD7BBE37742448DA874AACC979C759E", IEditController::iid},
        {"C3BF6EA2309947529B6BF9901EE33E9B", IBStream::iid},
        {"A47796630BB64A56B44384A8466FEB9D", IParameterChanges::iid},
        {"01263A18ED074F6F98C9D3564686F9BA", IParamValueQueue::iid},
        {"93A0BEA30BD045DB8E890B0CC1E46AC6", IComponentHandler::iid},
        {"3A2C4214346349FEB2C4F397B9695A44", IEventList::iid},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.iid, idFromText(row.text, kWindowsLayout)) << row.text;
}

// What the component answers, and that every role it hands out is one object.
TEST(Vst3Ids, TheComponentAnswersItsRolesAndRefusesTheRest) {
    Vst3Instance plugin(testModule());
    struct Row {
        const char* text;
        bool answered;
    };
    // The refused rows matter as much as the answered ones: a host that gets a pointer for an
    // interface will call it. IPluginFactory is a real interface of the module, but it belongs to
    // the factory and not to the component.
    const Row rows[] = {
        {"0000000000000000C000000000000046", true},   // FUnknown
        {"22888DDB156E45AE8358B34808190625", true},   // IPluginBase
        {"E831FF31F2D54301928EBBEE25697802", true},   // IComponent
        {"42043F99B7DA453CA569E79D9AAEC33D", true},   // IAudioProcessor
        {"DCD7BBE37742448DA874AACC979C759E", true},   // IEditController
        {"7F4EFE59F3204967AC27A3AEAFB63038", false},  // IEditController2
        {"70A4156F6E6E4026989148BFAA60D8D1", false},  // IConnectionPoint
        {"2A654303EF764E3D95B5FE83730EF6D0", false},  // IProcessContextRequirements
        {"3D4BD6B5913A4FD2A886E768A5EB92C1", false},  // IUnitInfo
        {"7A4D811C52114A1FAED9D2EE0B43BF9F", false},  // IPluginFactory
    };
    for (const Row& row : rows) {
        // Tries the layout of this platform and then the other, so an ID with its bytes swapped
        // must be refused as unknown.
        for (bool layout : {kWindowsLayout, !kWindowsLayout}) {
            const InterfaceId iid = idFromText(row.text, layout);
            // A non-null start value makes the null check below meaningful: a refusal has to clear
            // the pointer, not just leave it.
            void* obj = reinterpret_cast<void*>(1);
            const tresult result = plugin.component().queryInterface(iid.data(), &obj);
            // IDs in the other platform's byte order are other IDs (FUnknown's
            // first eight bytes are zero, the same in both).
            const bool expected =
                row.answered && (layout == kWindowsLayout ||
                                 std::string(row.text).rfind("0000000000000000", 0) == 0);
            if (expected) {
                EXPECT_EQ(result, kResultOk) << row.text;
                // Stops the test here on null, since the next line calls through the pointer.
                ASSERT_NE(obj, nullptr);
                // Gives back the reference that the successful query added; otherwise the object
                // would outlive the plug-in instance.
                static_cast<FUnknown*>(obj)->release();
            } else {
                EXPECT_EQ(result, kNoInterface) << row.text << (layout ? " GUID" : " words");
                EXPECT_EQ(obj, nullptr);
            }
        }
    }
    // An object with several interfaces has several base addresses. Hosts compare the FUnknown
    // pointer to tell whether two interfaces belong to one object, so it must be the same
    // whichever role is asked.
    void* base = nullptr;
    void* unknown = nullptr;
    ASSERT_EQ(plugin.controller().queryInterface(IPluginBase::iid.data(), &base), kResultOk);
    ASSERT_EQ(plugin.processor().queryInterface(FUnknown::iid.data(), &unknown), kResultOk);
    // Compared as plain addresses: the controller and the processor must both lead to the
    // component's address.
    EXPECT_EQ(base, static_cast<void*>(&plugin.component()));
    EXPECT_EQ(unknown, static_cast<void*>(&plugin.component()));
    static_cast<FUnknown*>(base)->release();
    static_cast<FUnknown*>(unknown)->release();
    EXPECT_EQ(plugin.component().queryInterface(IComponent::iid.data(), nullptr), kInvalidArgument);
}

// The calls go through different roles on purpose: with a count per interface, the numbers
// wouldn't run on from one role to the next.
TEST(Vst3Ids, ReferencesAreCountedOnTheOneObject) {
    Vst3Instance plugin(testModule());  // holds three references
    // Traced through: 3 held, then 4 and 5 after the two addRef calls, then 4 and 3 after the
    // releases. It ends where it began, so the instance can drop its own three.
    EXPECT_EQ(plugin.processor().addRef(), 4u);
    EXPECT_EQ(plugin.controller().addRef(), 5u);
    EXPECT_EQ(plugin.component().release(), 4u);
    EXPECT_EQ(plugin.processor().release(), 3u);
}

TEST(Vst3Module, EntryPointsOfThisPlatform) {
    const Vst3Module& module = testModule();
#if defined(_WIN32)
    const char* present[] = {"GetPluginFactory", "InitDll", "ExitDll"};
    // On 32-bit Windows a stdcall function is exported with decorations such as _Name@0 unless the
    // plain name is asked for; a host looks up the plain one.
    const char* absent[] = {"ModuleEntry", "GetPluginFactory@0", "_GetPluginFactory@0"};
#else
    const char* present[] = {"GetPluginFactory", "ModuleEntry", "ModuleExit"};
    // The Windows names and the macOS bundle entry have no place in this module.
    const char* absent[] = {"InitDll", "ExitDll", "bundleEntry"};
#endif
    for (const char* name : present) EXPECT_NE(module.entry(name), nullptr) << name;
    for (const char* name : absent) EXPECT_EQ(module.entry(name), nullptr) << name;
    // Each call hands out the one factory with one more reference.
    using GetFactoryProc = IPluginFactory*(PLUGIN_API*)();
    const auto getFactory = reinterpret_cast<GetFactoryProc>(module.entry("GetPluginFactory"));
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, &module.factory());
    // How many references are out at this moment isn't known here, so the check is relative: one
    // added, one released, back to count - 1.
    const uint32 count = again->addRef();
    EXPECT_EQ(again->release(), count - 1);
    // Returns the reference that GetPluginFactory itself handed out.
    again->release();
}

TEST(Vst3Factory, FactoryAndClassInformation) {
    IPluginFactory& factory = testModule().factory();
    PFactoryInfo info{};
    ASSERT_EQ(factory.getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "quillworks");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ(factory.countClasses(), 1);

    // The class ID follows the platform's byte order just as interface IDs do.
    const InterfaceId cid = idFromText("388C96D631294DA3959280CE41D13812", kWindowsLayout);
    PClassInfo c{};
    ASSERT_EQ(factory.getClassInfo(0, &c), kResultOk);
    EXPECT_EQ(std::memcmp(c.cid, cid.data(), 16), 0);
    // The largest int32, which in VST3 means that the number of instances isn't limited.
    EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(c.category, "Audio Module Class");
    EXPECT_STREQ(c.name, "Tandrel");
    // The refused calls must leave c alone: its name is compared again at the end of this test.
    EXPECT_EQ(factory.getClassInfo(1, &c), kInvalidArgument);
    EXPECT_EQ(factory.getClassInfo(-1, &c), kInvalidArgument);

    void* obj = nullptr;
    // The newer class information is reached by a query, as in a host, and not by casting the
    // factory pointer.
    ASSERT_EQ(factory.queryInterface(IPluginFactory3::iid.data(), &obj), kResultOk);
    auto& factory3 = *static_cast<IPluginFactory3*>(obj);
    PClassInfo2 c2{};
    ASSERT_EQ(factory3.getClassInfo2(0, &c2), kResultOk);
    EXPECT_EQ(std::memcmp(c2.cid, cid.data(), 16), 0);
    EXPECT_STREQ(c2.category, "Audio Module Class");
    EXPECT_STREQ(c2.name, "Tandrel");
    // No flag is set, so the class doesn't claim that its component and controller can run apart;
    // they are one object.
    EXPECT_EQ(c2.classFlags, 0u);
    EXPECT_STREQ(c2.subCategories, "Fx|Dynamics|EQ");
    EXPECT_STREQ(c2.vendor, "quillworks");
    EXPECT_STREQ(c2.version, "1.0.0");
    EXPECT_STREQ(c2.sdkVersion, "VST 3.7.14");
    PClassInfoW cw{};
    // In this structure the name, vendor and versions are 16-bit texts, while the category and
    // subcategories stay char, hence the two kinds of comparison.
    ASSERT_EQ(factory3.getClassInfoUnicode(0, &cw), kResultOk);
    EXPECT_EQ(std::memcmp(cw.cid, cid.data(), 16), 0);
    EXPECT_STREQ(cw.category, "Audio Module Class");
    EXPECT_EQ(narrowText(cw.name, 64), "Tandrel");
    EXPECT_EQ(cw.classFlags, 0u);
    EXPECT_STREQ(cw.subCategories, "Fx|Dynamics|EQ");
    EXPECT_EQ(narrowText(cw.vendor, 64), "quillworks");
    EXPECT_EQ(narrowText(cw.version, 64), "1.0.0");
    EXPECT_EQ(narrowText(cw.sdkVersion, 64), "VST 3.7.14");
    EXPECT_EQ(factory3.getClassInfoUnicode(1, &cw), kInvalidArgument);
    EXPECT_EQ(factory3.setHostContext(nullptr), kResultOk);
    // Ends the reference from the query above; factory itself stays usable.
    factory3.release();

    // The identity is the VST 2.4 plug-in's.
    vsthost::PluginInstance vst2(vsthost::testLibrary());
    char text[80] = {};
    vst2.dispatch(vst::effGetEffectName, 0, 0, text);
    EXPECT_STREQ(c.name, text);
    vst2.dispatch(vst::effGetVendorString, 0, 0, text);
    EXPECT_STREQ(c2.vendor, text);
}

TEST(Vst3Factory, CreateInstanceRefusesOtherClassesAndInterfaces) {
    IPluginFactory& factory = testModule().factory();
    const std::vector<char> cid = firstClassId(factory);
    std::vector<char> otherCid = cid;
    // Changes one bit in the last byte, 0x12 to 0x13, so a comparison that stops before the
    // sixteenth byte would wrongly accept the ID.
    otherCid[15] ^= 1;
    const InterfaceId controller2 = idFromText("7F4EFE59F3204967AC27A3AEAFB63038", kWindowsLayout);
    // Set to non-null again before each refusal, to show that the refusal clears it.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory.createInstance(otherCid.data(), IComponent::iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(1);
    // The class is right and only the interface is unknown, so creation has to fail as a whole
    // instead of returning some other role.
    EXPECT_EQ(factory.createInstance(cid.data(), controller2.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(factory.createInstance(nullptr, IComponent::iid.data(), &obj), kInvalidArgument);
    EXPECT_EQ(factory.createInstance(cid.data(), IComponent::iid.data(), nullptr),
              kInvalidArgument);
    // Any of the roles may be asked for first.
    ASSERT_EQ(factory.createInstance(cid.data(), IEditController::iid.data(), &obj), kResultOk);
    // Zero shows that creation gave exactly one reference, with none left over from the query
    // inside, and that this release ends the object.
    EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u);
}

// The file restates the factory's answers for hosts that read it instead.
TEST(Vst3Factory, ModuleInfoMatchesTheFactory) {
    std::ifstream in(vsthost::nativePath(std::string(TANDREL_VST3_BUNDLE) +
                                         "/Contents/Resources/moduleinfo.json"));
    ASSERT_TRUE(in) << "no moduleinfo.json";
    const std::string json{std::istreambuf_iterator<char>(in), {}};
    // Picks out a key's first value as text, whether it is a string, a number or an array. An
    // array of "Fx", "Dynamics" and "EQ" has its separators replaced by | and its outer quotes
    // removed, giving Fx|Dynamics|EQ, the form the factory uses.
    const auto field = [&](const std::string& key) {
        std::smatch m;
        const std::regex pattern("\"" + key + "\": *(\"([^\"]*)\"|([0-9]+)|\\[([^\\]]*)\\])");
        // A missing key yields a text that matches none of the expected values, so the failure
        // message names the cause.
        if (!std::regex_search(json, m, pattern)) return std::string("(missing)");
        if (m[2].matched) return m[2].str();
        if (m[3].matched) return m[3].str();
        std::string joined = std::regex_replace(m[4].str(), std::regex("\" *, *\""), "|");
        return std::regex_replace(joined, std::regex("\""), "");
    };
    IPluginFactory& factory = testModule().factory();
    void* obj = nullptr;
    ASSERT_EQ(factory.queryInterface(IPluginFactory2::iid.data(), &obj), kResultOk);
    PClassInfo2 c{};
    ASSERT_EQ(static_cast<IPluginFactory2*>(obj)->getClassInfo2(0, &c), kResultOk);
    // The structure already holds the data, so the interface can go before the comparisons.
    static_cast<IPluginFactory2*>(obj)->release();
    PFactoryInfo f{};
    ASSERT_EQ(factory.getFactoryInfo(&f), kResultOk);

    // Checked first and fatally, because the conversion below expects 32 hex digits and a missing
    // key would give it other text.
    ASSERT_EQ(field("CID").size(), 32u);
    const InterfaceId fileCid = idFromText(field("CID"), kWindowsLayout);
    EXPECT_EQ(std::memcmp(fileCid.data(), c.cid, 16), 0);
    EXPECT_EQ(field("Name"), c.name);
    EXPECT_EQ(field("Vendor"), f.vendor);
    EXPECT_EQ(field("Version"), c.version);
    EXPECT_EQ(field("Category"), c.category);
    EXPECT_EQ(field("SDKVersion"), c.sdkVersion);
    EXPECT_EQ(field("Sub Categories"), c.subCategories);
    // field returns text, so numbers are compared in decimal: 0 here and 2147483647 for the
    // cardinality.
    EXPECT_EQ(field("Class Flags"), std::to_string(c.classFlags));
    EXPECT_EQ(field("Cardinality"), std::to_string(c.cardinality));
    // The pattern in field doesn't match true or false, so this flag is searched for literally,
    // with one space after the colon.
    EXPECT_NE(json.find("\"Unicode\": true"), std::string::npos);
}

}  // namespace
}  // namespace tandrel::vst3host
