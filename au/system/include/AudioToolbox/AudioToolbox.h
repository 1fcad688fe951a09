#pragma once
// The toolbox umbrella: for an Audio Unit its component interface.

#include <AudioUnit/AudioUnit.h>
