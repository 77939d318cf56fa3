// The two code pages of the guest (ANSI 1252, OEM 437) and their conversion
// to and from UTF-16, behind MultiByteToWideChar and WideCharToMultiByte.
// Thread-safety: constant tables and pure functions; safe on any thread.
#pragma once

#include <cstdint>

extern const uint16_t CODE_PAGE_437_UPPER[128];   // bytes 0x80..0xFF
extern const uint16_t CODE_PAGE_1252_UPPER[32];   // bytes 0x80..0x9F

// 1252 for CP_ACP (0), CP_THREAD_ACP (3) and 1252; 437 for CP_OEMCP (1) and
// 437; 0 for every other code page.
uint32_t normalize_code_page(uint32_t code_page);
// count < 0: units up to and including the first NUL unit, or -1 when no NUL
// lies inside committed guest memory; count = 0: 0; count > 0: count.
int32_t guest_text_length(uint32_t va, int32_t count, uint32_t unit_size);
uint16_t code_page_to_utf16(uint32_t code_page, uint8_t byte);
// 1 and the byte, or 0 when the unit has no byte in the code page.
int utf16_to_code_page(uint32_t code_page, uint16_t unit, uint8_t* out);
