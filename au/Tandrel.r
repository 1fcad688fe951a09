// Registration of the Tandrel component: the 'thng' resource a Component
// Manager reads to find the unit, with its name, description and entry.

#include "TandrelVersion.h"

resource 'STR ' (1000, purgeable) {
    "quillworks: Tandrel"
};

resource 'STR ' (1001, purgeable) {
    "Tandrel stereo bus processor"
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
        cmpThreadSafe, 'dlle', 1000, platformIA32NativeEntryPoint
    }
};
