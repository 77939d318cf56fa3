// The level's actors: an actor entry becomes an object, its files loaded
// by load_actor or its model copied from an earlier actor of the same
// model, and the entry's flags and values transferred.
#include "game/app/app_globals.h"
#include "game/collision/collision.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/loading.h"
#include "game/loading/objects/objects.h"
#include "game/loading/accessories/accessories.h"
#include "game/system/system_globals.h"
#include "game/world/animation/animation.h"
#include "game/world/location/location.h"
#include "game/world/motion/motion.h"
#include "game/world/particles/particles.h"

namespace {

UnitState unit;

constexpr uint32_t ALL_SAVES = SAVE_EBX_TO_EBP;
constexpr uint32_t OBJECT_COUNT = 32;
constexpr uint32_t TABLE_END = GAME_OBJECTS + OBJECT_COUNT * GAME_OBJECT_SIZE;
constexpr uint32_t LOCATION_OBJECT = GAME_OBJECTS + 2 * GAME_OBJECT_SIZE;
constexpr uint32_t FIRST_ACTOR = GAME_OBJECTS + 3 * GAME_OBJECT_SIZE;
constexpr uint32_t LOCATION_OBJECT_INDEX = 2;
constexpr uint32_t F32_16 = 0x41800000, F32_100000 = 0x47C35000;
// The last place for a '.' that leaves room for three letters and a
// terminator in a 32-byte name.
constexpr int32_t LAST_DOT = static_cast<int32_t>(OBJECT_PATH_SIZE) - 5;

// load_level_actors' frame: the model path, the node count and index of
// the scaling.
constexpr uint32_t LEVEL_PATH = 0, LEVEL_NODES = 32, LEVEL_NODE = 36, LEVEL_LOCALS = 40;
// load_actor's frame: the failure message, the three names, the two paths
// and the object's index.
constexpr uint32_t ACTOR_MESSAGE = 0, ACTOR_STREAM_NAME = 128, ACTOR_ARCHIVE_NAME = 160, ACTOR_MESH_NAME = 192,
                   ACTOR_STREAM_PATH = 224, ACTOR_ARCHIVE_PATH = ACTOR_STREAM_PATH + OBJECT_LONG_PATH_SIZE,
                   ACTOR_INDEX = ACTOR_ARCHIVE_PATH + OBJECT_LONG_PATH_SIZE, ACTOR_LOCALS = ACTOR_INDEX + 4;

uint32_t host_length(uint32_t va, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && read_u8(va + n)) ++n;
    return n;
}

void set_bits(uint32_t va, uint32_t bits) { write_u32(va, read_u32(va) | bits); }

// Three letters after the first '.' of a name (found with room for them
// and a terminator); a shorter extension is closed after them.
void replace_extension(uint32_t name, const char* letters) {
    const uint32_t dot = static_cast<uint32_t>(find_dot(name, OBJECT_PATH_SIZE));
    const uint32_t extension = host_length(name + dot + 1, 3);
    for (uint32_t i = 0; i < 3; ++i) write_u8(name + dot + 1 + i, static_cast<uint8_t>(letters[i]));
    if (extension < 3) write_u8(name + dot + 4, 0);
}

// The entry bits that only set object bits, in the loader's order up to the
// particle bit, then the rest.
struct EntryBit {
    uint32_t entry, field, bits;
};
constexpr EntryBit BITS_BEFORE_PARTICLES[] = {
    {0x0004, OB_FLAGS, OB_SIDE},           {0x0010, OB_FLAGS, OB_ENTRY_BIT_AB01},
    {0x0020, OB_FLAGS2, OB2_ENTRY_BIT_AC02}, {0x0040, OB_FLAGS2, OB2_REACTS},
    {0x0080, OB_FLAGS2, OB2_ENTRY_BIT_AC10}, {0x0008, OB_FLAGS, OB_FLICKER},
    {0x0200, OB_FLAGS2, OB2_REGION_POINTS},  {0x0400, OB_FLAGS2, OB2_ENTRY_BIT_AD10},
    {0x1000, OB_FLAGS2, OB2_ENTRY_BIT_AE02}, {0x2000, OB_FLAGS2, OB2_ENTRY_BIT_AE04},
};
constexpr uint32_t ENTRY_ANCHORED = 0x8000, ENTRY_NO_CLONE_SOURCE = 0x0800;

// Stem + the letters after the prefix, in the data folder: the name buffer
// at esp + name_at made from the caller's name (ebp), the path at esp +
// path_at, then the probe; eax = the probe's handle or -1. True: unwound.
[[nodiscard]] bool probe_archive(LiftedFrame& f, GuestContext& g, uint32_t name_at, uint32_t path_at,
                                 const char* letters, uint32_t site) {
    g.eax = g.esp + name_at;
    g.edx = g.ebp;
    if (call_direct(f, ReturnVa::at(site), crt_strcpy)) return true;
    replace_extension(g.esp + name_at, letters);
    if (call_direct(f, ReturnVa::at(site + 0x2C), get_data_path)) return true;
    guest_push32(g.esp + name_at + OBJECT_PREFIX_CHARS);
    guest_push32(g.eax);
    guest_push32(ARCHIVE_PATH_FORMAT);
    guest_push32(g.esp + 12 + path_at);
    if (call_direct(f, ReturnVa::at(site + 0x48), crt_sprintf)) return true;
    g.esp += 16;
    guest_push32(FILE_PROBE_MODE);
    guest_push32(g.esp + 4 + path_at);
    if (call_direct(f, ReturnVa::at(site + 0x5A), crt_open)) return true;
    g.esp += 8;
    return false;
}

// The fatal box for an archive that exists but does not open. True:
// unwound.
[[nodiscard]] bool archive_fatal(LiftedFrame& f, GuestContext& g, uint32_t text, uint32_t site) {
    guest_push32(1);
    guest_push32(FATAL_EXIT_CODE);
    guest_push32(text);
    if (call_direct(f, ReturnVa::at(site), fatal_error_box)) return true;
    g.esp += 12;
    return false;
}

}  // namespace

// 0x41DA7D load_actor: eax = actor entry, edx = object, ebx = the 32-byte
// name buffer (prefix and model name), ecx = the object's index. Opens the
// actor's stream and resource archives when their files exist, loads the
// model (and, for object 2, the location's collision mesh), the model set
// and the first action, and releases the resource archive.
void sub_0041DA7D() {
    LiftedFrame f = lifted_enter(0x41DA7D);
    GuestContext& g = guest();
    if (stack_check(f, ACTOR_LOCALS + 24)) return;
    guest_push_registers(ALL_SAVES);
    g.esp -= ACTOR_LOCALS;
    write_u32(g.esp + ACTOR_INDEX, g.ecx);
    guest_push32(g.eax);
    guest_push32(g.edx);
    g.esi = ACTOR_FAILURE_TEMPLATE;
    g.edi = g.esp + 8 + ACTOR_MESSAGE;
    g.ecx = OBJECT_MESSAGE_SIZE / 4;
    rep_movs(f, 0x41DAB2, 4);
    g.esi = guest_pop32(&g.esp);  // the object
    g.edi = guest_pop32(&g.esp);  // the entry
    g.ebp = g.ebx;                // the name buffer

    // A name without a '.', or one whose extension has no room, cannot name
    // the actor's files: the game ends as for a model that does not load.
    {
        const int32_t dot = find_dot(g.ebp, OBJECT_PATH_SIZE);
        if (dot < 0 || dot > LAST_DOT) {
            if (fatal_object_message(f, ReturnVa::at(0x41DAD4), g.esp + ACTOR_MESSAGE, g.edi + AE_MODEL_NAME)) return;
            goto done;
        }
    }
    replace_extension(g.ebp, "3DC");

    if (probe_archive(f, g, ACTOR_STREAM_NAME, ACTOR_STREAM_PATH, "DSN", 0x41DAF0)) return;
    if (g.eax == 0xFFFFFFFF) {
        stream_loading_enabled.set(0);
    } else {
        if (call_direct(f, 0x41DB5C, crt_close)) return;
        g.eax = g.esp + ACTOR_STREAM_PATH;
        if (call_direct(f, 0x41DB6B, stream_archive_open)) return;
        if (g.eax == 0) {
            if (archive_fatal(f, g, STREAM_OPEN_FAILED_TEXT, 0x41DB80)) return;
            goto done;
        }
    }
    if (probe_archive(f, g, ACTOR_ARCHIVE_NAME, ACTOR_ARCHIVE_PATH, "DAN", 0x41DB90)) return;
    if (g.eax != 0xFFFFFFFF) {
        if (call_direct(f, 0x41DBFC, crt_close)) return;
        g.eax = g.esp + ACTOR_ARCHIVE_PATH;
        if (call_direct(f, 0x41DC0B, archive_open)) return;
        if (g.eax == 0) {
            if (archive_fatal(f, g, ARCHIVE_OPEN_FAILED_TEXT, 0x41DC20)) return;
            goto done;
        }
    }
    g.eax = g.ebp;
    if (call_direct(f, 0x41DC2E, load_file_by_name)) return;
    write_u32(g.esi + OB_MODEL, g.eax);
    if (g.eax == 0xFFFFFFFF) {
        if (fatal_object_message(f, ReturnVa::at(0x41DC48), g.esp + ACTOR_MESSAGE, g.edi + AE_MODEL_NAME)) return;
        goto done;
    }
    if (call_direct(f, 0x41DC5D, archive_close_if_no_entries)) return;
    g.eax = read_u32(g.esi + OB_MODEL);
    g.edx = 0;
    if (call_direct(f, 0x41DC6D, node_attach)) return;
    write_u32(g.esi + OB_ACTOR_ENTRY, g.edi);
    if (read_u32(g.esp + ACTOR_INDEX) == LOCATION_OBJECT_INDEX) {
        g.eax = g.esp + ACTOR_MESH_NAME;
        g.edx = g.ebp;
        if (call_direct(f, 0x41DC94, crt_strcpy)) return;
        replace_extension(g.esp + ACTOR_MESH_NAME, "3DI");
        g.eax = g.esp + ACTOR_MESH_NAME;
        if (call_direct(f, 0x41DCC8, load_file_by_name)) return;
        write_u32(g.esi + OB_COLLISION_MESH, g.eax);
        if (g.eax != 0xFFFFFFFF) {
            g.eax = read_u32(g.esi + OB_COLLISION_MESH);
            if (call_direct(f, 0x41DCE0, collision_add_mesh)) return;
            g.eax = read_u32(g.esi + OB_COLLISION_MESH);
            if (call_direct(f, 0x41DCEB, set_extra_collision_mesh)) return;
            collision_mesh_loaded.set(1);
        } else {
            guest_push32(MESH_MISSING_TEXT);
            if (call_direct(f, 0x41DD06, crt_printf)) return;
            g.esp += 4;
        }
    }
    if (call_direct(f, 0x41DD0E, archive_load_named_blocks)) return;
    if (read_u32(g.edi + AE_FLAGS) & AE_ANIMATED) {
        g.eax = g.esi;
        g.edx = g.edi + AE_MODEL_NAME;
        if (call_direct(f, 0x41DD25, load_model_set)) return;
        g.eax = g.esi;
        g.edx = 0;
        if (call_direct(f, 0x41DD31, object_apply_action)) return;
        g.eax = g.esi;
        if (call_direct(f, 0x41DD3A, object_update_animation)) return;
        g.eax = g.esi;
        if (call_direct(f, 0x41DD43, object_commit_animation)) return;
        set_bits(g.esi + OB_FLAGS, OB_ANIMATED);
    }
    if (call_direct(f, 0x41DD55, archive_release)) return;
done:
    g.esp += ACTOR_LOCALS;
    guest_pop_registers(ALL_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41DA7D, sub_0041DA7D);

// 0x41DD8B clone_actor: eax = actor entry, edx = the claimed object, ebx =
// the source. A copy of the source's model, and for an animated entry its
// model set and animation state.
void sub_0041DD8B() {
    LiftedFrame f = lifted_enter(0x41DD8B);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(ALL_SAVES);
    g.edi = g.eax;
    g.esi = g.edx;
    g.ebp = g.ebx;
    write_u32(g.esi + OB_ACTOR_ENTRY, g.edi);
    g.eax = read_u32(g.ebp + OB_MODEL);
    if (call_direct(f, 0x41DDB8, clone_model)) return;
    write_u32(g.esi + OB_MODEL, g.eax);
    g.eax = read_u32(g.esi + OB_MODEL);
    g.edx = 0;
    if (call_direct(f, 0x41DDCE, node_attach)) return;
    if (read_u32(g.ebp + OB_FLAGS) & OB_HIDDEN) {
        g.eax = read_u32(g.esi + OB_MODEL);
        if (call_direct(f, 0x41DDE6, node_show)) return;
    }
    if (read_u32(g.edi + AE_FLAGS) & AE_ANIMATED) {
        g.eax = g.esi;
        g.edx = g.ebp;
        if (call_direct(f, 0x41DDFD, share_model_set)) return;
        constexpr uint32_t copied[] = {OB_CLIP,  OB_NEXT_CLIP,   OB_ACTION,      OB_REQUESTED_ACTION, OB_FRAME,
                                       OB_NEXT_FRAME, OB_FRAME_RATE, OB_FRAME_COUNT, OB_NEXT_FRAME_COUNT};
        for (const uint32_t field : copied) write_u32(g.esi + field, read_u32(g.ebp + field));
        set_bits(g.esi + OB_FLAGS, OB_ANIMATED);
    }
    guest_pop_registers(ALL_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41DD8B, sub_0041DD8B);

// 0x41DEB8 load_level_actors: eax = actor entry. Claims the first free
// object from 3 (from 2 while the stream archive loads), loads or clones
// the actor and transfers the entry's flags and values. -> eax the object,
// or 0 when none was free.
void sub_0041DEB8() {
    LiftedFrame f = lifted_enter(0x41DEB8);
    GuestContext& g = guest();
    if (stack_check(f, LEVEL_LOCALS + 24)) return;
    guest_push_registers(ALL_SAVES);
    g.esp -= LEVEL_LOCALS;
    g.ebp = g.eax;  // the entry until the copy is made
    g.esi = ACTOR_PATH_TEMPLATE;
    g.edi = g.esp + LEVEL_PATH;
    g.ecx = OBJECT_PATH_SIZE / 4;
    rep_movs(f, 0x41DEE0, 4);
    g.edi = g.ebp;

    for (g.esi = stream_loading_enabled.get() != 0 ? LOCATION_OBJECT : FIRST_ACTOR; g.esi < TABLE_END;
         g.esi += GAME_OBJECT_SIZE)
        if (!(read_u8(g.esi + OB_FLAGS) & OB_IN_USE)) break;
    if (g.esi >= TABLE_END) {
        g.eax = 0;
        goto done;
    }
    g.eax = g.esi;
    if (call_direct(f, 0x41DF2A, reset_object)) return;
    set_bits(g.esi + OB_FLAGS, OB_IN_USE | OB_POSE_PENDING);
    // A model name that would overrun the path buffer ends the game as a
    // model that cannot be loaded does.
    if (host_length(g.esp + LEVEL_PATH, OBJECT_PATH_SIZE) + crt_host_strlen(g.edi + AE_MODEL_NAME) >=
        OBJECT_PATH_SIZE) {
        const uint32_t message = crt_stack_alloc(OBJECT_MESSAGE_SIZE);
        for (uint32_t i = 0; i < OBJECT_MESSAGE_SIZE; ++i) write_u8(message + i, read_u8(ACTOR_FAILURE_TEMPLATE + i));
        write_u8(message + OBJECT_MESSAGE_SIZE - 1, 0);
        if (fatal_object_message(f, ReturnVa::at(0x41DF4A), message, g.edi + AE_MODEL_NAME)) return;
        crt_stack_release(OBJECT_MESSAGE_SIZE);
        g.eax = g.esi;
        goto done;
    }
    g.eax = g.esp + LEVEL_PATH;
    g.edx = g.edi + AE_MODEL_NAME;
    if (call_direct(f, 0x41DF3F, crt_strcat)) return;
    copy_object_name(g.esi + OB_NAME, g.edi + AE_MODEL_NAME);

    // A clone source: an earlier animated object of the same name.
    for (g.ebx = LOCATION_OBJECT; g.ebx < g.esi; g.ebx += GAME_OBJECT_SIZE) {
        g.eax = g.ebx + OB_NAME;
        g.edx = g.esi + OB_NAME;
        if (call_direct(f, 0x41DF9A, crt_strcmp)) return;
        if (g.eax == 0 && (read_u32(g.ebx + OB_FLAGS) & OB_ANIMATED)) break;
    }
    if (g.ebx < g.esi) {
        g.eax = g.edi;
        g.edx = g.esi;
        if (call_direct(f, 0x41DFC6, clone_actor)) return;
    } else {
        g.eax = g.edi;
        g.edx = g.esi;
        g.ebx = g.esp + LEVEL_PATH;
        g.ecx = (g.esi - GAME_OBJECTS) / GAME_OBJECT_SIZE;
        if (call_direct(f, 0x41DFE5, load_actor)) return;
    }
    write_f64(g.esi + OB_X, x87::int_at(g.edi + AE_X));
    write_f64(g.esi + OB_Y, x87::int_at(g.edi + AE_Y));
    write_f64(g.esi + OB_Z, x87::int_at(g.edi + AE_Z));
    write_u32(g.esi + OB_HEADING, read_u32(g.edi + AE_HEADING));

    for (const EntryBit& b : BITS_BEFORE_PARTICLES)
        if (read_u32(g.edi + AE_FLAGS) & b.entry) set_bits(g.esi + b.field, b.bits);
    if (read_u32(g.edi + AE_FLAGS) & AE_PARTICLES) {
        g.eax = g.esi;
        if (call_direct(f, 0x41E0F7, set_particle_anchor)) return;
    }
    if (read_u32(g.edi + AE_FLAGS) & ENTRY_ANCHORED) set_bits(g.esi + OB_FLAGS2, OB2_ANCHORED);
    if (read_u32(g.edi + AE_FLAGS) & ENTRY_NO_CLONE_SOURCE) {
        set_bits(g.esi + OB_FLAGS2, OB2_NO_CLONE_SOURCE);
        write_u32(g.esi + OB_FLAGS, read_u32(g.esi + OB_FLAGS) & ~OB_ANIMATED);
    }
    g.eax = g.esi;
    if (call_direct(f, 0x41E13F, find_object_mount_nodes)) return;
    if (read_u8(g.edi + AE_DATA_FILE) != 0) {
        g.eax = g.esi;
        g.edx = g.edi + AE_DATA_FILE;
        if (call_direct(f, 0x41E15A, load_object_data_file)) return;
    }

    if (read_u32(g.edi + AE_MOTION_MODE) != 0) {
        write_u32(g.esi + OB_MOTION_MODE, read_u32(g.edi + AE_MOTION_MODE));
        if (read_u32(g.esi + OB_MOTION_MODE) == 3) {
            set_bits(g.esi + OB_FLAGS, OB_MODE3);
            write_u16(g.esi + OB_MOTION_FLAGS, read_u16(g.esi + OB_MOTION_FLAGS) | OB_START_FALL);
        }
        if (read_u32(g.esi + OB_MOTION_MODE) == 5) {
            write_u32(g.esi + OB_MOTION_MODE, 1);
            set_bits(g.esi + OB_FLAGS2, OB2_WIDE);
        }
        if (read_u32(g.esi + OB_MOTION_MODE) == 6) {
            write_u32(g.esi + OB_MOTION_MODE, 3);
            set_bits(g.esi + OB_FLAGS2, OB2_WIDE);
        }
    }
    set_bits(g.esi + OB_FLAGS, OB_MOVE_SPEED_SET);
    write_u32(g.esi + OB_MOVE_SPEED, F32_16);
    if (read_u32(g.edi + AE_MOVE_SPEED) != 0)
        write_f32(g.esi + OB_MOVE_SPEED, static_cast<float>(read_i32(g.edi + AE_MOVE_SPEED)));
    if (read_u32(g.edi + AE_ACTION_RATE) != 0) {
        set_bits(g.esi + OB_FLAGS, OB_ACTION_RATE_SET);
        write_u32(g.esi + OB_ACTION_RATE, read_u32(g.edi + AE_ACTION_RATE));
    }
    if (read_u32(g.edi + AE_ATTACK_FRAME) != 0)
        write_f32(g.esi + OB_ATTACK_FRAME,
                  static_cast<float>(x87::int_at(g.edi + AE_ATTACK_FRAME) * read_f64(ACTOR_ATTACK_FRAME_SCALE)));

    if (read_u32(g.edi + AE_SCALE) != 0) {
        g.eax = read_u32(g.esi + OB_MODEL);
        if (call_direct(f, 0x41E235, file_node_count)) return;
        write_u32(g.esp + LEVEL_NODES, g.eax);
        for (write_u32(g.esp + LEVEL_NODE, 0); read_i32(g.esp + LEVEL_NODE) < read_i32(g.esp + LEVEL_NODES);
             write_u32(g.esp + LEVEL_NODE, read_u32(g.esp + LEVEL_NODE) + 1)) {
            const float factor = static_cast<float>(x87::int_at(g.edi + AE_SCALE) *
                                                    static_cast<double>(read_f32(ACTOR_MODEL_SCALE)));
            for (int k = 0; k < 3; ++k) {
                g.esp -= 4;
                write_f32(g.esp, factor);
            }
            g.eax = read_u32(g.esi + OB_MODEL) + read_u32(g.esp + 12 + LEVEL_NODE);
            if (call_direct(f, 0x41E29C, scale_model)) return;
        }
    }

    if (read_u32(g.edi + AE_MOVE_FACTOR) != 0)
        write_f32(g.esi + OB_MOVE_FACTOR,
                  static_cast<float>(x87::int_at(g.edi + AE_MOVE_FACTOR) * read_f64(ACTOR_MOVE_FACTOR_SCALE)));
    {
        constexpr std::pair<uint32_t, uint32_t> copies[] = {
            {AE_SIZE, OB_SIZE}, {AE_NOTICE_DISTANCE, OB_NOTICE_DISTANCE}, {AE_NEIGHBOUR_RANGE, OB_NEIGHBOUR_RANGE}};
        for (const auto& [from, to] : copies)
            if (read_u32(g.edi + from) != 0) write_u32(g.esi + to, read_u32(g.edi + from));
    }
    if (read_u32(g.edi + AE_HEALTH) != 0)
        write_f32(g.esi + OB_HEALTH, static_cast<float>(read_i32(g.edi + AE_HEALTH)));
    if (read_u32(g.edi + AE_ENERGY) != 0)
        write_f32(g.esi + OB_ENERGY, static_cast<float>(read_i32(g.edi + AE_ENERGY)));
    if (read_u32(g.edi + AE_WEIGHT) != 0) write_f64(g.esi + OB_WEIGHT, x87::int_at(g.edi + AE_WEIGHT));
    if (read_u32(g.edi + AE_MOVE_SCALE) != 0)
        write_f32(g.esi + OB_MOVE_SCALE,
                  static_cast<float>(x87::int_at(g.edi + AE_MOVE_SCALE) * read_f64(ACTOR_MOVE_SCALE)));
    if (read_u32(g.edi + AE_VALUE) != 0 &&
        x87::store_chopped(f, ReturnVa::at(0x41E3AE), unit, x87::int_at(g.edi + AE_VALUE) * read_f64(ACTOR_VALUE_SCALE),
                           g.esi + OB_ENTRY_VALUE))
        return;
    if (read_u32(g.edi + AE_ACTION_CHANCE) != 0)
        write_u32(g.esi + OB_ACTION_CHANCE, read_u32(g.edi + AE_ACTION_CHANCE));
    if (read_u32(g.edi + AE_ATTACK_CHANCE) != 0)
        write_u32(g.esi + OB_ATTACK_CHANCE, read_u32(g.edi + AE_ATTACK_CHANCE));
    write_u32(g.esi + OB_FIRST_REGION, read_u32(g.edi + AE_FIRST_REGION));
    {
        const int32_t v = read_i32(g.edi + AE_ATTACK_STRENGTH);
        if (v != 0) {
            write_f32(g.esi + OB_ATTACK_STRENGTH, static_cast<float>(v));
            if (v > 256)
                write_f32(g.esi + OB_ATTACK_STRENGTH,
                          static_cast<float>(static_cast<double>(read_f32(g.esi + OB_ATTACK_STRENGTH)) *
                                             static_cast<double>(read_f32(ACTOR_STRENGTH_SCALE))));
            if (v > 512) write_u32(g.esi + OB_ATTACK_STRENGTH, F32_100000);
        }
    }
    g.eax = g.esi;
    if (call_direct(f, 0x41E45E, apply_actor_entries)) return;
    g.eax = g.esi;
done:
    g.esp += LEVEL_LOCALS;
    guest_pop_registers(ALL_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41DEB8, sub_0041DEB8);
