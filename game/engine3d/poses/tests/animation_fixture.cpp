/*
 * Plants guest memory for the animation tests and logs what the routines under test do. SetUp
 * writes the constants, the curve table and a slot table with nothing loaded; the builders then
 * carve models, files and tracks out of scratch memory through alloc, and set_slot makes a file
 * reachable by handle. Calls and block moves go into two process-wide lists, the first filled by
 * spies through see_call, the second by a hook installed during static initialisation. SetUp
 * empties both lists, so a test reads its own entries and not those of the test before it.
 */
#include "game/engine3d/poses/tests/animation_fixture.h"
#include "runtime/cpu/lifted.h"

#include <cstring>

std::vector<SeenCall>& seen_calls() {
    static std::vector<SeenCall> calls;
    return calls;
}

// Must run before the real callee, which may change the registers and pop its arguments. On entry
// ESP points at the return address, so the arguments start at ESP + 4. Three words are read
// whatever the callee takes; any beyond its own arguments are just the caller's stack.
void see_call() {
    const GuestContext& g = guest();
    SeenCall c{g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp), {}};
    for (uint32_t i = 0; i < 3; ++i) c.stack[i] = read_u32(g.esp + 4 + 4 * i);
    seen_calls().push_back(c);
}

std::vector<SeenMove>& seen_moves() {
    static std::vector<SeenMove> moves;
    return moves;
}

// Every block move reaches this hook first; the CPU still moves the block.
static int recording_block_copy(uint32_t site, uint32_t source, uint32_t destination, uint32_t count,
                                uint32_t size, int32_t direction) {
    seen_moves().push_back({site, source, destination, count, size, direction});
    return 0;
}
static const bool block_copy_hooked = (set_block_copy_hook(recording_block_copy), true);

Mat host_matrix_of(const Quat& q) {
    // Components are fixed point with 0x8000 as one, so a product has 30 fraction bits and >> 14
    // both doubles it and returns it to 15. Unsigned products wrap without undefined behaviour,
    // and the signed shift rounds down: for (0, 0, 23170, 23170) the products are 536848900,
    // giving 32766 below the diagonal but -32767 above it.
    const uint32_t x = q[0], y = q[1], z = q[2], w = q[3];
    auto s = [](uint32_t v) { return static_cast<int32_t>(v) >> 14; };
    return {0x8000 - s(y * y + z * z), s(x * y - w * z),         s(x * z + w * y),
            s(x * y + w * z),         0x8000 - s(x * x + z * z), s(y * z - w * x),
            s(x * z - w * y),         s(y * z + w * x),         0x8000 - s(x * x + y * y)};
}

void AnimationTest::SetUp() {
    MathsTest::SetUp();
    plant_tables();
    key_fraction_scale.set(planted::KEY_FRACTION_SCALE);
    frame_blend_scale.set(planted::FRAME_BLEND_SCALE);
    ease_share_total.set(planted::EASE_TOTAL);
    ease_middle_scale.set(planted::EASE_MIDDLE);
    spline_weight_scale.set(planted::SPLINE_WEIGHT);
    linear_weight_scale.set(planted::LINEAR_WEIGHT);
    frame_time_scale.set(planted::FRAME_TIME_SCALE);
    for (uint32_t i = 0; i < 16; ++i) write_f32(CURVE_BASIS + 4 * i, planted::CURVE[i]);
    file_slot_capacity.set(planted::SLOT_CAPACITY);
    scene_arena_base.set(SLOTS);
    for (uint32_t s = 0; s < planted::SLOT_CAPACITY; ++s) set_slot(s, SLOT_FREE);
    seen_calls().clear();
    seen_moves().clear();
}

// Sizes round up to 16, so a 20-byte track record takes 32. Nothing is freed; next_ starts afresh
// with each test's fixture object. EXPECT_LT records an overrun but still returns the address.
uint32_t AnimationTest::alloc(uint32_t size) {
    const uint32_t va = next_;
    next_ += (size + 15) & ~15u;
    EXPECT_LT(next_, TEST_SCRATCH + TEST_SCRATCH_SIZE);
    return va;
}

uint32_t AnimationTest::model(uint32_t slot, int n) {
    const uint32_t file = alloc(FILE_TABLE + 4 * n);
    write_i32(file + FILE_BODY, n);
    for (int i = 0; i < n; ++i) write_u32(file + FILE_TABLE + 4 * i, alloc(0xD4));
    set_slot(slot, file);
    return file;
}

uint32_t AnimationTest::anim_file(uint32_t slot, const std::vector<uint32_t>& tracks) {
    const uint32_t file = alloc(FILE_TABLE + 4 * static_cast<uint32_t>(tracks.size()));
    write_i32(file + FILE_BODY, static_cast<int32_t>(tracks.size()));
    for (size_t i = 0; i < tracks.size(); ++i) write_u32(file + FILE_TABLE + 4 * static_cast<uint32_t>(i), tracks[i]);
    set_slot(slot, file);
    return file;
}

namespace {

uint32_t track_record(uint32_t va, size_t rotations, uint32_t rotation_keys, size_t positions, uint32_t position_keys) {
    write_u32(va, 0);
    write_i32(va + TRACK_ROTATION_COUNT, static_cast<int32_t>(rotations));
    write_i32(va + TRACK_POSITION_COUNT, static_cast<int32_t>(positions));
    write_u32(va + TRACK_ROTATION_KEYS, rotation_keys);
    write_u32(va + TRACK_POSITION_KEYS, position_keys);
    return va;
}

}  // namespace

// Keys are stored in the order given, so the caller must list them by ascending time for the
// search to work. Eases, controls and tangents are dropped, as compact keys have no room for them.
uint32_t AnimationTest::compact_track(const std::vector<RotKey>& r, const std::vector<PosKey>& p) {
    // The 4 spare bytes give an empty key list an address of its own; a size of 0 would leave
    // next_ where it was and the next allocation would share it.
    const uint32_t rk = alloc(COMPACT_ROTATION_KEY_SIZE * static_cast<uint32_t>(r.size()) + 4);
    const uint32_t pk = alloc(COMPACT_POSITION_KEY_SIZE * static_cast<uint32_t>(p.size()) + 4);
    for (size_t i = 0; i < r.size(); ++i) {
        const uint32_t k = rk + COMPACT_ROTATION_KEY_SIZE * static_cast<uint32_t>(i);
        write_i32(k, r[i].time);
        put(k + KEY_VALUE, r[i].q);
    }
    for (size_t i = 0; i < p.size(); ++i) {
        const uint32_t k = pk + COMPACT_POSITION_KEY_SIZE * static_cast<uint32_t>(i);
        write_i32(k, p[i].time);
        put(k + KEY_VALUE, p[i].p);
    }
    return track_record(alloc(20), r.size(), rk, p.size(), pk);
}

uint32_t AnimationTest::full_track(const std::vector<RotKey>& r, const std::vector<PosKey>& p) {
    const uint32_t rk = alloc(ROTATION_KEY_SIZE * static_cast<uint32_t>(r.size()) + 4);
    const uint32_t pk = alloc(POSITION_KEY_SIZE * static_cast<uint32_t>(p.size()) + 4);
    for (size_t i = 0; i < r.size(); ++i) {
        const uint32_t k = rk + ROTATION_KEY_SIZE * static_cast<uint32_t>(i);
        write_i32(k, r[i].time);
        put(k + KEY_VALUE, r[i].q);
        write_f32(k + RKEY_EASE_TO_NEXT, r[i].to_next);
        write_f32(k + RKEY_EASE_FROM_PREV, r[i].from_prev);
        put(k + RKEY_OUT_CONTROL, r[i].out);
        put(k + RKEY_IN_CONTROL, r[i].in);
    }
    for (size_t i = 0; i < p.size(); ++i) {
        const uint32_t k = pk + POSITION_KEY_SIZE * static_cast<uint32_t>(i);
        write_i32(k, p[i].time);
        put(k + KEY_VALUE, p[i].p);
        write_f32(k + PKEY_EASE_TO_NEXT, p[i].to_next);
        write_f32(k + PKEY_EASE_FROM_PREV, p[i].from_prev);
        put(k + PKEY_IN_TANGENT, p[i].in_tangent);
        put(k + PKEY_OUT_TANGENT, p[i].out_tangent);
    }
    return track_record(alloc(20), r.size(), rk, p.size(), pk);
}
