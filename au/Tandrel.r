// Registration of the Tandrel component for Rez on a Mac: the 'thng'
// resource a Component Manager reads to find the unit, with its name,
// description and entry. Elsewhere write-registration-resource.py writes the
// same resources; a test compiles this file's resources by the templates'
// layout and compares them with that file, field by field.

// The extended 'thng' template: version, registration flags, icon family and
// the platform list. Without it the system's template stops after the icon.
#define thng_RezTemplateVersion 1

// Declares 'thng', 'STR ' and 'dlle' (the entry point's name, a cstring).
#include <CoreServices/CoreServices.r>
// The identity; kTandrelVersion comes from the build, on Rez's command line.
#include "TandrelVersion.h"

// Older SDKs' component templates know no arm64 platform.
#ifndef platformArm64NativeEntryPoint
#define platformArm64NativeEntryPoint 9
#endif

resource 'STR ' (1000, purgeable) {
    Tandrel_NAME
};

resource 'STR ' (1001, purgeable) {
    Tandrel_DESCRIPTION
};

resource 'dlle' (1000) {
    "TandrelEntry"
};

resource 'thng' (1000, "Tandrel") {
    Tandrel_COMP_TYPE, Tandrel_COMP_SUBTYPE, Tandrel_COMP_MANF,
    0, 0,
    0, 0,
    'STR ', 1000,
    'STR ', 1001,
    0, 0,
    kTandrelVersion,
    componentHasMultiplePlatforms | componentDoAutoVersion,
    0,
    {
        cmpThreadSafe, 'dlle', 1000, platformX86_64NativeEntryPoint,
        cmpThreadSafe, 'dlle', 1000, platformArm64NativeEntryPoint
    }
};
