#pragma once
// A reader of XML property lists, enough for bundles' Info.plist files:
// dictionaries, arrays, strings, integers (decimal, or 0x hexadecimal),
// reals and booleans. A bundle's plist is anyone's text: nesting is bounded,
// so that no list can exhaust the reading thread's stack.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PropertyListValue {
    enum class Kind { Dictionary, Array, String, Integer, Real, Boolean, Other };
    Kind kind = Kind::Other;
    std::map<std::string, PropertyListValue> dictionary;
    std::vector<PropertyListValue> array;
    std::string string;
    std::int64_t integer = 0;
    double real = 0.0;
    bool boolean = false;

    // The value under a key of a dictionary, or null.
    const PropertyListValue* find(const std::string& key) const;
};

// The most arrays and dictionaries a document may nest inside one another.
inline constexpr int kPropertyListMaximumDepth = 64;

// The top value of the document, or nothing when it is not a well-formed list.
std::optional<PropertyListValue> parsePropertyList(const std::string& xml);
