// The options page's drawing, as the menu's game tab shows it, until the
// title's group brings it; the merge that brings the title drops this file.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00430A45, draw_options_page);
