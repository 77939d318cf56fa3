// The port settings handed to the game as TS_ environment pairs, each only
// where it differs from its default (the game applies its own default for
// the rest), in the syntax of the game's own readers.
// Thread-safety: plain values; no shared state.
#pragma once

#include <string>
#include <vector>

#include "launcher/settings/port_settings.h"

namespace launcher {

struct EnvironmentPair {
    std::string name;
    std::string value;
};
using EnvironmentPairs = std::vector<EnvironmentPair>;

void export_port_settings(const PortSettings& settings, EnvironmentPairs& pairs);

}  // namespace launcher
