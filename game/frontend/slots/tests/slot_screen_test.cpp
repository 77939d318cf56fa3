// The slot screen's logic and its opening.
#include "game/frontend/slots/tests/slots_fixture.h"
