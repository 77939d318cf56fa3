// The hit code's tests: objects planted by hand, and stand-ins that record
// the calls whose own groups have their own tests.
#pragma once

#include <map>
#include <vector>

#include "game/sound/sound.h"
#include "game/system/system_globals.h"
#include "game/world/player/player.h"
#include "game/world/effects/tests/effects_fixture.h"

// Gives the hit tests planted objects and replaces five routines the hit code calls. Four
// replacements append the registers they receive to one shared log, which tests filter by callee;
// the fifth answers bearing queries from a shared map that tests fill in. SetUp empties both, so
// tests plant first, call a lifted routine, then read guest memory and the log.
struct HitCall {
    LiftedFn callee;
    uint32_t eax, edx, ebx, ecx;
    uint32_t extra;  // the sound number of a request, or the first stack argument
};
inline std::vector<HitCall> hit_calls;
inline std::map<uint32_t, double> planted_bearings;

// The callee is a template argument, so each replaced routine gets its own recorder and the log
// entry tells which one was called.
template <LiftedFn Callee>
void record_hit_call() {
    GuestContext& g = guest();
    hit_calls.push_back({Callee, g.eax, g.edx, g.ebx, g.ecx, 0});
    stand_in_return();
}
inline void record_sound() {
    GuestContext& g = guest();
    // The number is read during the call, since the entry otherwise keeps just the request's
    // address, whose memory may change later.
    hit_calls.push_back({play_sound, g.eax, 0, 0, 0, read_u32(g.eax + SOUND_NUMBER)});
    g.eax = 0;
    stand_in_return();
}
// The bearing planted for the point's object (looked up by its x).
inline void planted_bearing() {
    GuestContext& g = guest();
    // The callee finds x just above the return address and the result pointer at offset 20; the
    // return then drops 20 bytes of arguments.
    const double x = read_f64(g.esp + 4);
    double b = 0.0;
    // The match is exact, which works because plant puts objects 100 units apart by index. An x
    // that matches nothing gives 0.0.
    for (const auto& [object, bearing] : planted_bearings)
        if (read_f64(object + GO_X) == x) b = bearing;
    write_f64(read_u32(g.esp + 20), b);
    stand_in_return(20);
}

inline constexpr uint32_t object_va(uint32_t i) { return 0x4FB7A8 + i * 0x2D0; }

class HitTest : public EffectTest {
  protected:
    void SetUp() override {
        EffectTest::SetUp();
        commit(0x440000, 0x1000);
        commit(0x4A0000, 0x1000);
        commit(0x5DF000, 0x1000);
        commit(0x626000, 0x1000);
        commit(0x661000, 0x1000);
        hit_calls.clear();
        planted_bearings.clear();
    }
    void TearDown() override {
        hit_calls.clear();
        EffectTest::TearDown();
    }
    std::vector<HitCall> calls_of(LiftedFn callee) const {
        std::vector<HitCall> out;
        for (const HitCall& c : hit_calls)
            if (c.callee == callee) out.push_back(c);
        return out;
    }
    // A living level object: health 100, size 120, mass 80, at x = 100 * i.
    static uint32_t plant(uint32_t i, bool side = false) {
        const uint32_t va = object_va(i);
        plant_object(va, 100.0 * i, 0.0, 0.0, side);
        write_f32(va + OBJECT_HEALTH, 100.0f);
        write_i32(va + GO_SIZE, 120);
        write_f64(va + OBJ_MASS, 80.0);
        write_i32(va + OBJ_MOTION_MODE, 1);
        return va;
    }
    GuestCall call(uint32_t va, GuestCall c, uint32_t changed = KEEP_ALL_BUT_EAX) {
        // A zero ecx is replaced by a marker, so a test cannot pass zero there. Distinct values in
        // the registers let the check afterwards notice one that was not restored.
        c.ecx = c.ecx ? c.ecx : 0xC0C;
        c.esi = 0x515;
        c.edi = 0xD1D;
        c.ebp = 0xB9B;
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, changed);
        return r;
    }

    // As members these are built before SetUp and destroyed after TearDown, so they cover the
    // whole test.
    const StandIn action_{object_apply_action, record_hit_call<object_apply_action>};
    const StandIn event_{post_event, record_hit_call<post_event>};
    const StandIn sound_{play_sound, record_sound};
    const StandIn particle_{spawn_hit_effect, record_hit_call<spawn_hit_effect>};
    const StandIn bearing_{object_bearing_to_point, planted_bearing};
};
