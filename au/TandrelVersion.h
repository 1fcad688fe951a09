#pragma once
// The unit's identity: read by the unit, by its registration resource and by
// hosts that register it.

#define kTandrelVersion 0x00010000
#define Tandrel_COMP_TYPE 'aufx'
#define Tandrel_COMP_SUBTYPE 'Tdrl'
#define Tandrel_COMP_MANF 'Qlwk'
