#pragma once
// A setting in engineering units: what each of the ten values does at a sample
// rate, worked out by the kernel's own design and read off the measured
// response, as `tandrel-render --describe` prints it.

#include <string>

#include "params/ParameterTable.h"

namespace tandrel::cli {

std::string describeSetting(const ParameterValues& values, double sampleRate);

}  // namespace tandrel::cli
