/*
 * Looks up parameters by name, parses NAME=VALUE settings and prints the parameter table. Parsing
 * goes through findParameter to an index into the shared table, so a setting carries that index
 * and a checked value from 0 to 1 rather than a name.
 */
#include "cli/Parameters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/CliError.h"

namespace tandrel::cli {
namespace {

// Folds ASCII letters by hand, so matching does not depend on the locale.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

}  // namespace

std::optional<std::size_t> findParameter(std::string_view name) {
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (equalIgnoringCase(name, kParameters[i].name)) return i;
    return std::nullopt;
}

std::string parameterNameList() {
    std::string list;
    for (const ParameterInfo& p : kParameters) {
        if (!list.empty()) list += ", ";
        list += p.name;
    }
    return list;
}

ParameterSetting parseParameterSetting(std::string_view text) {
    const std::string quoted = "-p '" + std::string(text) + "'";
    // The split is at the first '=', so in "A=B=0.5" the value is "B=0.5", which is then refused
    // as a number.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) throw usageError(quoted + ": expected NAME=VALUE");
    const std::string_view name = text.substr(0, equals);
    const std::optional<std::size_t> index = findParameter(name);
    if (!index)
        throw usageError(quoted + ": unknown parameter '" + std::string(name) +
                         "' (valid: " + parameterNameList() + ")");

    const std::string valueText(text.substr(equals + 1));
    // A value too small for a float comes back as the nearest one, a
    // subnormal or zero, and is kept; one too large comes back infinite.
    char* end = nullptr;
    const float value = valueText.empty() ? 0.0f : std::strtof(valueText.c_str(), &end);
    // The empty test comes first because `end` is still null in that case. The finite test turns
    // away "nan" and "inf", which strtof accepts.
    if (valueText.empty() || *end != '\0' || !std::isfinite(value))
        throw usageError(quoted + ": '" + valueText + "' is not a number");
    if (!(value >= 0.0f && value <= 1.0f)) throw usageError(quoted + ": value out of range 0..1");
    return {*index, value};
}

namespace {

// Two decimals, or as many more as it takes to read back as the same float.
std::string valueText(float value) {
    char text[32];
    // 0.5 stops at "0.50"; 0.125 prints as "0.12", reads back differently, and stops at "0.125".
    for (int digits = 2;; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value || digits >= 60) return text;
    }
}

}  // namespace

std::string parameterTableText(const ParameterValues& values, bool areDefaults) {
    // The column positions match the widths in the row format below, so the two must change
    // together.
    std::string text =
        areDefaults ? "index  name    default  label\n" : "index  name      value  label\n";
    char line[128];
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        std::snprintf(line, sizeof line, "%5zu  %-6s  %7s  %s", i, kParameters[i].name,
                      valueText(values[i]).c_str(), kParameters[i].vstLabel);
        std::string row = line;
        // Removes the padding that an empty label would leave at the end of the row.
        row.erase(row.find_last_not_of(' ') + 1);
        text += row + "\n";
    }
    return text;
}

}  // namespace tandrel::cli
