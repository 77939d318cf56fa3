// Bridges that are not built yet. Each answers eax = 0 (failure for every
// import that has a result), removes its stdcall frame and says once that it
// ran. Building a bridge removes its line here.
#include "runtime/bridge_placeholder.h"

BRIDGE_PLACEHOLDER(joyGetDevCapsA, 3)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(joyGetNumDevs, 0)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(joyGetPosEx, 2)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(mciGetErrorStringA, 3)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(mciSendCommandA, 4)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(DirectSoundCreate, 3)  // PLACEHOLDER
