// A fuzzed archive read as the file loader reads one: a set-up byte (bit 0:
// the stream archive, else the resource archive), four room bytes, then the
// file. The resource archive: open, the main block, the packed blocks, each
// packed block by its stored name, the entry blocks, each entry by its
// stored name. The stream archive: open, four entries' images, the packed
// and the main block, then its 32 frames. Every block is unpacked to one
// destination with the room a room byte gives; every call comes back
// balanced, and nothing changes outside the archives' records, the
// destination's room and the entry images (the application pool, which
// both opens empty, holds the stream's ring and the work buffer).
#include <algorithm>

#include "game/app/app_globals.h"
#include "game/loading/loading.h"
#include "game/system/system_globals.h"
#include "game/world/location/location.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {

constexpr uint32_t NAME = FW_HEAP, PATH = FW_HEAP + 0x200;
constexpr uint32_t DEST = FW_HEAP + 0x1000;                  // the blocks' destination
constexpr uint32_t DEST_AREA = 0x80000;                      // rooms stay below it
constexpr uint32_t IMAGES = DEST + DEST_AREA;               // the stream entries' images
constexpr uint32_t IMAGE_COUNT = 4;
constexpr uint32_t KEPT = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t GRANULE = 0x8000;

uint32_t room_of(uint8_t b) { return std::min<uint32_t>(DEST_AREA, 0x100u * b * b / 32 + b); }

// A named read into DEST within `room`; eax.
uint32_t read(void (*reader)(), uint32_t name_from, uint32_t size, uint32_t room) {
    for (uint32_t i = 0; i < size; ++i) write_u8(NAME + i, read_u8(name_from + i));
    write_u8(NAME + size, 0);
    FuzzWatch past;  // the destination's bytes past the room
    past.area(DEST + room, DEST_AREA - room);
    past.snapshot();
    GuestContext& g = guest();
    g.eax = NAME, g.edx = DEST, g.ebx = room;
    fuzz_require(fuzz_call(reader, KEPT), "a read comes back balanced");
    past.check("nothing past the destination's room changes");
    fuzz_require(g.eax <= room, "a result within the room");
    return g.eax;
}
uint32_t plain(void (*fn)()) {
    fuzz_require(fuzz_call(fn, KEPT | SAVE_EDX), "a call comes back balanced");
    return guest().eax;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > 0x40000) return 0;
    fuzz_world_reset();
    const bool stream = (data[0] & 1) != 0;
    const uint32_t rooms[4] = {room_of(data[1]), room_of(data[2]), room_of(data[3]), room_of(data[4])};
    GuestContext& g = guest();
    g.eax = APPLICATION_POOL_SIZE;
    fuzz_require(fuzz_call(sub_0043B026, 0), "pool");
    const uint32_t pool = g.eax;
    fuzz_require(pool != 0, "a pool");
    application_pool.set(pool);
    g.eax = 0x57800, g.edx = 0x57800, g.ebx = GRANULE;
    fuzz_require(fuzz_call(sub_00415201, 0), "stream");
    fuzz_require(g.eax != 0, "a stream");
    movie_stream.set(g.eax);
    stream_archive_stream.set(g.eax);
    fuzz_put_string(STREAM_MAIN_SUFFIX, ".MDL");
    fuzz_put_string(STREAM_PACKED_SUFFIX, ".COL");
    fuzz_put_string(STREAM_MAGIC, "DSN1");
    fuzz_put_string(STREAM_NOT_LOADED_FORMAT, "%s?\n");
    fuzz_put_string(ARCHIVE_MAIN_EXTENSION, ".MDL");
    fuzz_put_string(ARCHIVE_MAGIC, "RSCA");
    fuzz_put_string(ARCHIVE_NO_BUFFER_TEXT, "no archive buffer\n");
    fuzz_put_string(ARCHIVE_BLOCK_TOO_LARGE_TEXT, "archive block too large\n");
    fuzz_world_file(stream ? "DATA/ACTOR.DSN" : "DATA/ROBOT.RSC", data + 5, size - 5);
    fuzz_put_string(PATH, stream ? "DATA\\ACTOR.DSN" : "DATA\\ROBOT.RSC");

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.area(FW_HEAP, FW_HEAP_SIZE);
    watch.owned(ARCHIVE_STATE, ARCHIVE_STATE + ARCHIVE_STATE_SIZE);
    watch.owned(archive_work_buffer.va, archive_work_buffer.va + 4);
    watch.owned(STREAM_ARCHIVE_STATE, STREAM_ARCHIVE_STATE + STREAM_ARCHIVE_SIZE);
    watch.owned(lz_unpacked_size.va, lz_unpacked_size.va + 4);
    watch.owned(NAME, NAME + 0x100);
    watch.owned(PATH + 0x80, PATH + 0x100);
    watch.owned(DEST, DEST + DEST_AREA);
    watch.owned(IMAGES, IMAGES + IMAGE_COUNT * STREAM_ENTRY_IMAGE_SIZE);
    watch.snapshot();
    g.eax = PATH;
    fuzz_require(fuzz_call(stream ? sub_004175BC : sub_0040FFF7, KEPT | SAVE_EDX), "open comes back balanced");
    if (stream) {
        if (g.eax == 1) {
            const uint32_t n = std::min(stream_archive_entry_count.get(), IMAGE_COUNT);
            for (uint32_t i = 0; i < n; ++i) {
                g.eax = STREAM_ENTRY_NAMES + STREAM_NAME_SIZE * i;
                for (uint32_t k = 0; k < STREAM_NAME_SIZE; ++k) write_u8(NAME + k, read_u8(g.eax + k));
                write_u8(NAME + STREAM_NAME_SIZE, 0);
                g.eax = NAME, g.edx = IMAGES + STREAM_ENTRY_IMAGE_SIZE * i, g.ebx = STREAM_ENTRY_IMAGE_SIZE;
                fuzz_require(fuzz_call(sub_00417A07, KEPT), "an entry read comes back balanced");
            }
            fuzz_put_string(PATH + 0x80, "actor");
            read(sub_004178FE, PATH + 0x80, 5, rooms[0]);
            read(sub_004177F5, PATH + 0x80, 5, rooms[1]);
            for (int frame = 0; frame < 33 && plain(sub_00417AFD) == 1; ++frame) continue;
        }
    } else if (g.eax == 1) {
        fuzz_put_string(PATH + 0x80, "robot");
        read(sub_0041020F, PATH + 0x80, 5, rooms[0]);
        if (plain(sub_00410318) == 1)
            for (uint32_t i = 0; i < archive_packed_count.get(); ++i)
                read(sub_0041053E, ARCHIVE_PACKED_NAMES + ARCHIVE_PACKED_NAME_SIZE * i, ARCHIVE_PACKED_NAME_SIZE,
                     rooms[1 + i % 2]);
        if (plain(sub_00410435) == 1)
            for (uint32_t i = 0; i < archive_entries.get(); ++i)
                read(sub_004105EB, ARCHIVE_ENTRY_NAMES + ARCHIVE_ENTRY_NAME_SIZE * i, ARCHIVE_ENTRY_NAME_SIZE, rooms[3]);
    }
    watch.check("nothing outside the archives' areas changes");
    fuzz_require(fuzz_world_exits() == 0, "no exit");
    return 0;
}
