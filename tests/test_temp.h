// One temporary folder per test program run, removed when the run ends.
#pragma once

#include <filesystem>

// The run's folder, made on first use. Death-test children and other
// processes the run starts inherit it through MORVANE_TEST_TMP and put their
// files inside it; only the process that made it removes it.
std::filesystem::path test_temp_root();
