// What the world frame uses of the location entry, the items and the
// objects.
#pragma once

#include "game/loading/entry/entry.h"
#include "game/loading/items/items.h"
#include "game/loading/objects/objects.h"
