// The loader over any file given as the executable: it either refuses the
// file or maps an image that stays inside its span below the VirtualAlloc
// window, with the main thread ready.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/image_loader.h"
#include "tests/fuzz_guest.h"

namespace {

std::string image_path;

void remove_image() {
    unlink(image_path.c_str());
    rmdir(image_path.substr(0, image_path.rfind('/')).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_guest_init();
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/pe-fuzz-XXXXXX";
    fuzz_require(mkdtemp(folder.data()) != nullptr, "temporary folder");
    image_path = folder + "/GDIMORVA.EXE";
    std::atexit(remove_image);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_guest_reset();
    FILE* f = std::fopen(image_path.c_str(), "wb");
    fuzz_require(f && (size == 0 || std::fwrite(data, 1, size, f) == size) && std::fclose(f) == 0, "image written");
    if (load_guest_image(image_path.c_str())) {
        const uint32_t span = guest_image_span();
        fuzz_require(span > 0 && uint64_t{IMAGE_BASE} + span <= 0x1000000, "image below the VirtualAlloc window");
        fuzz_require(arena_range_committed(IMAGE_BASE, span), "image committed");
        volatile uint8_t last = read_u8(IMAGE_BASE + span - 1);
        (void)last;
    }
    return 0;
}
