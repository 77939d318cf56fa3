// Objects crossing the location's surface level: modes 1 and 3 become 2
// beyond level + 150, mode 2 becomes 1 before level - 50, each with its
// sound; the band between refills the second gauge, and the deep zone now
// and then plays a sound and starts particles.
#include "game/crt/x87.h"
#include "game/loading/entry/entry.h"
#include "game/loading/items/items.h"
#include "game/loading/objects/objects.h"
#include "game/sound/sound.h"
#include "game/world/location/surface_level.h"
#include "game/world/world.h"

static UnitState unit;

namespace {
// The SoundRequest below ebp, under the six saves (+16 is never written).
inline constexpr uint32_t LOCALS = 20;
inline constexpr uint32_t L_SOUND = 20;
inline constexpr uint32_t SOUND_ENTER = 16, SOUND_LEAVE = 20, SOUND_DEEP = 2;
inline constexpr uint8_t SOUND_EFFECT = 1, SOUND_POSITIONAL = 1;
inline constexpr int32_t DEEP_OFFSET = 150, CLEAR_OFFSET = 50;
inline constexpr float BAND_GAUGE = 100.0f;
inline constexpr uint32_t CAMERA_WATCH = 0x2D, WATCH_DURATION = 60;

int32_t deep_bound() { return static_cast<int32_t>(static_cast<uint32_t>(surface_level.get()) + DEEP_OFFSET); }
int32_t clear_bound() { return static_cast<int32_t>(static_cast<uint32_t>(surface_level.get()) - CLEAR_OFFSET); }
double y_of(GuestContext& g) { return read_f64(g.esi + GOBJ_Y); }
bool deep(GuestContext& g) { return above_ordered(y_of(g), static_cast<double>(deep_bound())); }
bool clear(GuestContext& g) { return below_ordered(y_of(g), static_cast<double>(clear_bound())); }

[[nodiscard]] bool sound(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t number) {
    const uint32_t request = g.ebp - L_SOUND;
    write_u8(request, SOUND_EFFECT);
    write_u32(request + 4, number);
    write_u8(request + 8, SOUND_POSITIONAL);
    write_u32(request + 12, g.esi);
    g.eax = request;
    return call_direct(f, site, play_sound);
}

[[nodiscard]] bool crossing(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    g.eax = g.esi;
    return call_direct(f, site, show_surface_crossing);
}

[[nodiscard]] bool draw(LiftedFrame& f, GuestContext& g, ReturnVa site) { return call_direct(f, site, crt_rand); }

[[nodiscard]] bool splash(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    g.eax = g.esi;
    return call_direct(f, site, spawn_splash_particles);
}

// Step 6: the deep zone's sound and particles.
[[nodiscard]] bool deep_zone(LiftedFrame& f, GuestContext& g) {
    if (draw(f, g, 0x423314)) return true;
    if (g.eax & 3) return false;
    if (draw(f, g, 0x423321)) return true;
    if ((g.eax & 31) == 0 && sound(f, g, 0x42334F, SOUND_DEEP)) return true;
    if (read_u8(g.esi + GOBJ_BYTE_AD) & GOBJ_AD_DEEP_ACTOR) return false;
    if (splash(f, g, 0x423366)) return true;
    if (draw(f, g, 0x42336B)) return true;
    return (g.eax & 7) == 0 && splash(f, g, 0x423378);
}

[[nodiscard]] bool body(LiftedFrame& f, GuestContext& g) {
    if (read_u8(g.esi + GOBJ_BYTE_AF) & GOBJ_AF_PINNED) {
        g.eax = g.esi;
        if (call_direct(f, 0x42321A, place_object_from_entry)) return true;
    }
    if (surface_level.get() == 0) return false;
    const uint32_t mode = read_u32(g.esi + GOBJ_MOTION_MODE);
    if (deep(g) && (mode == MOTION_GROUND || mode == MOTION_FLIGHT)) {
        if (sound(f, g, 0x423265, SOUND_ENTER)) return true;
        write_u8(g.esi + GOBJ_MOTION_FLAGS, read_u8(g.esi + GOBJ_MOTION_FLAGS) | GOBJ_278_ENTERED_MODE2);
        write_u32(g.esi + GOBJ_MOTION_MODE, MOTION_BENEATH);
        if (crossing(f, g, 0x423280)) return true;
    }
    if (clear(g) && read_u32(g.esi + GOBJ_MOTION_MODE) == MOTION_BENEATH) {
        if (sound(f, g, 0x4232BA, SOUND_LEAVE)) return true;
        write_u32(g.esi + GOBJ_MOTION_MODE, MOTION_GROUND);
        if (crossing(f, g, 0x4232CC)) return true;
    }
    if (above_ordered(y_of(g), static_cast<double>(clear_bound())) &&
        below_ordered(y_of(g), static_cast<double>(deep_bound())))
        write_f32(g.esi + GOBJ_GAUGE, BAND_GAUGE);
    return deep(g) && deep_zone(f, g);
}

[[nodiscard]] bool watch(LiftedFrame& f, GuestContext& g) {
    if (call_direct(f, 0x42316E, fog_update_hook)) return true;
    const double c = surface_camera_offset.get();
    const uint32_t o = g.esi;
    if (x87::store_chopped(f, 0x423186, unit, read_f64(o + GOBJ_X) + c, SURFACE_CAMERA_REQUEST)) return true;
    if (x87::store_chopped(f, 0x423197, unit, read_f64(o + GOBJ_Y), SURFACE_CAMERA_REQUEST + 4)) return true;
    if (x87::store_chopped(f, 0x4231AE, unit, read_f64(o + GOBJ_Z) + c, SURFACE_CAMERA_REQUEST + 8)) return true;
    write_u32(SURFACE_CAMERA_REQUEST + 12, o);
    write_u32(SURFACE_CAMERA_REQUEST + 16, WATCH_DURATION);
    g.eax = CAMERA_WATCH;
    g.edx = SURFACE_CAMERA_REQUEST;
    g.ebx = 0;
    return call_direct(f, 0x4231D8, post_camera_command);
}
}  // namespace

// 0x4231F0 update_surface_state: eax = the object. Puts a pinned object back
// at its actor entry first. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_004231F0() {
    LiftedFrame f = lifted_enter(0x4231F0);
    GuestContext& g = guest();
    if (stack_check(f, 44)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    g.ebp = g.esp;
    g.esp -= LOCALS;
    if (body(f, g)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4231F0, sub_004231F0);

// 0x42315A show_surface_crossing: eax = the object, after its mode switch.
// For the player only: the fog hook (which reads the new mode), then camera
// command 45 watching it from beside it for 60 units of time. Preserves
// ebx, ecx, edx, esi, edi, ebp.
void sub_0042315A() {
    LiftedFrame f = lifted_enter(0x42315A);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    if ((read_u8(g.esi + GOBJ_BYTE_A8) & GOBJ_A8_PLAYER) && watch(f, g)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42315A, sub_0042315A);
