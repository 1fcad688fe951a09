// The unit's identity, its one source: read by the unit, by the registration
// resource (Tandrel.r, and the build's reading of this file for Info.plist
// and Tandrel.rsrc) and by hosts that register it. One definition a line, as
// the build reads them. Rez reads it too: an include guard, which its
// preprocessor knows, rather than #pragma once.
#ifndef TANDREL_AU_VERSION_H
#define TANDREL_AU_VERSION_H

// The version is the build's one version (params/PluginIdentity.h). Rez
// cannot read C++, so for Tandrel.r the build defines kTandrelVersion on
// Rez's command line from the same numbers.
#ifdef __cplusplus
#include "params/PluginIdentity.h"
#define kTandrelVersion (tandrel::kAudioUnitVersion)
#endif
#define Tandrel_COMP_TYPE 'aufx'
#define Tandrel_COMP_SUBTYPE 'Tdrl'
#define Tandrel_COMP_MANF 'Qlwk'
#define Tandrel_NAME "quillworks: Tandrel"
#define Tandrel_DESCRIPTION "Tandrel stereo bus processor"

#endif
