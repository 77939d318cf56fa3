#include "tests/guest_fixture.h"
