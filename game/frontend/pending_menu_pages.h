// What the menu uses of the equipment page's grid, not built yet. Its
// placeholder is in pending_menu_pages.cpp.
#pragma once

#include "game/frontend/menu_pages/menu_pages.h"
#include "runtime/lifted.h"

GUEST_FUNCTION(sub_004308F2, prepare_equip_page);
