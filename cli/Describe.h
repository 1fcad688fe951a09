#pragma once
// What a setting means in engineering units at a sample rate: the text that
// --describe prints.

#include <string>

#include "params/ParameterTable.h"

namespace tandrel::cli {

std::string describeSetting(const ParameterValues& values, double sampleRate);

}  // namespace tandrel::cli
