// The object table: the record's defaults, clearing and unloading the table,
// the editor's player capture and object creation.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/loading.h"
#include "game/loading/objects/objects.h"
#include "game/system/system_globals.h"
#include "game/world/location/location.h"

namespace {

// Manages a fixed table of 32 object records in guest memory, where bit 0 of a record's flag word
// decides whether the record is taken. Creation scans for the first free record, has it reset to
// defaults, names and flags it, loads its model and lastly lays the current location's settings
// over the defaults. Clearing and unloading free records again by zeroing that flag word. The
// routines take arguments and return results in guest registers, and a true result from a nested
// call makes them return at once, without restoring their own frame.
UnitState unit;

constexpr uint32_t OBJECT_COUNT = 32;
// One past the last record. The loops stop here, and create_object reads a cursor that has reached
// it as a full table.
constexpr uint32_t TABLE_END = GAME_OBJECTS + OBJECT_COUNT * GAME_OBJECT_SIZE;
constexpr uint32_t PLAYER = GAME_OBJECTS + 1 * GAME_OBJECT_SIZE;
constexpr uint32_t LOCATION_OBJECT = GAME_OBJECTS + 2 * GAME_OBJECT_SIZE;

// reset_object's defaults as single-precision bit patterns.
constexpr uint32_t F32_100 = 0x42C80000, F32_10 = 0x41200000, F32_1_5 = 0x3FC00000, F32_20 = 0x41A00000,
                   F32_1 = 0x3F800000;

// create_object's frame: the model path, the archive name, the archive
// path and the failure message, then the six saved registers.
constexpr uint32_t CREATE_PATH = 0, CREATE_ARCHIVE_NAME = 32, CREATE_ARCHIVE_PATH = 64,
                   CREATE_MESSAGE = CREATE_ARCHIVE_PATH + OBJECT_LONG_PATH_SIZE,
                   CREATE_LOCALS = CREATE_MESSAGE + OBJECT_MESSAGE_SIZE;
// The locals take 64 + 260 + 128 = 452 bytes and the saved registers 24 more. stack_check gets the
// sum of 476, while esp is lowered by 452 because the pushes account for the rest.
constexpr uint32_t CREATE_FRAME = CREATE_LOCALS + 24;
// capture_player_offset's six truncated coordinates.
constexpr uint32_t CAPTURE_LOCALS = 24;

// Stops after `limit` bytes even when no terminator was met, so a result equal to `limit` means
// unterminated within that range.
uint32_t host_length(uint32_t va, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && read_u8(va + n)) ++n;
    return n;
}

// The location's object settings on a fresh record (create_object step 17).
void apply_location_settings(uint32_t object) {
    // A setting of zero means "not given" and leaves the value from reset_object in place, so this
    // must run after the reset.
    const uint32_t p = current_project.get();
    const auto set = [&](uint32_t field, uint32_t bits) { write_u32(object + field, read_u32(object + field) | bits); };
    if (read_u32(p + PJ_MOTION_MODE) != 0) {
        write_u32(object + OB_MOTION_MODE, read_u32(p + PJ_MOTION_MODE));
        // Modes 4, 5 and 6 are stored as a basic mode plus a flag: 4 becomes 3, 5 becomes 1 and 6
        // becomes 3. The replacements match none of the later rewrites, so at most one of them
        // applies.
        if (read_u32(object + OB_MOTION_MODE) == 4) {
            write_u32(object + OB_MOTION_MODE, 3);
            set(OB_FLAGS2, OB2_MODE4);
        }
        if (read_u32(object + OB_MOTION_MODE) == 5) {
            write_u32(object + OB_MOTION_MODE, 1);
            set(OB_FLAGS2, OB2_WIDE);
        }
        if (read_u32(object + OB_MOTION_MODE) == 6) {
            write_u32(object + OB_MOTION_MODE, 3);
            set(OB_FLAGS2, OB2_WIDE);
        }
        // Tested after the rewrites so that settings 3, 4 and 6 all get the flag; moved above them
        // it would miss 4 and 6.
        if (read_u32(object + OB_MOTION_MODE) == 3) set(OB_FLAGS, OB_MODE3);
    }
    if (read_u32(p + PJ_FLICKER) != 0) set(OB_FLAGS, OB_FLICKER);
    if (read_u32(p + PJ_MOVE_SPEED) != 0) {
        set(OB_FLAGS, OB_MOVE_SPEED_SET);
        // The setting is a signed integer but the record field is a float, so 12 is stored as
        // 12.0. The action rate below is copied bit for bit instead.
        write_f32(object + OB_MOVE_SPEED, static_cast<float>(read_i32(p + PJ_MOVE_SPEED)));
    }
    if (read_u32(p + PJ_ACTION_RATE) != 0) {
        set(OB_FLAGS, OB_ACTION_RATE_SET);
        write_u32(object + OB_ACTION_RATE, read_u32(p + PJ_ACTION_RATE));
    }
    if (read_u32(p + PJ_MOVE_SCALE) != 0)
        write_f32(object + OB_MOVE_SCALE,
                  static_cast<float>(x87::int_at(p + PJ_MOVE_SCALE) * read_f64(LOCATION_MOVE_SCALE)));
    if (read_u32(p + PJ_MOVE_FACTOR) != 0)
        write_f32(object + OB_MOVE_FACTOR,
                  static_cast<float>(x87::int_at(p + PJ_MOVE_FACTOR) * read_f64(LOCATION_MOVE_FACTOR)));
    // Bits 0-2 of the setting land in bits 3-5 of the third flag word, so 5 sets 0x28. A clear bit
    // removes nothing.
    const uint8_t bits = read_u8(p + PJ_OBJECT_BITS);
    if (bits & 1) set(OB_FLAGS3, 0x08);
    if (bits & 2) set(OB_FLAGS3, 0x10);
    if (bits & 4) set(OB_FLAGS3, 0x20);
    if (read_u32(p + PJ_SIZE) != 0) {
        write_u32(object + OB_SIZE, read_u32(p + PJ_SIZE));
        // Giving a size also replaces the ground offset with half of it, rounded toward zero. A
        // setting of 135 yields 67, although the defaults pair the same size with 160.
        write_i32(object + OB_GROUND_OFFSET, read_i32(object + OB_SIZE) / 2);
    }
    if (read_u32(p + PJ_NEIGHBOUR_RANGE) != 0) write_u32(object + OB_NEIGHBOUR_RANGE, read_u32(p + PJ_NEIGHBOUR_RANGE));
}

}  // namespace

// Writes at most 12 bytes, terminator included: "HERO.3DC" becomes "HERO", and a longer stem is
// cut to 11 characters.
void copy_object_name(uint32_t to, uint32_t from) {
    uint32_t n = 0;
    for (; n < OB_NAME_CHARS; ++n) {
        const uint8_t c = read_u8(from + n);
        if (c == 0 || c == '.') break;
        write_u8(to + n, c);
    }
    write_u8(to + n, 0);
}

// The end of the text also gives -1, so a dot in stale bytes behind the terminator is not found.
int32_t find_dot(uint32_t va, uint32_t limit) {
    for (uint32_t i = 0; i < limit; ++i) {
        const uint8_t c = read_u8(va + i);
        if (c == 0) return -1;
        if (c == '.') return static_cast<int32_t>(i);
    }
    return -1;
}

// `buffer` must already hold the terminated start of the message, since the name is appended to it
// in place. The name fits when it is no longer than 127 less the text present: after 14 characters
// there is room for 113.
bool fatal_object_message(LiftedFrame& f, ReturnVa site, uint32_t buffer, uint32_t name) {
    GuestContext& g = guest();
    const uint32_t used = host_length(buffer, OBJECT_MESSAGE_SIZE - 1);
    const uint32_t room = OBJECT_MESSAGE_SIZE - 1 - used;
    if (crt_host_strlen(name) <= room) {
        g.eax = buffer;
        g.edx = name;
        if (call_direct(f, site, crt_strcat)) return true;
    } else {
        // The whole name would overrun the buffer: as much of it as fits.
        for (uint32_t i = 0; i < room; ++i) write_u8(buffer + used + i, read_u8(name + i));
        // used + room is 127, so the terminator takes the last byte of the buffer.
        write_u8(buffer + used + room, 0);
    }
    g.eax = buffer;
    // The fatal call's return address lies 10 bytes after that of the append, so one `site` serves
    // both: 0x41D736 leads to 0x41D740.
    return call_direct(f, ReturnVa::at(site.va + 10), fatal_error_999);
}

// 0x41C9B9 empty_object_hook: returns at once.
void sub_0041C9B9() {
    LiftedFrame f = lifted_enter(0x41C9B9);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41C9B9, sub_0041C9B9);

// 0x41C9DD capture_player_offset: the player's truncated position less
// object 2's, and the player's heading, for the editor.
void sub_0041C9DD() {
    LiftedFrame f = lifted_enter(0x41C9DD);
    GuestContext& g = guest();
    if (stack_check(f, CAPTURE_LOCALS)) return;
    g.esp -= CAPTURE_LOCALS;
    // Return addresses of the six conversions, in the order the loop makes them.
    constexpr uint32_t sites[6] = {0x41C9FC, 0x41CA0E, 0x41CA20, 0x41CA32, 0x41CA44, 0x41CA56};
    for (uint32_t k = 0; k < 6; ++k) {
        // Even steps take the player and odd ones object 2, with k / 2 choosing the axis. Step 3
        // thus reads object 2's y at offset 8 and stores it at esp + 12.
        const uint32_t object = k % 2 == 0 ? PLAYER : LOCATION_OBJECT;
        if (x87::store_chopped(f, ReturnVa::at(sites[k]), unit, read_f64(object + 8 * (k / 2)), g.esp + 4 * k))
            return;
    }
    // Both coordinates are truncated before the subtraction, so 5.1 against 2.9 gives 5 - 2 = 3,
    // not 2. Subtracting as unsigned makes an overflow wrap.
    captured_offset_x.set(static_cast<int32_t>(read_u32(g.esp + 0) - read_u32(g.esp + 4)));
    captured_offset_y.set(static_cast<int32_t>(read_u32(g.esp + 8) - read_u32(g.esp + 12)));
    captured_offset_z.set(static_cast<int32_t>(read_u32(g.esp + 16) - read_u32(g.esp + 20)));
    captured_heading.set(read_u32(PLAYER + OB_HEADING));
    g.esp += CAPTURE_LOCALS;
    lifted_return(f);
}
LIFTED_FUNCTION(0x41C9DD, sub_0041C9DD);

// 0x41CA7D clear_all_objects: every record free, at the origin; nothing
// else changes and no model is released.
void sub_0041CA7D() {
    LiftedFrame f = lifted_enter(0x41CA7D);
    if (stack_check(f, 4)) return;
    for (uint32_t o = GAME_OBJECTS; o < TABLE_END; o += GAME_OBJECT_SIZE) {
        write_u32(o + OB_FLAGS, 0);
        // The six words are the three double coordinates, for which all-zero bits mean 0.0. Other
        // fields keep their old contents until reset_object wipes the record.
        for (uint32_t k = 0; k < 6; ++k) write_u32(o + 4 * k, 0);
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x41CA7D, sub_0041CA7D);

// 0x41CB0C unload_all_objects: each record in use unloads its model and is
// freed. No caller.
void sub_0041CB0C() {
    LiftedFrame f = lifted_enter(0x41CB0C);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    guest_push_registers(SAVE_ESI);
    // The cursor is kept in guest esi, which has to survive unload_model; the caller's esi is
    // saved around the loop.
    for (g.esi = GAME_OBJECTS; g.esi < TABLE_END; g.esi += GAME_OBJECT_SIZE) {
        if (!(read_u8(g.esi + OB_FLAGS) & OB_IN_USE)) continue;
        g.eax = read_u32(g.esi + OB_MODEL);
        if (call_direct(f, 0x41CB4A, unload_model)) return;
        // Freed only after the unload has come back; an unwound call leaves the record marked in
        // use.
        write_u32(g.esi + OB_FLAGS, 0);
    }
    guest_pop_registers(SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41CB0C, sub_0041CB0C);

// 0x41CB77 reset_object: eax = a record of the object layout; zero, then the
// defaults. eax is the record again on return.
void sub_0041CB77() {
    LiftedFrame f = lifted_enter(0x41CB77);
    GuestContext& g = guest();
    if (stack_check(f, 16)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    // eax doubles as the fill call's destination and may be changed by it, so the record address
    // is kept in esi.
    g.esi = g.eax;
    g.edx = 0;
    g.ebx = OB_RECORD_SIZE;
    if (call_direct(f, 0x41CB93, crt_memset)) return;
    const uint32_t o = g.esi;
    write_u32(o + OB_RING_INDEX, 0xFFFFFFFF);
    write_u32(o + OB_MOTION_MODE, 1);
    write_u32(o + OB_HEALTH, F32_100);
    write_u32(o + OB_ENERGY, F32_10);
    write_u32(o + OB_AIR, F32_100);
    write_u32(o + OB_FRAME_RATE, F32_1_5);
    write_u32(o + OB_SLOT2_TYPE, 1);
    write_u32(o + OB_SLOT1_PARAMETER, 0);
    write_u32(o + OB_SLOT3_TYPE, 0);
    write_u32(o + OB_NEIGHBOUR_RANGE, 2000);
    write_u32(o + OB_NOTICE_DISTANCE, 50000);
    write_u32(o + OB_SIZE, 135);
    write_u32(o + OB_GROUND_OFFSET, 160);
    write_u32(o + OB_REGION_ENTRY, 0xFFFFFFFF);
    write_u32(o + OB_REGION_POINT, 0xFFFFFFFF);
    write_u32(o + OB_WEIGHT, 0);
    // High half of a double whose low half is zero: 0x40540000 encodes 80.0.
    write_u32(o + OB_WEIGHT + 4, 0x40540000);
    write_u32(o + OB_ATTACK_STRENGTH, F32_20);
    write_u32(o + OB_ENTRY_VALUE, 1000);
    write_u32(o + OB_ACTION_CHANCE, 16);
    write_u32(o + OB_ATTACK_CHANCE, 20);
    write_u32(o + OB_MOVE_FACTOR, F32_1);
    // eax is absent from the saved set, so the result survives the register restore.
    g.eax = o;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41CB77, sub_0041CB77);

// 0x41D624 create_object: eax = model file name, edx = flags. Takes the
// first free record, names it, loads the model (through its .DAN archive
// when one exists), hangs it under the root and applies the location's
// settings. -> eax the record, or 0 when the table is full.
void sub_0041D624() {
    LiftedFrame f = lifted_enter(0x41D624);
    GuestContext& g = guest();
    if (stack_check(f, CREATE_FRAME)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= CREATE_LOCALS;
    // Name, flags and, further down, the record stay in ebp, ebx and esi across the nested calls,
    // while eax is reloaded before each use as an argument.
    g.ebp = g.eax;  // the name
    g.ebx = g.edx;  // the flags
    g.esi = CREATE_PATH_TEMPLATE;
    g.edi = g.esp + CREATE_PATH;
    // Copies the whole 32-byte template as 8 dwords, so the bytes after its text come along and
    // the later append finds the terminator.
    g.ecx = OBJECT_PATH_SIZE / 4;
    rep_movs(f, 0x41D64A, 4);
    g.esi = CREATE_FAILURE_TEMPLATE;
    g.edi = g.esp + CREATE_MESSAGE;
    g.ecx = OBJECT_MESSAGE_SIZE / 4;
    rep_movs(f, 0x41D65D, 4);

    for (g.esi = GAME_OBJECTS; g.esi < TABLE_END; g.esi += GAME_OBJECT_SIZE)
        if (!(read_u8(g.esi + OB_FLAGS) & OB_IN_USE)) break;
    // Leaves before anything in the table has been touched.
    if (g.esi >= TABLE_END) {
        g.eax = 0;
        goto done;
    }
    g.eax = g.esi;
    // Has to come before the name and flags are written, because it zeroes the full record.
    if (call_direct(f, 0x41D69A, reset_object)) return;
    copy_object_name(g.esi + OB_NAME, g.ebp);
    // From here the record counts as taken, even though its model is still to be loaded.
    write_u32(g.esi + OB_FLAGS, g.ebx | OB_IN_USE | OB_POSE_PENDING);
    write_u32(g.esi + OB_ACTOR_ENTRY, 0);
    for (uint32_t k = 0; k < 6; ++k) write_u32(g.esi + 4 * k, 0);
    if (read_u32(g.esi + OB_FLAGS) & OB_NO_MODEL) {
        // A record without a model skips the mount nodes, the start placement and the location's
        // settings too.
        g.eax = g.esi;
        goto done;
    }

    // A name that would overrun the model path ends the game as a model
    // that cannot be loaded does.
    if (host_length(g.esp + CREATE_PATH, OBJECT_PATH_SIZE) + crt_host_strlen(g.ebp) >= OBJECT_PATH_SIZE) {
        // With a 9-character prefix, a name of 22 characters still fits (31 plus the terminator)
        // and one of 23 ends up here.
        if (fatal_object_message(f, ReturnVa::at(0x41D736), g.esp + CREATE_MESSAGE, g.ebp)) return;
        goto done;
    }
    g.eax = g.esp + CREATE_PATH;
    g.edx = g.ebp;
    if (call_direct(f, 0x41D72B, crt_strcat)) return;
    // Only a name with an extension has an archive; its "DAN" must fit the
    // name buffer with a terminator.
    if (find_dot(g.ebp, OBJECT_PATH_SIZE) >= 0) {
        // Searched in the full path, so the index includes the prefix: "MODELS3D\HERO.3DC" gives
        // 13.
        const int32_t dot = find_dot(g.esp + CREATE_PATH, OBJECT_PATH_SIZE);
        // dot + 4 is where the terminator after "DAN" goes, so 27 is the highest usable position.
        // Beyond that the archive is skipped and the model is loaded directly.
        if (dot >= 0 && static_cast<uint32_t>(dot) + 4 < OBJECT_PATH_SIZE) {
            g.eax = g.esp + CREATE_ARCHIVE_NAME;
            g.edx = g.esp + CREATE_PATH;
            if (call_direct(f, 0x41D73F, crt_strcpy)) return;
            const uint32_t at = g.esp + CREATE_ARCHIVE_NAME + static_cast<uint32_t>(dot);
            // Measured before the letters are overwritten. "BOX.X" has length 1 and needs a new
            // terminator after "DAN", whereas "HERO.3DC" already has one there.
            const uint32_t extension = host_length(at + 1, 3);
            write_u8(at + 1, 'D');
            write_u8(at + 2, 'A');
            write_u8(at + 3, 'N');
            if (extension < 3) write_u8(at + 4, 0);  // the name had no room after its '.'
            if (call_direct(f, 0x41D782, get_data_path)) return;
            // Arguments go on the stack last one first. Skipping the 9 prefix characters leaves
            // "HERO.DAN" to follow the data path.
            guest_push32(g.esp + CREATE_ARCHIVE_NAME + OBJECT_PREFIX_CHARS);
            guest_push32(g.eax);
            guest_push32(ARCHIVE_PATH_FORMAT);
            // Three dwords have been pushed since the locals were laid out, so esp-relative
            // offsets need 12 more; the open call below needs 4 after its single push.
            guest_push32(g.esp + 12 + CREATE_ARCHIVE_PATH);
            if (call_direct(f, 0x41D7A0, crt_sprintf)) return;
            g.esp += 16;
            guest_push32(FILE_PROBE_MODE);
            guest_push32(g.esp + 4 + CREATE_ARCHIVE_PATH);
            if (call_direct(f, 0x41D7B6, crt_open)) return;
            g.esp += 8;
            // The open is just a probe for existence: -1 means no archive, which is no error.
            // Otherwise the handle, still in eax, is closed and archive_open gets the path.
            if (g.eax != 0xFFFFFFFF) {
                if (call_direct(f, 0x41D7C6, crt_close)) return;
                g.eax = g.esp + CREATE_ARCHIVE_PATH;
                if (call_direct(f, 0x41D7D2, archive_open)) return;
                if (g.eax == 0) {
                    guest_push32(1);
                    guest_push32(FATAL_EXIT_CODE);
                    guest_push32(ARCHIVE_OPEN_FAILED_TEXT);
                    if (call_direct(f, 0x41D7EA, fatal_error_box)) return;
                    g.esp += 12;
                    goto done;
                }
            }
        }
    }
    // The load uses the model's own path whether or not an archive was opened.
    g.eax = g.esp + CREATE_PATH;
    if (call_direct(f, 0x41D801, load_file_by_name)) return;
    write_u32(g.esi + OB_MODEL, g.eax);
    if (g.eax == 0xFFFFFFFF) {
        if (fatal_object_message(f, ReturnVa::at(0x41D81F), g.esp + CREATE_MESSAGE, g.ebp)) return;
        goto done;
    }
    if (call_direct(f, 0x41D834, archive_close_if_no_entries)) return;
    g.eax = read_u32(g.esi + OB_MODEL);
    g.edx = 0;
    if (call_direct(f, 0x41D844, node_attach)) return;
    g.eax = g.esi;
    if (call_direct(f, 0x41D84D, find_object_mount_nodes)) return;
    // This bit comes from the caller's flags, which were merged into the record above.
    if (read_u32(g.esi + OB_FLAGS) & OB_AT_START) {
        g.eax = g.esi;
        if (call_direct(f, 0x41D864, place_object_at_start)) return;
    }
    // Comes last so that the location's values replace the defaults.
    apply_location_settings(g.esi);
    g.eax = g.esi;
// Shared exit for a finished record, a full table and the early outs; the locals must be dropped
// before the registers can be popped.
done:
    g.esp += CREATE_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41D624, sub_0041D624);
