// CreateDIBSection over any BITMAPINFO: the input is the header as the guest
// passes it (biSize, width, height, depth, compression and the masks after
// it). A section that is made has committed pixels of pitch x rows bytes;
// one that cannot be made is refused without a fault.
#include <SDL3/SDL.h>

#include <cstring>

#include "platform/devices/gdi.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_guest.h"

namespace {

constexpr uint32_t BMI = FUZZ_SCRATCH + 0x100;
constexpr uint32_t BITS_OUT = FUZZ_SCRATCH;
constexpr size_t MAX_HEADER = 0x200;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SDL_setenv_unsafe("TS_RENDERER", "software", 1);
    fuzz_guest_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_guest_reset();
    gdi_reset_for_tests();
    std::memset(guest_ptr(BMI), 0, MAX_HEADER);
    std::memcpy(guest_ptr(BMI), data, size < MAX_HEADER ? size : MAX_HEADER);
    write_u32(BITS_OUT, 0xCCCCCCCC);
    const uint32_t handle = fuzz_call_import("CreateDIBSection", {0, BMI, 0, BITS_OUT, 0, 0});
    if (handle == 0) {
        fuzz_require(read_u32(BITS_OUT) == 0, "a refusal answers no pixels");
        return 0;
    }
    const DibSlot* dib = gdi_dib_from_handle(handle);
    fuzz_require(dib && dib->bits == read_u32(BITS_OUT), "the handle names the pixels");
    fuzz_require(uint64_t{dib->pitch} * dib->height == dib->size, "size is pitch x rows");
    fuzz_require(uint64_t{static_cast<uint32_t>(dib->width)} * dib->bpp <= uint64_t{dib->pitch} * 8,
                 "rows fit the pitch");
    fuzz_require(arena_range_committed(dib->bits, dib->size), "pixels committed");
    write_u8(dib->bits, 1);
    write_u8(dib->bits + dib->size - 1, 1);
    fuzz_call_import("DeleteObject", {handle});
    return 0;
}
