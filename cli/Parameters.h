#pragma once
// Parameters on the command line: the plug-in's own names, matched without
// regard to case, and normalised values as a host sends them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "params/ParameterTable.h"

namespace tandrel::cli {

struct ParameterSetting {
    std::size_t index;
    float value;
};

std::optional<std::size_t> findParameter(std::string_view name);

// "High, HMid, ..." in table order.
std::string parameterNameList();

// Parses NAME=VALUE; throws a usage error naming the text on any fault.
ParameterSetting parseParameterSetting(std::string_view text);

// The --list-params table: index, name, value and label of every parameter;
// `areDefaults` heads the values "default", else "value".
std::string parameterTableText(const ParameterValues& values, bool areDefaults);

}  // namespace tandrel::cli
