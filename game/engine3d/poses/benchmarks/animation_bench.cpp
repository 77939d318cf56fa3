// The cost of posing a model: animate_model_b on the spline road and
// animate_model_a on its compact-key road, for a synthetic 30-node model
// with 64 keys in every track, against the same call with pose flags 3
// (every channel skipped: the drivers' own overhead), and the spline road
// against a host function of the same formula over host copies of the keys
// (the key searches, the easing, three slerps through the same tables, the
// matrix, the cubic per axis with every f32 partial sum), which must give
// the lifted pose bit for bit. Each pair checks its result before it
// reports; the ratios are printed at the end, with the microseconds per
// pose.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

// Builds a small guest world once, poses its model through the two lifted drivers and times those
// calls. set_up_guest writes the constants and three files into guest memory, animate loads the
// registers and stack for a driver, and check reads the nodes back before a timed loop starts. The
// host road copies keys, tables and constants out of guest memory, so host_model has to run after
// set_up_guest. The benchmarks share that one guest state, and main turns their times into ratios.
constexpr uint32_t DATA = 0x700000, DATA_SIZE = 0x100000;
constexpr uint32_t SLOTS = DATA;
constexpr int NODES = 30, KEYS = 64;
// A slot is the high half of a handle, so slot 2 with frame 10 gives 0x2000A.
constexpr uint32_t MODEL_SLOT = 1, FULL_SLOT = 2, COMPACT_SLOT = 3;
// Frames 10 and 11 at 128: time 10.5, between the keys at 8 and 12.
constexpr uint32_t FRAME_A = 10, FRAME_B = 11, FACTOR = 128;
constexpr float ONE_256TH = 1.0f / 256.0f;

// The first 0x1000 bytes of DATA are left to the slot table; blocks are handed out from there
// upwards.
uint32_t next_free = DATA + 0x1000;
// Rounds each block up to 16 bytes, so 20 bytes take 32. Nothing is given back, and the sum of all
// blocks has to stay within DATA_SIZE.
uint32_t take(uint32_t size) {
    const uint32_t va = next_free;
    next_free += (size + 15) & ~15u;
    return va;
}

// Key k at time 4k: position (100k, -50k, 7k) plus the node's index, a
// small turn about z.
int32_t key_coordinate(int node, int k, int axis) {
    // Node 5, key 2, axis 1 gives -50 * 2 + 5 = -95. The node's index makes a pose written to the
    // wrong node show up in check.
    const int32_t step[3] = {100, -50, 7};
    return step[axis] * k + node;
}
// Writes x, y, z, w in Q15. Even keys are the identity and odd keys are (0, 0, 2000, 32706), whose
// length is within one unit of 32768. Neighbours have a dot product of 32706, 62 below one, so the
// slerp between them takes its acos road and not the near-equal one.
void put_quat(uint32_t va, int k) {
    write_i32(va + 0, 0);
    write_i32(va + 4, 0);
    write_i32(va + 8, (k % 2) * 2000);
    write_i32(va + 12, (k % 2) ? 32706 : 32768);
}

// Lays out both key arrays and the 20-byte track header that points to them. The full form adds
// easing shares and spline controls to each key; the compact form has a time and a value.
uint32_t track(int node, bool full) {
    const uint32_t rstride = full ? ROTATION_KEY_SIZE : COMPACT_ROTATION_KEY_SIZE;
    const uint32_t pstride = full ? POSITION_KEY_SIZE : COMPACT_POSITION_KEY_SIZE;
    const uint32_t rk = take(rstride * KEYS), pk = take(pstride * KEYS), t = take(20);
    for (int k = 0; k < KEYS; ++k) {
        const uint32_t r = rk + rstride * k, p = pk + pstride * k;
        write_i32(r, 4 * k);
        put_quat(r + KEY_VALUE, k);
        write_i32(p, 4 * k);
        for (int a = 0; a < 3; ++a) write_i32(p + KEY_VALUE + 4 * a, key_coordinate(node, k, a));
        if (full) {
            // Rotation shares of 0.25 send the easing through its scaled formula, while the zero
            // shares of the position keys below take its early return.
            write_f32(r + RKEY_EASE_TO_NEXT, 0.25f);
            write_f32(r + RKEY_EASE_FROM_PREV, 0.25f);
            // Both controls equal the key's own value, so the two inner slerps of the spline get
            // the same inputs.
            put_quat(r + RKEY_OUT_CONTROL, k);
            put_quat(r + RKEY_IN_CONTROL, k);
            write_f32(p + PKEY_EASE_TO_NEXT, 0.0f);
            write_f32(p + PKEY_EASE_FROM_PREV, 0.0f);
            for (int a = 0; a < 3; ++a) {
                // Zero tangents keep the cubic between its two key values, which check relies on
                // for the spline road.
                write_i32(p + PKEY_IN_TANGENT + 4 * a, 0);
                write_i32(p + PKEY_OUT_TANGENT + 4 * a, 0);
            }
        }
    }
    write_i32(t + TRACK_ROTATION_COUNT, KEYS);
    write_i32(t + TRACK_POSITION_COUNT, KEYS);
    write_u32(t + TRACK_ROTATION_KEYS, rk);
    write_u32(t + TRACK_POSITION_KEYS, pk);
    return t;
}

// Builds either a model file, whose table points to node blocks, or an animation file, whose table
// points to tracks. Both hold their count at FILE_BODY. The last step enters the file in the slot
// table, so the slots must have been marked free before this runs.
uint32_t file_of(uint32_t slot, int n, bool nodes, bool full) {
    const uint32_t file = take(FILE_TABLE + 4 * n);
    write_i32(file + FILE_BODY, n);
    for (int i = 0; i < n; ++i) write_u32(file + FILE_TABLE + 4 * i, nodes ? take(0xD4) : track(i, full));
    write_u32(SLOTS + 4 * slot, file);
    return file;
}

// Guest address of the model file, through which node_at finds the nodes; valid once set_up_guest
// has run.
uint32_t model_file;

void set_up_guest() {
    // Each benchmark calls this, but the guest is shared by the whole process, so later calls must
    // leave it as it is.
    static bool done;
    if (done) return;
    done = true;
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    // Guest pages are committed before the writes further down that land in them.
    arena_commit(DATA, DATA_SIZE);
    arena_commit(0x4AA000, 0x1000);
    arena_commit(0x4C6000, 0x1000);
    arena_commit(0x661000, 0xE000);
    trig_scale.set(32768.0);
    trig_step.set(2.0 * M_PI / 4096.0);
    acos_step.set(1.0f / 2048.0f);
    acos_scale_a.set(1.0 / (2.0 * M_PI));
    acos_scale_b.set(4096.0);
    slerp_dot_scale.set(1.0f / 32768.0f);
    slerp_index_scale.set(2048.0f);
    key_fraction_scale.set(256.0f);
    frame_blend_scale.set(ONE_256TH);
    ease_share_total.set(2.0);
    ease_middle_scale.set(2.0f);
    spline_weight_scale.set(256.0f);
    linear_weight_scale.set(256.0f);
    frame_time_scale.set(ONE_256TH);
    // Hermite basis, one row per power of s from the cube down to 1; the columns weigh lower
    // value, upper value, out tangent and in tangent. At s = 0.625 the two values get 0.31640625
    // and 0.68359375.
    const float hermite[16] = {2, -2, 1, 1, -3, 3, -2, -1, 0, 0, 1, 0, 1, 0, 0, 0};
    for (uint32_t i = 0; i < 16; ++i) write_f32(CURVE_BASIS + 4 * i, hermite[i]);
    // Fills the return address slot that a lifted function expects on the guest stack at entry.
    guest_push32(0xDEAD0000);
    build_trig_tables();
    file_slot_capacity.set(8);
    scene_arena_base.set(SLOTS);
    // Has to come before the file_of calls, which would otherwise have their entries overwritten
    // with SLOT_FREE.
    for (uint32_t s = 0; s < 8; ++s) write_u32(SLOTS + 4 * s, SLOT_FREE);
    model_file = file_of(MODEL_SLOT, NODES, true, false);
    file_of(FULL_SLOT, NODES, false, true);
    file_of(COMPACT_SLOT, NODES, false, false);
}

// Calls a driver with its guest convention: model handle in eax, the two frame handles in edx and
// ebx, the blend factor in ecx and the flags on the stack. The flags go below the return address,
// so they are pushed first. The driver has to take both words off again, which run checks through
// esp.
void animate(LiftedFn driver, uint32_t slot, uint32_t flags) {
    GuestContext& g = guest();
    guest_push32(flags);
    guest_push32(0xDEAD0000);
    g.eax = MODEL_SLOT << 16;
    g.edx = slot << 16 | FRAME_A;
    g.ebx = slot << 16 | FRAME_B;
    g.ecx = FACTOR;
    driver();
}

uint32_t node_at(int i) { return read_u32(model_file + FILE_TABLE + 4 * i); }
// Puts a marker in each node's x that no key can produce, so that check can tell an untouched node
// from a posed one.
void mark_nodes() {
    for (int i = 0; i < NODES; ++i) write_i32(node_at(i) + NODE_POSITION, INT32_MIN);
}

// Every node between its keys at 8 and 12 (2 and 3), exactly as the
// compact road's integer blend gives it at weight 160, or only between
// them on the spline road; with flags 3 nothing moves.
const char* check(bool compact, uint32_t flags) {
    for (int i = 0; i < NODES; ++i) {
        for (int a = 0; a < 3; ++a) {
            const int32_t v = read_i32(node_at(i) + NODE_POSITION + 4 * a);
            if (flags == 3) {
                // mark_nodes sets x alone, so y and z say nothing here and are passed over.
                if (a == 0 && v != INT32_MIN) return "flags 3 wrote a position";
                continue;
            }
            const int32_t lo = key_coordinate(i, 2, a), hi = key_coordinate(i, 3, a);
            if (compact) {
                // The shift rounds down, not toward zero: node 0 gets (200 * 96 + 300 * 160) >> 8
                // = 262 in x, and in y -33600 >> 8 = -132 where a division would give -131.
                if (v != static_cast<int32_t>((int64_t{lo} * 96 + int64_t{hi} * 160) >> 8)) return "compact blend differs";
            } else if (v < std::min(lo, hi) || v > std::max(lo, hi)) {
                return "spline left its interval";
            }
        }
    }
    // Null means the pose passed; otherwise the text goes to SkipWithError.
    return nullptr;
}

// Poses once outside the timed loop and checks that pose, so a wrong result is reported as an
// error and not as a time.
void run(benchmark::State& state, LiftedFn driver, uint32_t slot, bool compact, uint32_t flags) {
    set_up_guest();
    mark_nodes();
    // The driver must leave esp where it was before animate pushed its two words; a drift would
    // grow with each iteration.
    const uint32_t esp = guest().esp;
    animate(driver, slot, flags);
    if (guest().esp != esp) return state.SkipWithError("the driver left the stack unbalanced");
    if (const char* fault = check(compact, flags)) return state.SkipWithError(fault);
    for (auto _ : state) {
        animate(driver, slot, flags);
        // Makes the compiler treat the guest's memory as observed, so it cannot drop the writes of
        // a pose.
        benchmark::ClobberMemory();
    }
}

// --- the host's spline pose ------------------------------------------------

struct HostRotationKey {
    // Value and controls are Q15 quaternions in the order x, y, z, w.
    int32_t time, value[4];
    // to_next counts when this key is the lower end of an interval, from_prev when it is the upper
    // end.
    float to_next, from_prev;
    int32_t out_control[4], in_control[4];
};
struct HostPositionKey {
    int32_t time, value[3];
    float to_next, from_prev;
    // The cubic reads out_tangent from the lower key and in_tangent from the upper key.
    int32_t in_tangent[3], out_tangent[3];
};
struct HostTrack {
    std::vector<HostRotationKey> rotations;
    std::vector<HostPositionKey> positions;
};
struct HostNode {
    // The orientation is a 3 x 3 Q15 matrix stored row by row, the layout that the comparison with
    // the guest's node expects.
    int32_t position[3], orientation[9];
};
// Holds the inputs and outputs of the host road. The constants keep the width they are read with,
// f32 or f64, since a different width could change the last bit of a pose.
struct HostModel {
    std::vector<HostTrack> tracks;
    std::vector<HostNode> nodes;
    int32_t sin[TRIG_ENTRIES], acos[TRIG_ENTRIES];
    float basis[16];
    float dot_scale, index_scale, weight_scale, middle_scale, time_scale;
    double share_total;
};

// Takes unsigned bits so that the sums before it wrap at 32 bits as guest registers do, then
// shifts with the sign.
inline int32_t sar(uint32_t v, int n) { return static_cast<int32_t>(v) >> n; }
// Divides by 256 toward zero: adding 255 to a negative value makes -1 give 0 and -257 give -1,
// where a bare shift would give -1 and -2.
inline int32_t div256(uint32_t v) { return sar(v + (static_cast<int32_t>(v) < 0 ? 255u : 0u), 8); }
// Follows the x87 conversion to i32: a NaN or a value out of range becomes INT32_MIN. Both
// comparisons fail for a NaN, which leads it there.
inline int32_t chop(double v) {
    const double t = std::trunc(v);
    return t >= -2147483648.0 && t <= 2147483647.0 ? static_cast<int32_t>(t) : INT32_MIN;
}

// ease_fraction(u, b = the lower key's end share, a = the upper's start share).
float host_ease(const HostModel& m, float u32, float b32, float a32) {
    const double sum = static_cast<double>(a32) + static_cast<double>(b32);
    // Without shares there is nothing to ease, and the divisions by a and b below are avoided.
    if (sum == 0.0) return u32;
    // Written as a negation so that a NaN takes this road too, as the unordered x87 flags do.
    // Shares of 1.5 and 0.5 become 0.75 and 0.25.
    if (!(1.0 >= sum)) {
        const double r = 1.0 / static_cast<double>(static_cast<float>(sum));
        a32 = static_cast<float>(static_cast<double>(a32) * r);
        b32 = static_cast<float>(r * static_cast<double>(b32));
    }
    const double a = a32, b = b32, u = u32;
    // The full speed that makes the curve end at 1. With both shares 0.25, k = 1 / (2 - 0.5) =
    // 0.6667, and u = 0.625 gives (1.25 - 0.25) * k = 0.6667 on the last line.
    const double k = static_cast<float>(1.0 / ((m.share_total - a) - b));
    // Speeding-up part. At u = a it would give k * a, the same as the middle part, so the curve
    // has no jump.
    if (!(u >= a)) return static_cast<float>(((k / a) * u) * u);
    const double rest = 1.0 - u;
    // Slowing-down part, measured back from the end. With b = 0 it is not entered while u is below
    // 1, so k / b does no harm.
    if (!(1.0 - b > u)) return static_cast<float>(1.0 - ((k / b) * rest) * rest);
    return static_cast<float>((u * static_cast<double>(m.middle_scale) - a) * k);
}

// The upper key of the search: the first at or after the time, or the last.
template <typename Key>
uint32_t host_search(const std::vector<Key>& keys, float time) {
    // Key 0 is not tested, so with two or more keys the answer is at least 1 and hi - 1 is a valid
    // lower key. For time 10.5 among 64 keys hi goes 63, 31, 15, 7, 3, then lo goes 1, 2, and key
    // 3 at time 12 is returned.
    int32_t lo = 0, hi = static_cast<int32_t>(keys.size()) - 1;
    while (lo + 1 < hi) {
        const uint32_t sum = static_cast<uint32_t>(lo + hi);
        const int32_t mid = static_cast<int32_t>(sum + (sum >> 31)) >> 1;
        if (static_cast<double>(keys[mid].time) >= static_cast<double>(time))
            hi = mid;
        else
            lo = mid;
    }
    return static_cast<uint32_t>(hi);
}

template <typename Key>
float host_fraction(const Key& lower, const Key& upper, float time) {
    const int32_t dt = static_cast<int32_t>(static_cast<uint32_t>(upper.time) - static_cast<uint32_t>(lower.time));
    // Two keys at the same time would divide by zero; the fraction is then 0, the lower key.
    if (dt == 0) return 0.0f;
    // Time 10.5 between 8 and 12 gives 2.5 / 4 = 0.625.
    return static_cast<float>((static_cast<double>(time) - static_cast<double>(lower.time)) / static_cast<double>(dt));
}

// Blends a toward b by t, from 0 to 256, and picks its weights by how far apart the two
// quaternions are. The sums wrap at 32 bits; unit Q15 inputs stay within 2 to the 30th.
void host_slerp(const HostModel& m, const int32_t* a, const int32_t* b, uint32_t t, int32_t* out) {
    uint32_t d = 0;
    for (int k = 0; k < 4; ++k) d += static_cast<uint32_t>(a[k]) * static_cast<uint32_t>(b[k]);
    const int32_t dot = sar(d, 15);
    int32_t wa, wb, p[4];
    const int32_t* other = b;
    if (Q15_ONE + dot <= 20) {
        // Nearly opposite inputs define no single arc, so the turn goes toward p, which is at
        // right angles to a. The angle runs to 1024 at t = 256, a quarter of the 4096 steps in a
        // turn.
        p[0] = -a[1], p[1] = a[0], p[2] = -a[3], p[3] = a[2];
        other = p;
        wb = m.sin[div256(t * 1024) & ANGLE_MASK];
        wa = m.sin[div256((256 - t) * 1024) & ANGLE_MASK];
    } else if (Q15_ONE - dot <= 20) {
        // Nearly equal inputs would make the sine in the divisor close to zero, so the weights are
        // linear: t = 160 gives 12288 and 20480, which sum to 32768.
        wa = div256((256 - t) << 15);
        wb = div256(t << 15);
    } else {
        // Maps the dot product from -1 to 1 onto the acos table: 32706 / 16 + 2048 = 4092.125,
        // entry 4092.
        double v = static_cast<double>(dot) * static_cast<double>(m.dot_scale);
        v = v * static_cast<double>(m.index_scale);
        v = v + static_cast<double>(m.index_scale);
        const uint32_t angle = static_cast<uint32_t>(m.acos[chop(v)]);
        const int64_t s = m.sin[angle];
        // Q15 sine times 32768 over a Q15 sine gives a Q15 weight; the sar by 0 just turns the
        // wrapped bits into a signed value.
        wa = static_cast<int32_t>(int64_t{sar(static_cast<uint32_t>(m.sin[div256((256 - t) * angle) & ANGLE_MASK]) << 15, 0)} / s);
        wb = static_cast<int32_t>(int64_t{sar(static_cast<uint32_t>(m.sin[div256(t * angle) & ANGLE_MASK]) << 15, 0)} / s);
    }
    for (int k = 0; k < 4; ++k)
        out[k] = sar(static_cast<uint32_t>(wa) * static_cast<uint32_t>(a[k]) +
                         static_cast<uint32_t>(wb) * static_cast<uint32_t>(other[k]),
                     15);
}

void host_matrix(const int32_t* q, int32_t* o) {
    const uint32_t x = q[0], y = q[1], z = q[2], w = q[3];
    const uint32_t xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, wx = w * x, yz = y * z, wy = w * y,
                   wz = w * z;
    // Products are Q30, so a shift by 14 instead of 15 also brings in the factor 2 of 1 - 2(yy +
    // zz). For z = 2000 that is 32768 - 244 = 32524.
    o[0] = Q15_ONE - sar(yy + zz, 14), o[4] = Q15_ONE - sar(xx + zz, 14), o[8] = Q15_ONE - sar(xx + yy, 14);
    // The shift rounds down, so mirrored entries can differ by one: w = 32706 and z = 2000 give
    // -3993 in o[1] and 3992 in o[3].
    o[1] = sar(xy - wz, 14), o[3] = sar(xy + wz, 14), o[2] = sar(xz + wy, 14);
    o[6] = sar(xz - wy, 14), o[5] = sar(yz - wx, 14), o[7] = sar(yz + wx, 14);
}

// 2w(256 - w) / 256, the weight of the control curve: 0 at both ends and 128 at the middle; w =
// 170 gives 114.
inline uint32_t curve_weight(uint32_t w) {
    const uint32_t v = (256u - w) * 2u * w;
    return static_cast<uint32_t>(static_cast<int32_t>(v + (static_cast<int32_t>(v) < 0 ? 255u : 0u)) >> 8);
}

// Poses rotation and position independently. A channel with fewer than two keys leaves its part of
// the node as it was.
void host_pose_node(const HostModel& m, const HostTrack& track, float time, HostNode& node) {
    if (track.rotations.size() > 1) {
        const uint32_t hi = host_search(track.rotations, time);
        const HostRotationKey& upper = track.rotations[hi];
        if (static_cast<double>(upper.time) > static_cast<double>(time)) {
            const HostRotationKey& lower = track.rotations[hi - 1];
            const double s = host_ease(m, host_fraction(lower, upper, time), lower.to_next, upper.from_prev);
            // The eased 0.6667 of the example keys becomes weight 170, since chop drops the
            // fraction.
            const uint32_t w = static_cast<uint32_t>(chop(s * static_cast<double>(m.weight_scale)));
            int32_t q1[4], q2[4], q3[4];
            // Spherical cubic: one slerp along the keys, one along the controls, and a third
            // between the two results. Its weight falls to 0 at either end, so the curve passes
            // through the keys.
            host_slerp(m, lower.value, upper.value, w, q1);
            host_slerp(m, lower.out_control, upper.in_control, w, q2);
            host_slerp(m, q1, q2, curve_weight(w), q3);
            host_matrix(q3, node.orientation);
        } else {
            // Reached when the time falls on a key or past the last one; the key's value is used
            // unblended.
            host_matrix(upper.value, node.orientation);
        }
    }
    if (track.positions.size() > 1) {
        const uint32_t hi = host_search(track.positions, time);
        const HostPositionKey& upper = track.positions[hi];
        if (static_cast<double>(upper.time) > static_cast<double>(time)) {
            const HostPositionKey& lower = track.positions[hi - 1];
            const double s = host_ease(m, host_fraction(lower, upper, time), lower.to_next, upper.from_prev);
            // Powers are formed in double and rounded to f32 when stored; cubing the rounded
            // square could give other bits.
            const double square = s * s;
            const float t[4] = {static_cast<float>(square * s), static_cast<float>(square), static_cast<float>(s), 1.0f};
            for (int axis = 0; axis < 3; ++axis) {
                const float g[4] = {static_cast<float>(static_cast<double>(lower.value[axis])),
                                    static_cast<float>(static_cast<double>(upper.value[axis])),
                                    static_cast<float>(static_cast<double>(lower.out_tangent[axis])),
                                    static_cast<float>(static_cast<double>(upper.in_tangent[axis]))};
                float c[4];
                for (int i = 0; i < 4; ++i) {
                    c[i] = 0.0f;
                    // Each partial sum is rounded to f32 and the terms are added in this order, as
                    // matrix4f_transform_vector does; merging or reordering them could break the
                    // exact match.
                    for (int j = 0; j < 4; ++j)
                        c[i] = static_cast<float>(static_cast<double>(m.basis[4 * i + j]) * static_cast<double>(g[j]) +
                                                  static_cast<double>(c[i]));
                }
                auto p = [&](int i) { return static_cast<double>(t[i]) * static_cast<double>(c[i]); };
                // Same order as vector4f_dot, summed in double. Node 0 at s = 0.625 gets 268.359
                // in x, which chop makes 268.
                double sum = p(1) + p(0);
                sum = sum + p(2);
                sum = sum + p(3);
                node.position[axis] = chop(sum);
            }
        } else {
            std::memcpy(node.position, upper.value, sizeof node.position);
        }
    }
}

// animate_model_b's same-file road: one blended time, every node in turn.
void host_animate(HostModel& m, int32_t time_a, int32_t time_b, uint32_t factor) {
    // Blends the two frames in 1/256 units: 128 * 10 + 128 * 11 = 2688, which the scale turns into
    // 10.5.
    const uint32_t w = (256u - factor) * static_cast<uint32_t>(time_a) + factor * static_cast<uint32_t>(time_b);
    const float time = static_cast<float>(static_cast<double>(static_cast<int32_t>(w)) * static_cast<double>(m.time_scale));
    const size_t n = std::min(m.tracks.size(), m.nodes.size());
    for (size_t i = 0; i < n; ++i) host_pose_node(m, m.tracks[i], time, m.nodes[i]);
}

// The host's copy of the full-key file, the tables and the constants.
HostModel host_model() {
    // Starts zeroed and reads the keys back from guest memory, so both roads work on the same
    // bits.
    HostModel m{};
    const uint32_t file = read_u32(SLOTS + 4 * FULL_SLOT);
    for (int i = 0; i < read_i32(file + FILE_BODY); ++i) {
        const uint32_t t = read_u32(file + FILE_TABLE + 4 * i);
        HostTrack h;
        const uint32_t rk = read_u32(t + TRACK_ROTATION_KEYS), pk = read_u32(t + TRACK_POSITION_KEYS);
        for (int k = 0; k < read_i32(t + TRACK_ROTATION_COUNT); ++k) {
            const uint32_t r = rk + ROTATION_KEY_SIZE * k;
            HostRotationKey key{};
            key.time = read_i32(r + KEY_TIME);
            for (int c = 0; c < 4; ++c) {
                key.value[c] = read_i32(r + KEY_VALUE + 4 * c);
                key.out_control[c] = read_i32(r + RKEY_OUT_CONTROL + 4 * c);
                key.in_control[c] = read_i32(r + RKEY_IN_CONTROL + 4 * c);
            }
            key.to_next = read_f32(r + RKEY_EASE_TO_NEXT);
            key.from_prev = read_f32(r + RKEY_EASE_FROM_PREV);
            h.rotations.push_back(key);
        }
        for (int k = 0; k < read_i32(t + TRACK_POSITION_COUNT); ++k) {
            const uint32_t p = pk + POSITION_KEY_SIZE * k;
            HostPositionKey key{};
            key.time = read_i32(p + KEY_TIME);
            for (int a = 0; a < 3; ++a) {
                key.value[a] = read_i32(p + KEY_VALUE + 4 * a);
                key.in_tangent[a] = read_i32(p + PKEY_IN_TANGENT + 4 * a);
                key.out_tangent[a] = read_i32(p + PKEY_OUT_TANGENT + 4 * a);
            }
            key.to_next = read_f32(p + PKEY_EASE_TO_NEXT);
            key.from_prev = read_f32(p + PKEY_EASE_FROM_PREV);
            h.positions.push_back(key);
        }
        m.tracks.push_back(h);
    }
    m.nodes.assign(NODES, HostNode{});
    // The tables are copied, not computed again, because a host sine could differ from the guest's
    // in the last unit.
    for (uint32_t i = 0; i < TRIG_ENTRIES; ++i) {
        m.sin[i] = read_i32(SIN_TABLE + 4 * i);
        m.acos[i] = read_i32(ACOS_TABLE + 4 * i);
    }
    for (uint32_t i = 0; i < 16; ++i) m.basis[i] = read_f32(CURVE_BASIS + 4 * i);
    m.dot_scale = slerp_dot_scale.get();
    m.index_scale = slerp_index_scale.get();
    m.weight_scale = spline_weight_scale.get();
    m.middle_scale = ease_middle_scale.get();
    m.time_scale = frame_time_scale.get();
    m.share_total = ease_share_total.get();
    return m;
}

void BM_Lifted_SplinePose(benchmark::State& s) { run(s, animate_model_b, FULL_SLOT, false, 0); }

void BM_Host_SplinePose(benchmark::State& state) {
    set_up_guest();
    mark_nodes();
    // The lifted pose is made first, as the reference that the host's nodes must equal before the
    // timing starts.
    animate(animate_model_b, FULL_SLOT, 0);
    HostModel m = host_model();
    host_animate(m, FRAME_A, FRAME_B, FACTOR);
    for (int i = 0; i < NODES; ++i) {
        for (int a = 0; a < 3; ++a)
            if (read_i32(node_at(i) + NODE_POSITION + 4 * a) != m.nodes[i].position[a])
                return state.SkipWithError("the host spline's position differs");
        for (int k = 0; k < 9; ++k)
            if (read_i32(node_at(i) + NODE_ORIENTATION + 4 * k) != m.nodes[i].orientation[k])
                return state.SkipWithError("the host spline's orientation differs");
    }
    for (auto _ : state) {
        host_animate(m, FRAME_A, FRAME_B, FACTOR);
        benchmark::ClobberMemory();
    }
}

// Flags 3 skip both channels, so this time is what the driver costs apart from the posing.
void BM_SplineOverhead(benchmark::State& s) { run(s, animate_model_b, FULL_SLOT, false, 3); }
void BM_CompactPose(benchmark::State& s) { run(s, animate_model_a, COMPACT_SLOT, true, 0); }
void BM_CompactOverhead(benchmark::State& s) { run(s, animate_model_a, COMPACT_SLOT, true, 3); }
// main looks up the results by these function names, so a renamed benchmark has to be renamed
// there too.
BENCHMARK(BM_Lifted_SplinePose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Host_SplinePose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplineOverhead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompactPose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompactOverhead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        std::printf("\nus per pose of %d nodes, %d keys per track (pose / flags 3):\n", NODES, KEYS);
        for (const char* name : {"Spline", "Compact"}) {
            // The spline's lifted benchmark carries a Lifted_ prefix because it has a host
            // partner; the compact one has none.
            const std::string pose_name = std::string(name[0] == 'S' ? "BM_Lifted_" : "BM_") + name + "Pose";
            const std::string overhead_name = std::string("BM_") + name + "Overhead";
            const double pose = reporter.time(pose_name), overhead = reporter.time(overhead_name);
            // Comes before the division so that a pair with a side not run prints no ratio.
            if (print_missing_side(reporter, (std::string("  ") + name).c_str(), pose_name, overhead_name)) continue;
            std::printf("  %-8s %8.2f / %8.2f = %.1fx\n", name, pose, overhead,
                        pose / overhead);
        }
        std::printf("\nlifted / host, us per pose:\n");
        print_lifted_host_ratios(reporter, {"SplinePose"});
    }
    benchmark::Shutdown();
    return status;
}
