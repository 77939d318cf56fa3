// The headers of the decoders the movie player calls.
#pragma once

#include "game/movie/frontends/frontends.h"
#include "game/movie/mvx4/mvx4.h"
#include "game/movie/mvx5/mvx5.h"
#include "runtime/cpu/lifted.h"
#include "runtime/startup/replacements.h"
