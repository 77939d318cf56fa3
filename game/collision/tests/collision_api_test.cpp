// The collision API: meshes, colliders, the sweep of one collider, the two
// iterators and the query wrappers.
#include "game/collision/tests/collision_fixture.h"
#include "tests/stand_ins.h"

namespace {
constexpr uint32_t NEXT_CONTACT = 0x45F538, NEXT_COLUMN = 0x45F580;

// What the contact query was handed.
struct QuerySeen {
    // The first four fields are the registers at entry and kind is the stack argument, so a test
    // can compare what the wrapper passed on.
    uint32_t eax, edx, ebx, ecx, kind;
} seen;
// Stands in for the contact query. It records its arguments and answers a recognisable -2. The
// stack argument is at esp + 4 because the return address lies at esp.
void fake_contact_query() {
    GuestContext& g = guest();
    seen = {g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4)};
    g.eax = 0xFFFFFFFEu;  // -2
    g.ecx = 0xDDDD;       // the wrapper puts ecx back
    // The 4 is the size of the one stack argument read above; the wrapper test checks afterwards
    // that esp is balanced.
    stand_in_return(4);
}
}  // namespace

class CollisionApi : public CollisionTest {
  protected:
    // Three triangles that a kind-15 collider at the origin with radius 10
    // meets in the order they are entered.
    uint32_t three_contacts(uint32_t* t) {
        // All the bounds lie inside the collider's -10 to 10 on x, y and z, so each triangle
        // overlaps it on all three axes.
        const uint32_t m = mesh({{{-5, -5, -5}, {5, 5, 5}}, {{-6, -6, -6}, {6, 6, 6}}, {{-7, -7, -7}, {7, 7, 7}}});
        // mesh() lays its triangles back to back, so the addresses follow from the first one by
        // TRIANGLE_SIZE.
        for (uint32_t i = 0; i < 3; ++i) t[i] = read_u32(m + CMESH_TRIANGLES) + TRIANGLE_SIZE * i;
        return m;
    }
};

TEST_F(CollisionApi, MeshesComeAndGoAndResetEveryCollider) {
    // The file slot table the handle goes through: slot 3 holds the file.
    const uint32_t table = next_free, file = next_free + 0x40;
    // The handle 0x30000 used below carries the slot number 3 in its upper 16 bits, and slot 3 is
    // the word at table + 12.
    next_free += 0x80;
    write_u32(0x661EE0, table);
    write_u32(table + 12, file);
    const uint32_t m = mesh({{{-5, -5, -5}, {5, 5, 5}}});
    // The mesh header is the file's +0x14: copy it there.
    for (uint32_t i = 0; i < 0x20; i += 4) write_u32(file + 0x14 + i, read_u32(m + i));
    const uint32_t t = read_u32(m + CMESH_TRIANGLES);
    // mesh() made the scratch header the triangle's owner, but the header reached through the
    // handle is the copy inside the file, so the owner has to name that copy.
    write_u32(t + TRI_OWNER, file + 0x14);
    const uint32_t c = collider(0x0F, {0, 0, 0}, 10);
    // Every register gets a different value, so one that is lost or swapped shows up in the
    // comparison.
    const GuestCall in{.eax = 0x30000, .edx = 0xED, .ebx = 0xEB, .ecx = 0xEC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    expect_registers_kept(in, call_lifted(0x45F450, in), CHANGES_EAX);  // collision_add_mesh
    EXPECT_EQ(read_u32(COLLISION_WORLD + WORLD_TRIANGLES), 1u);
    sweep(c);
    EXPECT_EQ(list(c, COLL_FLOOR), std::vector<uint32_t>{t});
    call(0x45F470, 0x30000);  // collision_remove_mesh
    EXPECT_EQ(read_u32(COLLISION_WORLD + WORLD_TRIANGLES), 0u);
    EXPECT_EQ(read_u32(c + COLL_FLOOR), 0u);
    EXPECT_EQ(read_u32(c + COLL_PAIRS), 0u);
    // These words hold the low and high sweep indices of the axes. With the world empty they must
    // be back at 0, since an old index would point past the end of the endpoint arrays.
    for (uint32_t at = COLL_LOW; at < COLL_PAIRS; at += 4) EXPECT_EQ(read_u32(c + at), 0u);
    EXPECT_EQ(read_u32(c + COLL_RADIUS), 10u);  // position, radius and kind stay
    EXPECT_EQ(read_u8(c + COLL_KIND), 0x0F);
}

TEST_F(CollisionApi, RadiusOnlyAboveZeroAndColliderGet) {
    const uint32_t c = collider(0x0F, {1, -2, 3}, 40);
    // The values are 0, -5 and the smallest int32 when read as signed. An unsigned comparison
    // would let the last two through.
    for (const uint32_t r : {0u, 0xFFFFFFFBu, 0x80000000u}) {
        EXPECT_EQ(call(0x45F520, c, r), 0u);
        EXPECT_EQ(read_u32(c + COLL_RADIUS), 40u) << r;
    }
    call(0x45F520, c, 1);
    EXPECT_EQ(read_u32(c + COLL_RADIUS), 1u);
    const uint32_t out = next_free;
    next_free += 32;
    // Radius and kind are filled with ones first, so the word comparison below also proves that
    // the kind byte is widened with zeros to 15 and not just stored over the low byte.
    write_u32(out + 12, 0xFFFFFFFF);
    write_u32(out + 16, 0xFFFFFFFF);
    const GuestCall r = call_lifted(0x45F638, {.eax = c, .edx = out, .ebx = out + 12, .ecx = out + 16, .esi = 0x5E});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.edx, 3u);  // the z copied
    EXPECT_EQ(r.esi, 0x5Eu);
    EXPECT_EQ(static_cast<int32_t>(read_u32(out + 4)), -2);
    EXPECT_EQ(read_u32(out + 12), 1u);
    EXPECT_EQ(read_u32(out + 16), 15u);
}

TEST_F(CollisionApi, SweepCountsItsOwnEventsAndSetKindEmptiesTheLists) {
    uint32_t t[3];
    add_mesh(three_contacts(t));
    const uint32_t c = collider(0x0F, {0, 0, 0}, 10);
    // A leftover count: if the sweep did not clear it first, the result would be 77 + 9 = 86.
    sweep_add_count.set(77);
    const GuestCall in{.eax = c, .edx = 0xED, .ebx = 0xEB, .ecx = 0xEC};
    const GuestCall r = call_lifted(0x45F4B8, in);
    expect_registers_kept(in, r, CHANGES_EAX);
    EXPECT_EQ(sweep_add_count.get(), 9u);  // three triangles on three axes
    EXPECT_EQ(sweep_balance.get(), sweep_add_count.get() - sweep_remove_count.get());
    EXPECT_EQ(list(c, COLL_FLOOR).size(), 3u);
    EXPECT_EQ(list(c, COLL_WALL).size(), 3u);
    // Changing the kind empties both lists at once, without a sweep; the next sweep then fills
    // only those the new kind keeps.
    call(0x45F52C, c, 0x07);  // collider_set_kind
    EXPECT_EQ(read_u32(c + COLL_FLOOR), 0u);
    EXPECT_EQ(read_u32(c + COLL_WALL), 0u);
    EXPECT_EQ(read_u8(c + COLL_KIND), 7);
    sweep(c);
    EXPECT_EQ(list(c, COLL_FLOOR).size(), 3u);
    EXPECT_TRUE(list(c, COLL_WALL).empty());  // kind 7 keeps no wall list
}

TEST_F(CollisionApi, IteratorsHandOutNewestFirstAndShareTheirState) {
    uint32_t t[3];
    add_mesh(three_contacts(t));
    const uint32_t c = collider(0x0F, {0, 0, 0}, 10), d = collider(0x0F, {0, 0, 0}, 10);
    // Both sweeps come before the first iterator call, because a sweep ends any walk in progress.
    sweep(d);
    sweep(c);
    const std::vector<uint32_t> newest_first = list(c, COLL_FLOOR);
    ASSERT_EQ(newest_first.size(), 3u);
    const GuestCall in{.eax = c, .edx = 0xED, .ebx = 0xEB, .ecx = 0xEC};
    // The collider passed in matters only when a walk starts. Until the walk answers 0, later
    // calls follow the stored position, whichever collider they name.
    const GuestCall first = call_lifted(NEXT_CONTACT, in);
    expect_registers_kept(in, first, CHANGES_EAX);
    EXPECT_EQ(first.eax, newest_first[0]);
    EXPECT_EQ(call(NEXT_COLUMN, c), list(c, COLL_WALL)[0]);  // interleaved, its own state
    EXPECT_EQ(call(NEXT_CONTACT, d), newest_first[1]);        // another collider: still c's walk
    EXPECT_EQ(call(NEXT_CONTACT, c), newest_first[2]);
    EXPECT_EQ(call(NEXT_CONTACT, c), 0u);
    EXPECT_EQ(call(NEXT_CONTACT, d), list(d, COLL_FLOOR)[0]);  // after the 0: d's list from its head
    sweep(c);                                                  // a sweep makes both idle
    EXPECT_EQ(call(NEXT_CONTACT, c), list(c, COLL_FLOOR)[0]);
    const uint32_t e = collider(0x03, {0, 0, 0}, 10);  // no floor list kept
    sweep(e);
    EXPECT_EQ(call(NEXT_CONTACT, e), 0u);
    // The second 0 shows that an empty list leaves the iterator idle and not stuck on an earlier
    // position.
    EXPECT_EQ(call(NEXT_CONTACT, e), 0u);
}

TEST_F(CollisionApi, QueryWrappersHandTheirArgumentsOn) {
    const uint32_t c = collider(0x0F, {0, 0, 0}, 33);
    // While s lives, calls to collider_triangle_contact land in the fake, so only the wrapper's
    // shuffling of arguments is tested.
    const StandIn s(collider_triangle_contact, fake_contact_query);
    const GuestCall in{.eax = c, .edx = 0x7777, .ebx = 0x8888, .ecx = 0xC0C0, .esi = 0x5151};
    const GuestCall r = call_lifted(0x45F5C8, in);
    EXPECT_EQ(r.eax, 0xFFFFFFFEu);
    EXPECT_EQ(r.ecx, 0xC0C0u);
    EXPECT_EQ(r.esi, 0x5151u);
    EXPECT_EQ(r.esp, r.call_esp);
    // The wrapper swaps collider and triangle, loads radius and kind from the collider, and moves
    // its own ebx to ecx. The caller's ecx is not handed on, only restored.
    EXPECT_EQ(seen.eax, 0x7777u);  // triangle
    EXPECT_EQ(seen.edx, c);
    EXPECT_EQ(seen.ebx, 33u);  // radius
    EXPECT_EQ(seen.ecx, 0x8888u);
    EXPECT_EQ(seen.kind, 0x0Fu);
}

TEST_F(CollisionApi, CornersLaterCopiesWinAndTheFileHandleComesBack) {
    const uint32_t owner = next_free;
    next_free += 0x20;
    write_u32(owner + CMESH_HANDLE, 0x00050000);
    const uint32_t t = triangle({0, 0, 0}, {1, 1, 1}, owner);
    const uint32_t v = next_free;
    next_free += 48;
    // The words count up from 100, so a value names its source: P0 is 100 to 102, P1 103 to 105,
    // P2 106 to 108 and the normal 109 to 111.
    for (uint32_t i = 0; i < 12; ++i) write_u32(v + 4 * i, 100 + i);
    for (uint32_t i = 0; i < 4; ++i) write_u32(t + 4 * i, v + 12 * i);  // P0, P1, P2, normal
    const uint32_t out = next_free, normal = next_free + 12;
    next_free += 24;
    // All three corner outputs share one address, so what remains there tells which corner was
    // written last. The normal's output is the fourth argument and goes on the stack.
    const GuestCall in{.eax = t, .edx = out, .ebx = out, .ecx = out, .esi = 0x51, .stack = {normal}};
    const GuestCall r = call_lifted(0x45F600, in);
    EXPECT_EQ(r.eax, 0x00050000u);
    // The routine removes its own stack argument, so esp ends 4 above its value at the call.
    EXPECT_EQ(r.esp, r.call_esp + 4);
    EXPECT_EQ(r.ebx, out);
    EXPECT_EQ(r.ecx, out);
    EXPECT_EQ(r.esi, 0x51u);
    EXPECT_EQ(r.edx, 111u);  // the normal's z
    EXPECT_EQ(read_u32(out), 106u);  // P2
    EXPECT_EQ(read_u32(normal + 8), 111u);
}
