// The threaded group families' common scheme: a member writes the opaque
// slots of one group of four pixels and jumps through its family's table by
// the next group's mask. Each member is a list of steps whose guest
// addresses follow from the instruction lengths, so a family's table of
// members is built at compile time from its first member's address.
#pragma once

#include <array>
#include <cstdint>

#include "game/raster/span_walk/span_walk.h"
#include "runtime/cpu/lifted.h"

namespace pattern {

enum StepOp : uint8_t {
    TEXEL_CL,  // tS->cl: byte [0x4C2B70 + esi + S] into cl
    TEXEL_DL,
    COLOUR_AX,  // cl->ax: the word at ebp + 4 x ecx + 2
    COLOUR_BX,
    STORE_AX,  // ax->pS: the word at edi + 2S
    STORE_BX,
    NEXT_MASK,  // eax = dword [mask list + esi]
    ESI_4,
    EDI_8,
    JUMP,  // through the family's table by eax
};

struct Step {
    StepOp op;
    uint8_t slot;
    uint32_t va;
};

// Instruction lengths: mov r8,[esi+d32] 6; mov r16,[ebp+r*4+2] 5; mov [edi],r16 3
// and [edi+d8] 4; mov eax,[esi+d32] 6; add r,imm8 3; jmp [eax*4+d32] 7.
inline constexpr uint32_t length(StepOp op, uint8_t slot) {
    switch (op) {
        case TEXEL_CL:
        case TEXEL_DL:
        case NEXT_MASK: return 6;
        case COLOUR_AX:
        case COLOUR_BX: return 5;
        case STORE_AX:
        case STORE_BX: return slot == 0 ? 3 : 4;
        case ESI_4:
        case EDI_8: return 3;
        case JUMP: return 7;
    }
    return 0;
}

struct Member {
    uint32_t mask = 0;
    uint32_t va = 0;
    uint32_t count = 0;
    std::array<Step, 16> steps{};
    uint32_t end = 0;

    constexpr void add(StepOp op, uint8_t slot = 0) {
        const uint32_t at = count == 0 ? va : steps[count - 1].va + length(steps[count - 1].op, steps[count - 1].slot);
        steps[count++] = Step{op, slot, at};
        end = at + length(op, slot);
    }
    // The index of the step at guest address `at`; -1 when none begins there.
    constexpr int index_of(uint32_t at) const {
        if (at < va || at >= end) return -1;  // the steps lie in [va, end), in order
        for (uint32_t i = 0; i < count; ++i)
            if (steps[i].va == at) return static_cast<int>(i);
        return -1;
    }
};

// The five shapes, by the slots whose mask bit (3 - slot) is 0.
inline constexpr Member make_member(uint32_t mask, uint32_t va) {
    Member m;
    m.mask = mask;
    m.va = va;
    uint8_t slots[4] = {};
    uint32_t n = 0;
    for (uint8_t s = 0; s < 4; ++s)
        if ((mask & (8u >> s)) == 0) slots[n++] = s;
    switch (n) {
        case 0: break;
        case 1:
            m.add(TEXEL_DL, slots[0]);
            m.add(NEXT_MASK);
            m.add(COLOUR_BX);
            m.add(ESI_4);
            m.add(STORE_BX, slots[0]);
            m.add(EDI_8);
            m.add(JUMP);
            return m;
        case 2:
            m.add(TEXEL_CL, slots[0]);
            m.add(TEXEL_DL, slots[1]);
            m.add(COLOUR_AX);
            m.add(COLOUR_BX);
            m.add(STORE_AX, slots[0]);
            m.add(STORE_BX, slots[1]);
            break;
        case 3:
            m.add(TEXEL_CL, slots[0]);
            m.add(TEXEL_DL, slots[1]);
            m.add(COLOUR_AX);
            m.add(COLOUR_BX);
            m.add(TEXEL_DL, slots[2]);
            m.add(STORE_AX, slots[0]);
            m.add(STORE_BX, slots[1]);
            m.add(NEXT_MASK);
            m.add(COLOUR_BX);
            m.add(ESI_4);
            m.add(STORE_BX, slots[2]);
            m.add(EDI_8);
            m.add(JUMP);
            return m;
        default:
            m.add(TEXEL_CL, 0);
            m.add(TEXEL_DL, 1);
            m.add(COLOUR_AX);
            m.add(COLOUR_BX);
            m.add(TEXEL_CL, 2);
            m.add(TEXEL_DL, 3);
            m.add(STORE_AX, 0);
            m.add(STORE_BX, 1);
            m.add(COLOUR_AX);
            m.add(COLOUR_BX);
            m.add(STORE_AX, 2);
            m.add(STORE_BX, 3);
            break;
    }
    m.add(NEXT_MASK);
    m.add(ESI_4);
    m.add(EDI_8);
    m.add(JUMP);
    return m;
}

// A family's members back to back from `first` in the guest's order of
// masks; the skip member (mask 15) is put_0123's last four steps.
inline constexpr std::array<Member, 16> family_members(uint32_t first) {
    constexpr uint32_t LAYOUT[16] = {0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    std::array<Member, 16> by_mask{};
    uint32_t at = first;
    for (uint32_t mask : LAYOUT) {
        if (mask == 15) {
            by_mask[15] = make_member(15, by_mask[0].steps[12].va);
            continue;
        }
        by_mask[mask] = make_member(mask, at);
        at = by_mask[mask].end;
    }
    return by_mask;
}

// The mask whose member starts at va; -1 when none does.
inline constexpr int mask_at(const std::array<Member, 16>& members, uint32_t va) {
    for (int m = 0; m < 16; ++m)
        if (members[static_cast<uint32_t>(m)].va == va) return m;
    return -1;
}

}  // namespace pattern

// A family: where its members read the next mask, the table they jump
// through, and its members by mask.
struct PatternFamily {
    uint32_t mask_list;
    uint32_t jump_table;
    const std::array<pattern::Member, 16>* members;
};

namespace pattern {

inline void set_low8(uint32_t& r, uint8_t v) { r = (r & 0xFFFFFF00u) | v; }
inline void set_low16(uint32_t& r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }

// A member run from its entry: the steps of its shape as straight code, on
// host copies of the registers (a store through edi would otherwise make the
// compiler reload every register from the context), written back at the jump.
template <uint32_t mask>
inline uint32_t run_shape(LiftedFrame& f, GuestContext& g, const PatternFamily& family) {
    uint32_t eax = g.eax, ebx = g.ebx, ecx = g.ecx, edx = g.edx, esi = g.esi;
    const uint32_t edi = g.edi, ebp = g.ebp;
    const auto texel = [&](uint32_t slot) { return read_u8(RASTER_MEMBER_TEXELS + esi + slot); };
    const auto colour_ax = [&] { set_low16(eax, read_u16(ebp + 4 * ecx + 2)); };
    const auto colour_bx = [&] { set_low16(ebx, read_u16(ebp + 4 * edx + 2)); };
    const auto store = [&](uint32_t r, uint32_t slot) { write_u16(edi + 2 * slot, static_cast<uint16_t>(r)); };
    const auto next = [&] { eax = read_u32(family.mask_list + esi); };
    constexpr auto shape = [] {
        std::array<uint32_t, 5> r{};  // the slots, then their count
        for (uint32_t s = 0; s < 4; ++s)
            if ((mask & (8u >> s)) == 0) r[r[4]++] = s;
        return r;
    }();
    constexpr uint32_t n = shape[4];
    constexpr std::array<uint32_t, 5> slots = shape;
    if constexpr (n == 1) {
        set_low8(edx, texel(slots[0]));
        next();
        colour_bx();
        esi += 4;
        store(ebx, slots[0]);
    } else if constexpr (n == 3) {
        set_low8(ecx, texel(slots[0]));
        set_low8(edx, texel(slots[1]));
        colour_ax();
        colour_bx();
        set_low8(edx, texel(slots[2]));
        store(eax, slots[0]);
        store(ebx, slots[1]);
        next();
        colour_bx();
        esi += 4;
        store(ebx, slots[2]);
    } else {
        if constexpr (n == 4) {
            set_low8(ecx, texel(0));
            set_low8(edx, texel(1));
            colour_ax();
            colour_bx();
            set_low8(ecx, texel(2));
            set_low8(edx, texel(3));
            store(eax, 0);
            store(ebx, 1);
            colour_ax();
            colour_bx();
            store(eax, 2);
            store(ebx, 3);
        } else if constexpr (n == 2) {
            set_low8(ecx, texel(slots[0]));
            set_low8(edx, texel(slots[1]));
            colour_ax();
            colour_bx();
            store(eax, slots[0]);
            store(ebx, slots[1]);
        }
        next();
        esi += 4;
    }
    g.eax = eax;
    g.ebx = ebx;
    g.ecx = ecx;
    g.edx = edx;
    g.esi = esi;
    g.edi = f.add(edi, 8);
    return read_u32(family.jump_table + 4 * eax);
}

// A member run from its entry, its shape chosen by its mask.
inline uint32_t run_from_entry(LiftedFrame& f, GuestContext& g, const PatternFamily& family, uint32_t mask) {
    switch (mask & 15u) {
        case 0: return run_shape<0>(f, g, family);
        case 1: return run_shape<1>(f, g, family);
        case 2: return run_shape<2>(f, g, family);
        case 3: return run_shape<3>(f, g, family);
        case 4: return run_shape<4>(f, g, family);
        case 5: return run_shape<5>(f, g, family);
        case 6: return run_shape<6>(f, g, family);
        case 7: return run_shape<7>(f, g, family);
        case 8: return run_shape<8>(f, g, family);
        case 9: return run_shape<9>(f, g, family);
        case 10: return run_shape<10>(f, g, family);
        case 11: return run_shape<11>(f, g, family);
        case 12: return run_shape<12>(f, g, family);
        case 13: return run_shape<13>(f, g, family);
        case 14: return run_shape<14>(f, g, family);
        default: return run_shape<15>(f, g, family);
    }
}

// Runs member `m` of `family` from its step `i` through its jump; answers
// the jump's target. From the entry the shape runs as straight code (the
// same steps as make_member lists); from an inner label, step by step.
// Inline, so a routine that threads the members through its own labels
// runs them without a call.
inline uint32_t run_to_jump(LiftedFrame& f, GuestContext& g, const PatternFamily& family, const Member& m, int i) {
    if (i == 0) return run_from_entry(f, g, family, m.mask);
    for (;; ++i) {
        const Step& s = m.steps[static_cast<uint32_t>(i)];
        switch (s.op) {
            case TEXEL_CL: set_low8(g.ecx, read_u8(RASTER_MEMBER_TEXELS + g.esi + s.slot)); break;
            case TEXEL_DL: set_low8(g.edx, read_u8(RASTER_MEMBER_TEXELS + g.esi + s.slot)); break;
            case COLOUR_AX: set_low16(g.eax, read_u16(g.ebp + 4 * g.ecx + 2)); break;
            case COLOUR_BX: set_low16(g.ebx, read_u16(g.ebp + 4 * g.edx + 2)); break;
            case STORE_AX: write_u16(g.edi + 2u * s.slot, static_cast<uint16_t>(g.eax)); break;
            case STORE_BX: write_u16(g.edi + 2u * s.slot, static_cast<uint16_t>(g.ebx)); break;
            case NEXT_MASK: g.eax = read_u32(family.mask_list + g.esi); break;
            case ESI_4: g.esi += 4; break;
            case EDI_8: g.edi = f.add(g.edi, 8); break;
            case JUMP: return read_u32(family.jump_table + 4 * g.eax);
        }
    }
}

}  // namespace pattern

// Runs the member of `mask` from its step at guest address `from` (an
// in-place label of the member); a jump to a step of the same member
// continues in place, any other leaves. The member's lifted function opens
// the frame and hands it in.
void run_pattern_member(LiftedFrame& f, GuestContext& g, const PatternFamily& family, uint32_t mask, uint32_t from);

// Family A, the keyed span's: its members from 0x48CB16, masks from the
// block's group masks.
inline constexpr std::array<pattern::Member, 16> FAMILY_A_MEMBERS = pattern::family_members(0x48CB16);
inline constexpr PatternFamily FAMILY_A_RECORD{RASTER_GROUP_INDEX, RASTER_PATTERN_A_TABLE, &FAMILY_A_MEMBERS};

namespace pattern {

// The mask of the member entered at each offset of a family's code, -1
// between entries: one look-up for every computed jump.
inline constexpr uint32_t FAMILY_BYTES = FAMILY_A_MEMBERS[1].end - FAMILY_A_MEMBERS[0].va;
struct EntryIndex {
    uint32_t first;
    std::array<int8_t, FAMILY_BYTES> mask;
    constexpr int at(uint32_t va) const {
        const uint32_t o = va - first;
        return o < FAMILY_BYTES ? mask[o] : -1;
    }
};
inline constexpr EntryIndex entry_index(const std::array<Member, 16>& members) {
    EntryIndex e{members[0].va, {}};
    for (auto& m : e.mask) m = -1;
    for (uint32_t m = 0; m < 16; ++m) e.mask[members[m].va - members[0].va] = static_cast<int8_t>(m);
    return e;
}

}  // namespace pattern

inline constexpr pattern::EntryIndex FAMILY_A_ENTRIES = pattern::entry_index(FAMILY_A_MEMBERS);

// The mask whose family A member starts at va; -1 when none does.
inline int family_a_mask(uint32_t va) { return FAMILY_A_ENTRIES.at(va); }
