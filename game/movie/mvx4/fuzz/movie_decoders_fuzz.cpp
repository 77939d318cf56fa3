// The MVX4 frame decoder and the MVX5 palette chunk over fuzzed bodies that
// end at the last byte of a committed page. The first byte picks the work:
// bit 7 a palette body, else an MVX4 frame, bit 0 'U' or 'Z', bits 1..3 one
// of the sizes the open accepts, bit 4 the write-out, bit 5 the buffer
// parity. The frame buffers, the output image and the pair table each have
// an uncommitted page behind them; every register comes back, and nothing
// but the current buffer, the output and the table changes.
#include <cstring>
#include <vector>

#include "game/movie/frontends/frontends.h"
#include "game/movie/mvx4/mvx4.h"
#include "game/movie/player/payload.h"
#include "game/platform/platform.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_guest.h"

namespace {

constexpr uint32_t BUF_A = 0x900000, BUF_B = 0xA00000, OUT = 0xB00000, TABLE = 0xC00000;
constexpr uint32_t BODY_END = 0xE00000;  // the page from here stays uncommitted
constexpr uint32_t HANDLERS[16] = {0x44E6EB, 0x44E729, 0x44E758, 0x44E77B, 0x44E7B0, 0x44E7CE, 0x44E7FE, 0x44E821,
                                   0x44E856, 0x44E871, 0x44E8A5, 0x44E8C8, 0x44E8FD, 0x44E91B, 0x44E952, 0x44E975};
struct Size {
    uint16_t w, h;
};
// Frames the open accepts (at most 65,536 bytes, two rows, four pixels).
constexpr Size SIZES[8] = {{256, 256}, {256, 192}, {320, 200}, {128, 512}, {2, 2}, {255, 3}, {1, 4}, {256, 255}};

uint32_t plant_body(const uint8_t* data, size_t n) {
    const uint32_t body = BODY_END - static_cast<uint32_t>(n);
    const uint32_t page = (body - 1) & ~(GUEST_PAGE - 1);
    arena_commit(page, BODY_END - page);
    if (n) std::memcpy(guest_ptr(body), data, n);
    payload_set_extent(body, BODY_END);
    return body;
}

std::vector<uint8_t> snapshot(uint32_t va, uint32_t n) { return {guest_ptr(va), guest_ptr(va) + n}; }

void palette(const uint8_t* data, size_t n) {
    arena_commit(TABLE, MVX5_TABLE_SIZE);
    for (uint32_t i = 0; i < MVX5_TABLE_SIZE; i += 4) write_u32(TABLE + i, i * 0x9E3779B9u);
    mvx5_colour_table.set(TABLE);
    const uint32_t body = plant_body(data, n);
    const std::vector<uint8_t> before = snapshot(body, static_cast<uint32_t>(n));
    GuestContext& g = guest();
    g.eax = body, g.ebx = 3, g.ecx = 4, g.edx = 2, g.esi = 5, g.edi = 6, g.ebp = 7;
    const uint32_t esp = g.esp;
    guest_push32(DUMMY_RETURN_ADDRESS);
    sub_0042652A();
    fuzz_require(g.esp == esp, "plain return");
    fuzz_require(g.ebx == 3 && g.ecx == 4 && g.edx == 2 && g.esi == 5 && g.edi == 6 && g.ebp == 7, "registers kept");
    fuzz_require(snapshot(body, static_cast<uint32_t>(n)) == before, "the body is only read");
    // every entry is the pair of its two colours
    for (uint32_t k = 0; k < 65536; k += 97) {
        const uint32_t want = (read_u32(TABLE + 4 * (k & 255)) & 0xFFFF) | (read_u32(TABLE + 4 * (k >> 8)) & 0xFFFF) << 16;
        fuzz_require(read_u32(TABLE + 4 * k) == want, "the pair table rebuilt");
    }
}

void frame(uint8_t setup, const uint8_t* data, size_t n) {
    arena_commit(0x4A4000, 0x1000);
    arena_commit(0x5E5000, 0x1000);
    arena_commit(0x60C000, 0x1000);
    for (uint32_t i = 0; i < 16; ++i) write_u32(MVX4_COPY_HANDLERS + 4 * i, HANDLERS[i]);
    for (const uint32_t b : {BUF_A, BUF_B, OUT}) {
        arena_commit(b, MVX4_FRAME_BUFFER_SIZE);
        for (uint32_t i = 0; i < MVX4_FRAME_BUFFER_SIZE; i += 4) write_u32(b + i, (b >> 12) * 0x01010101u ^ i);
    }
    const Size size = SIZES[(setup >> 1) & 7];
    mvx4_width.set(size.w), mvx4_height.set(size.h);
    mvx4_frame_ptr_a.set(BUF_A), mvx4_frame_ptr_b.set(BUF_B);
    mvx4_buffer_a.set(BUF_A), mvx4_buffer_b.set(BUF_B);
    mvx4_frame_counter.set(setup & 0x20 ? 1 : 0);
    movie_output_target.set(OUT);
    const uint32_t body = plant_body(data, n);
    const std::vector<uint8_t> before_body = snapshot(body, static_cast<uint32_t>(n));
    // 'U' writes the current buffer only; 'Z' also copies it to the other.
    const bool blocks = setup & 1;
    const std::vector<uint8_t> before_a = snapshot(BUF_A, MVX4_FRAME_BUFFER_SIZE);
    const std::vector<uint8_t> before_b = snapshot(BUF_B, MVX4_FRAME_BUFFER_SIZE);
    const std::vector<uint8_t> before_out = snapshot(OUT, MVX4_FRAME_BUFFER_SIZE);

    GuestContext& g = guest();
    g.eax = 0x12345600u | (setup & 0x10 ? 1 : 0), g.ebx = 0xABCD0000u | (blocks ? 'U' : 'Z');
    g.ecx = 9, g.edx = 7, g.esi = body, g.edi = 11, g.ebp = 13;
    const GuestContext in = g;
    guest_push32(DUMMY_RETURN_ADDRESS);
    sub_0044D921();
    fuzz_require(g.esp == in.esp, "plain return");
    fuzz_require(g.eax == in.eax && g.ebx == in.ebx && g.ecx == in.ecx && g.edx == in.edx && g.esi == in.esi &&
                     g.edi == in.edi && g.ebp == in.ebp,
                 "all eight registers kept");
    fuzz_require(snapshot(body, static_cast<uint32_t>(n)) == before_body, "the payload is only read");
    if (blocks) {
        const bool a_current = mvx4_current_frame.get() == BUF_A;
        fuzz_require(a_current || mvx4_current_frame.get() == BUF_B, "a buffer is current");
        fuzz_require(snapshot(a_current ? BUF_B : BUF_A, MVX4_FRAME_BUFFER_SIZE) == (a_current ? before_b : before_a),
                     "'U' writes one buffer");
    }
    if (!(setup & 0x10)) fuzz_require(snapshot(OUT, MVX4_FRAME_BUFFER_SIZE) == before_out, "no write-out asked");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_guest_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x20000) return 0;
    fuzz_guest_reset();
    if (data[0] & 0x80)
        palette(data + 1, size - 1);
    else
        frame(data[0], data + 1, size - 1);
    return 0;
}
