// The two draw lists: the walk, the dispatch by kind through the image's
// switches, the lights test, the return addresses, tail jumps and the walk
// without set-ups while draw pointer B is 0.
#include <string>

#include "game/raster/lists/tests/lists_fixture.h"
#include "game/render/render.h"
#include "runtime/cpu/dispatch.h"

namespace {

// The cases' entries and the next-block steps, as the switches name them.
enum : uint32_t {
    A4_CASE = 0x473035, A1_CASE = 0x473048, A5_CASE = 0x47305B, A6_CASE = 0x47306E, A2_CASE = 0x473081,
    A_LIGHTS = 0x473094, A3_CASE = 0x4730D2, A7_CASE = 0x4730E9, A_NEXT = 0x47303E,
    B4_CASE = 0x4731EC, B1_CASE = 0x4731FC, B5_CASE = 0x47320C, B2_CASE = 0x47321C, B_LIGHTS = 0x47322C,
    B3_CASE = 0x47325C, B_NEXT = 0x4731F3,
};
constexpr uint32_t TAIL_TARGET = 0xE0000000;

struct SeenSetUp {
    std::string who;
    uint32_t eax, edx, ebx, ecx, return_va, kind;
};
std::vector<SeenSetUp> calls;
uint32_t rewrite_next = 0xFFFFFFFF;  // the next stand-in's new +0 for its block, when not all ones

template <int N>
void spy() {
    static const char* names[] = {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "b1", "b2", "b3", "b4", "b5"};
    GuestContext& g = guest();
    calls.push_back({names[N], g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp), read_u32(g.eax + BLOCK_TYPE)});
    if (rewrite_next != 0xFFFFFFFF) write_u32(g.eax + BLOCK_NEXT, rewrite_next), rewrite_next = 0xFFFFFFFF;
    g.eax = 0xAAAA0000u + N;  // eax and edx are free
    if (N < 7) g.edx = 0xDDDD0000u;
    stand_in_return();
}

uint32_t tail_esp = 0, tail_return = 0;
void tail_target() {
    LiftedFrame f = lifted_enter(TAIL_TARGET);
    tail_esp = guest().esp;
    tail_return = read_u32(guest().esp);
    calls.push_back({"tail", guest().eax, guest().edx, guest().ebx, guest().ecx, tail_return, 0});
    lifted_return(f);
}
LIFTED_FUNCTION(TAIL_TARGET, tail_target);

class DrawLists : public ListsTest {
  protected:
    void SetUp() override {
        ListsTest::SetUp();
        calls.clear();
        rewrite_next = 0xFFFFFFFF;
        draw_pointer_a.set(DRAW_LIST_A_VA);
        draw_pointer_b.set(DRAW_LIST_B_VA);
        for (uint32_t i = 0; i <= DRAW_LIST_LAST_INDEX; ++i) {
            write_u32(DRAW_LIST_A_TABLE + 4 * i, A_NEXT);
            write_u32(DRAW_LIST_B_TABLE + 4 * i, B_NEXT);
        }
    }
    static void set_a(int32_t kind, uint32_t entry) { write_u32(DRAW_LIST_A_TABLE + 4 * static_cast<uint32_t>(kind + 15), entry); }
    static void set_b(int32_t kind, uint32_t entry) { write_u32(DRAW_LIST_B_TABLE + 4 * static_cast<uint32_t>(kind + 15), entry); }
    uint32_t face_block(int32_t kind, uint32_t next = 0) {
        const uint32_t b = take(0x34);
        write_i32(b + BLOCK_TYPE, kind);
        write_u32(b + BLOCK_NEXT, next);
        return b;
    }
    // A list of blocks of the kinds, first to last.
    std::vector<uint32_t> blocks(const std::vector<int32_t>& kinds) {
        std::vector<uint32_t> out(kinds.size());
        uint32_t next = 0;
        for (size_t i = kinds.size(); i > 0; --i) out[i - 1] = next = face_block(kinds[i - 1], next);
        return out;
    }
    GuestCall run(uint32_t va, uint32_t node) {
        const GuestCall c{.eax = node, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    static std::vector<std::string> who() {
        std::vector<std::string> names;
        for (const SeenSetUp& s : calls) names.push_back(s.who);
        return names;
    }
    const StandIn a1_{polygon_setup_a1, spy<0>}, a2_{polygon_setup_a2, spy<1>}, a3_{polygon_setup_a3, spy<2>},
        a4_{polygon_setup_a4, spy<3>}, a5_{polygon_setup_a5, spy<4>}, a6_{polygon_setup_a6, spy<5>},
        a7_{polygon_setup_a7, spy<6>}, b1_{edge_setup_b1, spy<7>}, b2_{edge_setup_b2, spy<8>},
        b3_{edge_setup_b3, spy<9>}, b4_{edge_setup_b4, spy<10>}, b5_{edge_setup_b5, spy<11>};
};

TEST_F(DrawLists, RowsStandAtTheDrawPointersAddresses) {
    EXPECT_EQ(lookup_lifted_function(DRAW_LIST_A_VA), &sub_00473014);
    EXPECT_EQ(lookup_lifted_function(DRAW_LIST_B_VA), &sub_004731B8);
    for (uint32_t va : {0x466658u, 0x467944u, 0x467FFCu, 0x46868Cu, 0x472924u}) EXPECT_NE(lookup_lifted_function(va), nullptr);
}

TEST_F(DrawLists, EmptyListsCallNothingAndKeepTheNodeInEax) {
    for (uint32_t flags : {0u, 1u}) {
        const uint32_t n = scene_node(0, 0, flags);
        EXPECT_EQ(run(DRAW_LIST_A_VA, n).eax, n);
        EXPECT_EQ(run(DRAW_LIST_B_VA, n).eax, n);  // the flags are not read: a hidden node's eax would be 1
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(DrawLists, HiddenNodeTouchesNoBlock) {
    set_b(3, B1_CASE);
    for (uint32_t flags : {1u, 5u, 0xFFFFFFFFu}) {
        const uint32_t blk = face_block(3);
        EXPECT_EQ(run(DRAW_LIST_B_VA, scene_node(0, blk, flags)).eax, 1u);
    }
    EXPECT_TRUE(calls.empty());
    run(DRAW_LIST_B_VA, scene_node(0, face_block(3), 4));  // bit 2 does not stop it
    EXPECT_EQ(who(), (std::vector<std::string>{"b1"}));
}

TEST_F(DrawLists, KindsOutsideTheSwitchArePassedOver) {
    set_a(-15, A1_CASE), set_a(30, A7_CASE);
    set_b(-15, B1_CASE), set_b(30, B3_CASE);
    const std::vector<int32_t> kinds{-16, -15, 31, 30, static_cast<int32_t>(0x80000000u), 3};
    const std::vector<uint32_t> a = blocks(kinds), b = blocks(kinds);
    const uint32_t n = scene_node(a[0], b[0]);
    run(DRAW_LIST_A_VA, n);
    run(DRAW_LIST_B_VA, n);
    EXPECT_EQ(who(), (std::vector<std::string>{"a1", "a7", "b1", "b3"}));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].eax, a[1]);
    EXPECT_EQ(calls[1].eax, a[3]);
    EXPECT_EQ(calls[2].eax, b[1]);
    EXPECT_EQ(calls[3].eax, b[3]);
}

// Every case's callee, arguments and return address.
TEST_F(DrawLists, CasesCallTheirSetUpsWithTheirReturnAddresses) {
    struct Case {
        bool first_list;
        uint32_t entry;
        uint32_t lights;
        const char* who;
        uint32_t return_va;
    };
    for (const Case& k : {Case{true, A4_CASE, 0, "a4", 0x47303E}, Case{true, A1_CASE, 0, "a1", 0x473051},
                          Case{true, A5_CASE, 0, "a5", 0x473064}, Case{true, A6_CASE, 0, "a6", 0x473077},
                          Case{true, A2_CASE, 0, "a2", 0x47308A}, Case{true, A_LIGHTS, 3, "a2", 0x4730A6},
                          Case{true, A_LIGHTS, 0, "a4", 0x4730C4}, Case{true, A3_CASE, 0, "a3", 0x4730DB},
                          Case{true, A7_CASE, 0, "a7", 0x4730F2}, Case{false, B4_CASE, 0, "b4", 0x4731F3},
                          Case{false, B1_CASE, 0, "b1", 0x473203}, Case{false, B5_CASE, 0, "b5", 0x473213},
                          Case{false, B2_CASE, 0, "b2", 0x473223}, Case{false, B_LIGHTS, 3, "b2", 0x47323C},
                          Case{false, B_LIGHTS, 0, "b4", 0x473253}, Case{false, B3_CASE, 0, "b3", 0x473263}}) {
        calls.clear();
        const uint32_t blk = face_block(7);
        k.first_list ? set_a(7, k.entry) : set_b(7, k.entry);
        const uint32_t n = k.first_list ? scene_node(blk, 0, 0, k.lights) : scene_node(0, blk, 0, k.lights);
        const GuestCall r = run(k.first_list ? DRAW_LIST_A_VA : DRAW_LIST_B_VA, n);
        ASSERT_EQ(calls.size(), 1u) << k.who;
        const SeenSetUp& s = calls[0];
        EXPECT_EQ(s.who, k.who);
        EXPECT_EQ(s.return_va, k.return_va) << k.who;
        EXPECT_EQ(s.eax, blk);
        const bool unlit = (k.entry == A_LIGHTS || k.entry == B_LIGHTS) && k.lights == 0;
        EXPECT_EQ(s.kind, unlit ? UNLIT_BLOCK_KIND : 7u) << k.who;  // stored before the set-up is entered
        EXPECT_EQ(read_u32(blk + BLOCK_TYPE), unlit ? UNLIT_BLOCK_KIND : 7u);
        if (k.first_list) {
            EXPECT_EQ(s.edx, n);
            EXPECT_EQ(s.ebx, n);
            EXPECT_EQ(s.ecx, blk);
        } else {
            EXPECT_EQ(s.ecx, n);
            EXPECT_EQ(s.edx, blk);
        }
        const uint32_t spy_number = (k.who[0] == 'a' ? 0u : 7u) + static_cast<uint32_t>(k.who[1] - '1');
        EXPECT_EQ(r.eax, 0xAAAA0000u + spy_number);  // what the set-up left
        k.first_list ? set_a(7, A_NEXT) : set_b(7, B_NEXT);
    }
}

// The next block is read after the set-up: one that relinks its block
// changes the walk.
TEST_F(DrawLists, NextBlockIsReadAfterTheSetUp) {
    set_a(2, A5_CASE);
    set_b(2, B5_CASE);
    const std::vector<uint32_t> a = blocks({2, 2, 2}), b = blocks({2, 2, 2});
    rewrite_next = 0;
    run(DRAW_LIST_A_VA, scene_node(a[0], 0));
    rewrite_next = 0;
    run(DRAW_LIST_B_VA, scene_node(0, b[0]));
    EXPECT_EQ(who(), (std::vector<std::string>{"a5", "b5"}));
    calls.clear();
    rewrite_next = a[2];
    run(DRAW_LIST_A_VA, scene_node(a[1], 0));
    EXPECT_EQ(who(), (std::vector<std::string>{"a5", "a5"}));
    EXPECT_EQ(calls[1].eax, a[2]);
}

// Entries naming a next-block step or a call's return address mean no
// set-up; any other address is a tail jump after the saves are popped.
TEST_F(DrawLists, OtherEntriesAreNextStepsOrTailJumps) {
    for (const uint32_t next : {0x473051u, 0x4730C4u, 0x4730F2u}) set_a(5, next), run(DRAW_LIST_A_VA, scene_node(face_block(5), 0));
    for (const uint32_t next : {0x473203u, 0x473253u, 0x473263u}) set_b(5, next), run(DRAW_LIST_B_VA, scene_node(0, face_block(5)));
    EXPECT_TRUE(calls.empty());
    for (const bool first : {true, false}) {
        calls.clear();
        first ? set_a(5, TAIL_TARGET) : set_b(5, TAIL_TARGET);
        const uint32_t blk = face_block(5, face_block(5));
        const uint32_t n = first ? scene_node(blk, 0) : scene_node(0, blk);
        const GuestCall c{.eax = n, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(first ? DRAW_LIST_A_VA : DRAW_LIST_B_VA, c);
        ASSERT_EQ(calls.size(), 1u);  // the walk ends with the jump
        EXPECT_EQ(tail_esp, r.call_esp - 4);  // our caller's return address on top
        EXPECT_EQ(tail_return, read_u32(r.call_esp - 4));
        EXPECT_EQ(calls[0].ebx, 1u);
        EXPECT_EQ(calls[0].ecx, 2u);  // restored before the jump
        EXPECT_EQ(calls[0].edx, 3u);
        EXPECT_EQ(calls[0].eax, first ? n : 20u);  // b: kind 5 + 15
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

// The GPU path's scene pass runs with draw pointer B at 0: the faces that
// the near plane makes carry no edges then, so no set-up runs; the lights
// test still gives kind 24, which the GPU lighting reads.
TEST_F(DrawLists, WithoutDrawPointerBNoSetUpRuns) {
    draw_pointer_b.set(0);
    set_a(1, A1_CASE), set_a(2, A_LIGHTS), set_a(3, A_LIGHTS);
    const std::vector<uint32_t> unlit = blocks({1, 2, 3}), lit = blocks({2});
    const GuestCall r = run(DRAW_LIST_A_VA, scene_node(unlit[0], 0, 0, 0));
    run(DRAW_LIST_A_VA, scene_node(lit[0], 0, 0, 2));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(r.eax, unlit[2]);  // eax = the last block, as the case sets it
    EXPECT_EQ(read_u32(unlit[0] + BLOCK_TYPE), 1u);
    EXPECT_EQ(read_u32(unlit[1] + BLOCK_TYPE), UNLIT_BLOCK_KIND);
    EXPECT_EQ(read_u32(unlit[2] + BLOCK_TYPE), UNLIT_BLOCK_KIND);
    EXPECT_EQ(read_u32(lit[0] + BLOCK_TYPE), 2u);
    // A block once given kind 24 goes by kind 24's own entry from then on.
    draw_pointer_b.set(DRAW_LIST_B_VA);
    set_a(24, A6_CASE);
    run(DRAW_LIST_A_VA, scene_node(unlit[1], 0, 0, 5));
    EXPECT_EQ(who(), (std::vector<std::string>{"a6", "a6"}));
}

}  // namespace
