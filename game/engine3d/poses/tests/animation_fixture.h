// The fixture of the model animation tests: the maths fixture's constants
// and tables, the animation constants planted with chosen values, a
// file-slot table, and builders for models, animation files and tracks of
// compact or full keys. Spies record the calls a routine makes and then run
// the real callee.
#pragma once

#include <vector>

#include "game/engine3d/maths/tests/maths_fixture.h"
#include "tests/stand_ins.h"

namespace planted {
inline constexpr float KEY_FRACTION_SCALE = 256.0f;
inline constexpr float FRAME_BLEND_SCALE = 1.0f / 256.0f;
inline constexpr double EASE_TOTAL = 2.0;
inline constexpr float EASE_MIDDLE = 2.0f;
inline constexpr float SPLINE_WEIGHT = 256.0f;
inline constexpr float LINEAR_WEIGHT = 256.0f;
inline constexpr float FRAME_TIME_SCALE = 1.0f / 256.0f;
// Hermite: T = (s^3, s^2, s, 1), G = (p0, p1, t0, t1).
inline constexpr float CURVE[16] = {2, -2, 1, 1, -3, 3, -2, -1, 0, 0, 1, 0, 1, 0, 0, 0};
inline constexpr uint32_t SLOT_CAPACITY = 8;
}  // namespace planted

struct RotKey {
    int32_t time;
    Quat q;
    float to_next = 0, from_prev = 0;
    Quat out{}, in{};
};
struct PosKey {
    int32_t time;
    Vec p;
    float to_next = 0, from_prev = 0;
    Vec in_tangent{}, out_tangent{};
};

// One call a spy saw: the registers, the return address and the first
// stack arguments.
struct SeenCall {
    uint32_t eax, edx, ebx, ecx, return_va;
    uint32_t stack[3];
};
std::vector<SeenCall>& seen_calls();
void see_call();  // records the call now entering

// One block move that reached the GPU path.
struct SeenMove {
    uint32_t site, source, destination, count, size;
    int32_t direction;
};
std::vector<SeenMove>& seen_moves();

// The matrix of a quaternion, as quaternion_to_matrix forms it.
Mat host_matrix_of(const Quat& q);
inline constexpr Quat UNIT_Q = {0, 0, 0, 0x8000};

class AnimationTest : public MathsTest {
  protected:
    void SetUp() override;

    uint32_t alloc(uint32_t size);
    // A model of n nodes in slot; answers the LoadedFile.
    uint32_t model(uint32_t slot, int n);
    static uint32_t node(uint32_t file, int i) { return read_u32(file + FILE_TABLE + 4 * static_cast<uint32_t>(i)); }
    // An animation file of these tracks in slot.
    uint32_t anim_file(uint32_t slot, const std::vector<uint32_t>& tracks);
    uint32_t compact_track(const std::vector<RotKey>& r, const std::vector<PosKey>& p);
    uint32_t full_track(const std::vector<RotKey>& r, const std::vector<PosKey>& p);
    static void set_slot(uint32_t slot, uint32_t file) { write_u32(SLOTS + 4 * slot, file); }

    static constexpr uint32_t SLOTS = TEST_SCRATCH + 0x8000;

  private:
    uint32_t next_ = TEST_SCRATCH + 0x10000;
};

inline uint32_t f32_bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}
