// The runtime's data as the image holds it. Its own unit, without the
// fixture's header: the runtime's header and the system layer's both name
// the runtime's routines.
#include <cstring>

#include "game/crt/crt.h"

void load_runtime_image_data();  // declared for the fixture in system_fixture.h

void load_runtime_image_data() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::memcpy(guest_ptr(CRT_DIGITS), digits, sizeof digits);
    const uint32_t flags[3] = {STREAM_READ, STREAM_WRITE, STREAM_WRITE | STREAM_UNBUFFERED};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t s = CRT_STREAM_TABLE + i * CRT_STREAM_SIZE;
        write_u32(s + STREAM_FLAG, flags[i]);
        write_u32(s + STREAM_HANDLE, i);
    }
}
