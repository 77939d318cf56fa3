// The formatter shared by printf, sprintf, fprintf and vsprintf: a guest
// format string and guest-stack arguments (each integer, character or
// pointer one dword, a double two) into host text.
#pragma once

#include <cstdint>
#include <string>

// Formats the zero-terminated guest text at fmt_va with the arguments from
// args_va upwards. %n stores the count so far into its guest pointer.
std::string crt_format(uint32_t fmt_va, uint32_t args_va);
