// tandrel-lv2-turtle BUNDLE_DIR BINARY MINOR MICRO
// Writes the bundle's manifest.ttl and Tandrel.ttl, the plug-in's
// description, from the identity, the port layout and the parameter table:
// the build runs it, so the description cannot drift from the code. MINOR
// and MICRO are the project's minor and patch version numbers.

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

#include "lv2/Ports.h"
#include "params/ParameterTable.h"
#include "params/PluginIdentity.h"

namespace {

using namespace tandrel;
using namespace tandrel::lv2;

constexpr const char* kDescriptionFile = "Tandrel.ttl";

// The shortest decimal that reads back as the same float, always with a
// point or an exponent, so that Turtle takes it as a number with a fraction.
std::string turtleNumber(float value) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    std::string number(text, written.ptr);
    if (number.find_first_of(".e") == std::string::npos) number += ".0";
    return number;
}

std::string manifest(const std::string& binary) {
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
        << "<" << kLv2Uri << ">\n"
        << "\ta lv2:Plugin ;\n"
        << "\tlv2:binary <" << binary << "> ;\n"
        << "\trdfs:seeAlso <" << kDescriptionFile << "> .\n";
    return out.str();
}

std::string description(const char* minor, const char* micro) {
    std::ostringstream out;
    out << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n\n"
        << "<" << kLv2Uri << ">\n"
        << "\ta doap:Project , lv2:Plugin , lv2:DynamicsPlugin , lv2:EQPlugin ;\n"
        << "\tdoap:name \"" << kEffectName << "\" ;\n"
        << "\tdoap:license <" << kLicenceUri << "> ;\n"
        << "\tdoap:maintainer [\n\t\tfoaf:name \"" << kVendorName << "\"\n\t] ;\n"
        << "\tlv2:minorVersion " << minor << " ;\n"
        << "\tlv2:microVersion " << micro << " ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
        << "\tlv2:port ";
    for (std::uint32_t index = 0; index < kPortCount; ++index) {
        out << (index == 0 ? "[\n" : " , [\n");
        if (index < kAudioPortCount) {
            const AudioPortInfo& port = kAudioPorts[index];
            out << "\t\ta lv2:AudioPort , " << (port.isInput ? "lv2:InputPort" : "lv2:OutputPort")
                << " ;\n"
                << "\t\tlv2:index " << index << " ;\n"
                << "\t\tlv2:symbol \"" << port.symbol << "\" ;\n"
                << "\t\tlv2:name \"" << port.name << "\"\n";
        } else {
            const std::size_t parameter = index - kFirstControlPort;
            out << "\t\ta lv2:ControlPort , lv2:InputPort ;\n"
                << "\t\tlv2:index " << index << " ;\n"
                << "\t\tlv2:symbol \"" << controlPortSymbol(parameter).data() << "\" ;\n"
                << "\t\tlv2:name \"" << kParameters[parameter].name << "\" ;\n"
                << "\t\tlv2:default " << turtleNumber(kParameters[parameter].defaultValue) << " ;\n"
                << "\t\tlv2:minimum 0.0 ;\n"
                << "\t\tlv2:maximum 1.0\n";
        }
        out << "\t]";
    }
    out << " .\n";
    return out.str();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (file) return true;
    std::cerr << "tandrel-lv2-turtle: cannot write " << path << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: tandrel-lv2-turtle BUNDLE_DIR BINARY MINOR MICRO\n";
        return 2;
    }
    const std::string bundle = argv[1];
    return writeFile(bundle + "/manifest.ttl", manifest(argv[2])) &&
                   writeFile(bundle + "/" + kDescriptionFile, description(argv[3], argv[4]))
               ? 0
               : 1;
}
