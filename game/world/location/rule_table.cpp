// The location's rule table, built from the Project's rule entries at every
// scene set-up, and the two load steps that leave to the rules what they
// will bring in: the hidden actors and the held-back region obstacles.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t rule_va(uint32_t i) { return RULE_TABLE + RULE_SIZE * i; }
uint32_t entry_va(uint32_t i) { return current_project.get() + PROJECT_RULES + PROJECT_RULE_SIZE * i; }
constexpr uint32_t ACTION_SHOW_ACTOR_B = 0x1, ACTION_RESTORE_ALL = 0x2;
constexpr uint8_t HIDDEN_BYTE_BIT = 0x04;  // of the byte at +0xAB: GO_NODE_HIDDEN

bool armed(uint32_t rule) { return (read_u8(rule + RULE_FLAGS) & RULE_ARMED) != 0; }

}  // namespace

// 0x4288C6 build_rule_table: clears rule_state and the 16 rules, then copies
// each in-use entry of current_project's rule entries with f32 seconds and a
// timer of seconds x 30 (wrapping in 32 bits). Keeps every register but eax.
void sub_004288C6() {
    LiftedFrame f = lifted_enter(0x4288C6);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    rule_state.set(0);
    for (g.esi = 0; g.esi < RULE_COUNT; ++g.esi) {
        g.eax = rule_va(g.esi);
        g.edx = 0;
        g.ebx = RULE_SIZE;
        if (call_direct(f, 0x4288EA, crt_memset)) return;
    }
    for (g.esi = 0; g.esi < RULE_COUNT; ++g.esi) {
        g.edi = rule_va(g.esi);
        g.ebp = entry_va(g.esi);
        if ((read_u8(g.ebp + PRULE_FLAGS) & RULE_ARMED) == 0) continue;
        write_u32(g.edi + RULE_ACTOR_A, read_u32(g.ebp + PRULE_ACTOR_A));
        write_u32(g.edi + RULE_REGION_A, read_u32(g.ebp + PRULE_REGION_A));
        write_u32(g.edi + RULE_ACTOR_B, read_u32(g.ebp + PRULE_ACTOR_B));
        write_u32(g.edi + RULE_REGION_B, read_u32(g.ebp + PRULE_REGION_B));
        write_u32(g.edi + RULE_CONDITIONS, read_u32(g.ebp + PRULE_CONDITIONS));
        write_u32(g.edi + RULE_ACTIONS, read_u32(g.ebp + PRULE_ACTIONS));
        write_u32(g.edi + RULE_FLAGS, read_u32(g.ebp + PRULE_FLAGS));
        const uint32_t seconds = read_u32(g.ebp + PRULE_SECONDS);
        write_f32(g.edi + RULE_SECONDS, static_cast<float>(static_cast<double>(static_cast<int32_t>(seconds))));
        write_f32(g.edi + RULE_TIMER, static_cast<float>(static_cast<double>(static_cast<int32_t>(seconds * 30u))));
        write_u32(g.edi + RULE_EVENT, read_u32(g.ebp + PRULE_EVENT));
        if (read_u8(g.ebp + PRULE_MOVIE) == 0) continue;
        bool terminated = false;
        for (uint32_t k = 0; k < RULE_MOVIE_SIZE && !terminated; ++k) terminated = read_u8(g.ebp + PRULE_MOVIE + k) == 0;
        if (terminated) {
            g.eax = g.edi + RULE_MOVIE;
            g.edx = g.ebp + PRULE_MOVIE;
            if (call_direct(f, 0x428A0F, crt_strcpy)) return;
        } else {
            // Damaged data: a name without its terminator is cut to 15 characters.
            for (uint32_t k = 0; k + 1 < RULE_MOVIE_SIZE; ++k)
                write_u8(g.edi + RULE_MOVIE + k, read_u8(g.ebp + PRULE_MOVIE + k));
            write_u8(g.edi + RULE_MOVIE + RULE_MOVIE_SIZE - 1, 0);
        }
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4288C6, sub_004288C6);

// 0x428A24 get_rule_state: eax = rule_state. Keeps the rest.
void sub_00428A24() {
    LiftedFrame f = lifted_enter(0x428A24);
    if (stack_check(f, 4)) return;
    guest().eax = rule_state.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x428A24, sub_00428A24);

// 0x428A50 apply_actor_entries: eax = an object just made from an actor
// entry. Hides it while an armed rule will show it (action bit 0 with its
// actor_b) or bring back every hidden object (action bit 1); node_hide runs
// at most once. Keeps every register but eax.
void sub_00428A50() {
    LiftedFrame f = lifted_enter(0x428A50);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.edi = g.eax;
    for (g.esi = 0; g.esi < RULE_COUNT; ++g.esi) {
        const uint32_t rule = rule_va(g.esi);
        if (!armed(rule)) continue;
        const uint32_t actions = read_u32(rule + RULE_ACTIONS);
        bool hide = false;
        if ((actions & ACTION_SHOW_ACTOR_B) && read_u32(rule + RULE_ACTOR_B) != 0xFFFFFFFFu &&
            read_u32(g.edi + OBJ_ACTOR_ENTRY) ==
                current_project.get() + PROJECT_ACTORS + PROJECT_ACTOR_SIZE * read_u32(rule + RULE_ACTOR_B))
            hide = true;
        for (int step = 0; step < 2; ++step) {
            if (step == 1) hide = (read_u32(rule_va(g.esi) + RULE_ACTIONS) & ACTION_RESTORE_ALL) != 0;
            if (!hide || (read_u8(g.edi + OBJ_FLAGS_A8 + 3) & HIDDEN_BYTE_BIT)) continue;
            g.eax = read_u32(g.edi + OBJ_MODEL_NODE);
            if (call_direct(f, step == 0 ? ReturnVa(0x428AD8) : ReturnVa(0x428B1B), node_hide)) return;
            write_u8(g.edi + OBJ_FLAGS_A8 + 3, read_u8(g.edi + OBJ_FLAGS_A8 + 3) | HIDDEN_BYTE_BIT);
        }
    }
    guest_pop_registers(SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x428A50, sub_00428A50);

// 0x428B34 region_unclaimed_by_rules: eax = a region entry. eax = 0 when an
// armed rule with action bit 0 names it as region_b (the rule adds its
// obstacles when it fires), else 1. Keeps the rest.
void sub_00428B34() {
    LiftedFrame f = lifted_enter(0x428B34);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    uint32_t result = 1;
    for (uint32_t i = 0; i < RULE_COUNT; ++i) {
        const uint32_t rule = rule_va(i);
        if (!armed(rule) || !(read_u32(rule + RULE_ACTIONS) & ACTION_SHOW_ACTOR_B)) continue;
        const uint32_t region = read_u32(rule + RULE_REGION_B);
        if (region == 0xFFFFFFFFu) continue;
        if (current_project.get() + PROJECT_REGIONS + PROJECT_REGION_SIZE * region == g.eax) {
            result = 0;
            break;
        }
    }
    g.eax = result;
    lifted_return(f);
}
LIFTED_FUNCTION(0x428B34, sub_00428B34);
