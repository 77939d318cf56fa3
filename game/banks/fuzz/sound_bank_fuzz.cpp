// A fuzzed sound bank: load_sound_bank. It comes back balanced; a damaged
// bank ends the game (the exit is recorded here), and a loaded one has
// every entry inside its data block; nothing changes outside the bank's
// globals and the runtime's data.
#include "game/banks/sound_bank.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {
constexpr uint32_t ALL = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t NAME = FW_HEAP;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x40000) return 0;
    fuzz_world_reset();
    fuzz_put_string(0x4C4AD0, "MORVANESOUND");  // the signature's twelve characters
    fuzz_put_string(0x4C4A60, "no sound bank");
    fuzz_put_string(0x4C4ADD, "sound bank read");
    fuzz_put_string(0x4C4B22, "no memory");
    fuzz_put_string(NAME, "DATA\\SOUNDS.BNK");
    fuzz_world_file("DATA/SOUNDS.BNK", data, size);

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.owned(sound_bank_count.va, sound_bank_data_size.va + 4);
    watch.owned(sound_bank_data.va, sound_bank_entries.va + 4);
    watch.owned(0x4A2000, 0x4AC000);  // the runtime's stream buffers, handle and error words
    watch.snapshot();
    GuestContext& g = guest();
    g.eax = NAME;
    fuzz_require(fuzz_call(sub_00426143, ALL), "load_sound_bank comes back balanced");
    if (fuzz_world_exits() == 0) {
        const uint32_t begin = sound_bank_data.get(), end = begin + sound_bank_data_size.get();
        for (uint32_t i = 0; i < sound_bank_count.get() && i < 128; ++i) {
            const uint32_t entry = sound_bank_entries.get() + SOUND_ENTRY_SIZE * i;
            const uint32_t at = read_u32(entry + SOUND_ENTRY_DATA), n = read_u32(entry + SOUND_ENTRY_SIZE_FIELD);
            fuzz_require(at >= begin && uint64_t{at} + n <= end, "an entry inside the data");
        }
        fuzz_require(fuzz_call(sub_00426340, ALL), "free_sound_bank comes back balanced");
    }
    watch.check("nothing outside the bank's areas changes");
    return 0;
}
