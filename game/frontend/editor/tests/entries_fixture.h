// The entry windows' tests: the editor's globals and the image's texts
// planted by hand, the text printer and the pause recorded, and one member
// table of the four entry kinds that every family's tests walk.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/frontend/editor/editor_entries.h"
#include "game/frontend/frontend.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

// Builds the guest memory that the entry window tests need and describes the four entry kinds as
// data, so one test body can loop over them. KINDS holds the addresses, offsets and sizes, and the
// EditorTest helpers turn a kind and an index into a slot or list address. SetUp commits the
// memory ranges before planting texts in them, and run() calls a lifted routine and checks its
// registers and stack. The recorders append to the shared vectors printed and delays, which are
// emptied before and after each test; a test has to install the recorders itself.
struct Printed {
    std::string text;
    uint32_t text_va, x, y, font;
    bool operator==(const Printed&) const = default;
};
inline std::vector<Printed> printed;
inline std::vector<uint32_t> delays;

// The text address comes in EAX, x in EDX and y in EBX. The font is on the stack above the return
// address, hence ESP + 4, and the 4 passed to stand_in_return accounts for that one argument.
inline void record_print() {
    GuestContext& g = guest();
    printed.push_back({guest_string(g.eax), g.eax, g.edx, g.ebx, read_u32(g.esp + 4)});
    stand_in_return(4);
}
inline void record_delay() {
    delays.push_back(guest().eax);
    stand_in_return();
}

// One entry kind as the tests see it; every value written out apart from
// the code.
struct Kind {
    const char* name;
    // Guest addresses of the kind's routines, to be passed to run().
    uint32_t init, load, save, find_free, find, list, pick, new_window, open, del, store;
    // table is the address of slot 0 and buffer that of the edit buffer, while in_use is a byte
    // offset inside a slot and stride its size.
    uint32_t table, slots, stride, in_use, buffer;
    uint32_t slot_index, slot_ptr, count, list_base, list_stride;  // list_base: offset in the block
    // Guest addresses of the globals, not their values; tests go through read_u32 and write_u32.
    uint32_t new_flag, open_flag, store_flag, delete_flag, top, selection;
    const char *template_text, *open_text, *delete_text;
    uint32_t template_va, open_va, delete_va, title_va, pick_title_va;
};

// The block: a 16-byte mark, project names 150 x 20, project models 150 x 16,
// file lists a to d 256 x 256, palette names 64 x 16, then the entry lists.
inline constexpr uint32_t BLOCK_ENTRIES = 0x10 + 150 * 20 + 150 * 16 + 4 * 65536 + 64 * 16;

// Filled by position, so the order must match the fields of Kind. Tests also rely on the row
// order: 1 is the rule, 3 the region. The list offsets add up the lists before them: 16 x 28 = 448
// bytes for actors, 16 x 12 = 192 for rules, 8 x 12 = 96 for zones.
inline const Kind KINDS[4] = {
    {"actor", 0x44A01D, 0x44A074, 0x44A0AA, 0x44A0E0, 0x44A4A9, 0x44A14A, 0x44A1D3, 0x44A517, 0x44A594, 0x44A62B,
     0x44A5ED, 0x660104, 16, 192, 0x34, 0x65F8C4, 0x4A4764, 0x661D90, 0x661D70, BLOCK_ENTRIES, 28, 0x4A46C8,
     0x4A46CC, 0x4A46D0, 0x4A46D4, 0x661D44, 0x661D1C, "ACT", "OPENA", "DELA", 0x447937, 0x447943, 0x44794F,
     0x4C5EB7, 0x4C5EAC},
    {"rule", 0x44AC3A, 0x44ACAA, 0x44ACE0, 0x44AD16, 0x44B07A, 0x44AD7D, 0x44ADED, 0x44B0E5, 0x44B162, 0x44B1F9,
     0x44B1BB, 0x661904, 16, 64, 0x28, 0x65D604, 0x4A476C, 0x661D9C, 0x661D30, BLOCK_ENTRIES + 448, 12, 0x4A46D8,
     0x4A46DC, 0x4A46E0, 0x4A46E4, 0x661D2C, 0x661D14, "RUL", "OPENR", "DELR", 0x44795B, 0x447967, 0x447973,
     0x4C5F03, 0x4C5EF0},
    {"zone", 0x44B2B2, 0x44B309, 0x44B33F, 0x44B375, 0x44B6DF, 0x44B3DF, 0x44B452, 0x44B74D, 0x44B7BC, 0x44B8EE,
     0x44B8AB, 0x65FD04, 8, 128, 0x18, 0x65D644, 0x4A4768, 0x661D8C, 0x661D34, BLOCK_ENTRIES + 448 + 192, 12,
     0x4A46EC, 0x4A46F0, 0x4A46F4, 0x4A46F8, 0x661D20, 0x661D28, "ZON", "OPENZ", "DELZ", 0x44797F, 0x44798B,
     0x447997, 0x4C5F3F, 0x4C5F35},
    {"region", 0x44BA2F, 0x44BA81, 0x44BAB7, 0x44BAED, 0x44BE5D, 0x44BB5A, 0x44BBD0, 0x44BECB, 0x44BF3A, 0x44C06C,
     0x44C029, 0x660D04, 12, 256, 0xEC, 0x65B244, 0x4A4770, 0x661D88, 0x661D18, BLOCK_ENTRIES + 448 + 192 + 96, 12,
     0x4A46FC, 0x4A4700, 0x4A4704, 0x4A4708, 0x661D24, 0x661D38, "REG", "OPENG", "DELG", 0x4479A3, 0x4479AF,
     0x4479BB, 0x4C5EB7, 0x4C5F6A},
};

inline constexpr const char* DEFAULT_NAME = "DEFNAME";

class EditorTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x447000, 0x1000);  // templates and initial names
        commit(0x4A3000, 0x2000);  // mouse, window flags, slot indices
        commit(0x4AB000, 0x1000);  // the runtime's digits
        commit(0x4C5000, 0x1000);  // titles, labels, the default name
        commit(0x626000, 0x1000);  // last_key_code
        commit(0x65B000, 0x7000);  // edit buffers, current_project_buffer, the editor's globals
        printed.clear();
        delays.clear();
        put_guest_string(CRT_DIGITS, "0123456789abcdefghijklmnopqrstuvwxyz");
        put_guest_string(DEFAULT_RECORD_NAME, DEFAULT_NAME);
        put_guest_string(0x4C5E5A, "UP");
        put_guest_string(0x4C5E5D, "DOWN");
        put_guest_string(0x4C5E62, "CANCEL");
        put_guest_string(0x4C5ED9, "FILES A");
        put_guest_string(0x4C5EE3, "FILES D");
        put_guest_string(0x4C5F5F, "LOCATION");
        for (const Kind& k : KINDS) {
            put_guest_string(k.template_va, k.template_text);
            put_guest_string(k.open_va, k.open_text);
            put_guest_string(k.delete_va, k.delete_text);
            put_guest_string(k.pick_title_va, std::string("PICK ") + k.name);
            // The actor and region rows share one title address. Only the actor's text is planted
            // there, so the region's turn does not overwrite it.
            if (k.title_va != 0x4C5EB7 || k.table == 0x660104) put_guest_string(k.title_va, std::string("DEL ") + k.name);
        }
        editor_project_record.set(0x12340000);
    }
    void TearDown() override {
        printed.clear();
        delays.clear();
        GuestTest::TearDown();
    }
    // No bounds check. For example, rule slot 2 is 0x661904 + 2 x 64 = 0x661984.
    static uint32_t slot(const Kind& k, uint32_t i) { return k.table + k.stride * i; }
    // The block's base is asked for on each call, since list_base is only an offset into it.
    static uint32_t list_entry(const Kind& k, uint32_t i) {
        return editor_lists_base() + k.list_base + k.list_stride * i;
    }
    // Sets the whole in-use dword to 1 and leaves the slot's other fields as they were, so a test
    // that needs them blank must clear the table first.
    static void use(const Kind& k, uint32_t i, const std::string& name) {
        put_guest_string(slot(k, i), name);
        write_u32(slot(k, i) + k.in_use, 1);
    }
    static void fill(uint32_t va, uint32_t n, uint8_t byte) {
        for (uint32_t i = 0; i < n; ++i) write_u8(va + i, byte);
    }
    static std::vector<uint8_t> bytes(uint32_t va, uint32_t n) {
        std::vector<uint8_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = read_u8(va + i);
        return v;
    }
    // EAX is the routine's argument on the way in and its result on the way out, so it is the one
    // register not required to survive.
    GuestCall run(uint32_t va, uint32_t eax = 0) {
        const GuestCall c{.eax = eax, .edx = 0xD1, .ebx = 0xB1, .ecx = 0xC1, .esi = 0x51, .edi = 0xD7, .ebp = 0xB9};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
};
