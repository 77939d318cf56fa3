// The hit resolution of effect slots, each hit's consequence, and the line
// of sight a player's cone asks for.
#include "game/collision/tests/geometry_fixture.h"
#include "game/frontend/frontend.h"
#include "game/world/hits/tests/hits_fixture.h"

namespace {

constexpr uint32_t RESOLVE = 0x444B8F, APPLY = 0x4440AA, SIGHT = 0x444B04;
constexpr uint32_t SLOT = 0x630DB8 + 0x2D0;

uint32_t sight_answer = 1;
uint32_t dying_target = 0;

// Stands in for the hit's consequence. Zeroing the health of dying_target during the call lets the
// resolver see a foe die in the middle of its list, without any damage code running.
void record_hit() {
    GuestContext& g = guest();
    hit_calls.push_back({apply_effect_hit, g.eax, g.edx, 0, 0, 0});
    if (g.edx == dying_target) write_f32(g.edx + OBJECT_HEALTH, 0.0f);
    stand_in_return();
}
void answer_sight() {
    guest().eax = sight_answer;
    stand_in_return();
}

class ResolveTest : public HitTest {
  protected:
    void SetUp() override {
        HitTest::SetUp();
        free_slots();
        plant_owner(0);
        write_i32(OWNER + GO_SIZE, 120);
        write_u32(SLOT + OBJ_FLAGS_A8, EFFECT_UPDATE_KIND | EFFECT_IN_USE);
        write_u32(SLOT + EFFECT_OWNER, OWNER);
        write_f32(SLOT + EFFECT_LIFE, 2.0f);
        // Bearings must lie inside these windows: -1.0 to 1.0 for a cone, and the narrower -0.5 to
        // 0.5 for a strike.
        write_f64(0x4C59AC, 1.0);   // cone window
        write_f64(0x4C59B4, -1.0);
        write_f64(0x4C59E4, 0.5);   // strike window
        write_f64(0x4C59EC, -0.5);
        write_f64(0x4C59CC, 80.0);
        for (uint32_t a : {0x4C59BC, 0x4C59C4, 0x4C59D4, 0x4C59DC}) write_f64(a, 1.0);
        sight_answer = 1;
        dying_target = 0;
    }
    // No register is named as changed here, unlike the calls made by ConsequenceTest, and edx and
    // ebx hold distinct values.
    void resolve() { call(RESOLVE, {.eax = SLOT, .edx = 2, .ebx = 3}); }
    std::vector<uint32_t> hits() const {
        std::vector<uint32_t> out;
        for (const HitCall& c : calls_of(apply_effect_hit)) out.push_back(c.edx);
        return out;
    }
    // The holder matters: the cone test plants its list on the owner, the strike and special ones
    // on the slot itself. Each list has room for five entries; a sixth would overwrite the field
    // behind it.
    static void list(uint32_t holder, uint32_t list, uint32_t count, std::vector<uint32_t> objects) {
        for (uint32_t i = 0; i < objects.size(); ++i) write_u32(holder + list + 4 * i, objects[i]);
        write_u32(holder + count, static_cast<uint32_t>(objects.size()));
    }
    const StandIn apply_{apply_effect_hit, record_hit};
    const StandIn sight_{object_has_line_of_sight, answer_sight};
    const StandIn foes_{gather_nearest_other_side, record_hit_call<gather_nearest_other_side>};
    const StandIn allies_{gather_nearest_same_side, record_hit_call<gather_nearest_same_side>};
};

TEST_F(ResolveTest, ConeHitsWhileTheFoesDie) {
    const uint32_t t1 = plant(5), t2 = plant(6), t3 = plant(7);
    // 1.5 is outside the cone window, so t1 is passed over although it comes first. The other two
    // are inside.
    planted_bearings = {{t1, 1.5}, {t2, 0.2}, {t3, -0.9}};
    write_u32(SLOT + EFFECT_TYPE, EFFECT_DEFAULT);
    list(OWNER, OBJ_OTHER_SIDE_LIST, OBJ_OTHER_SIDE_COUNT, {t1, t2, t3, t2});
    dying_target = t2;
    resolve();
    // t2 dies from its hit, so the cone goes on to t3. The fourth entry, t2 again, gets no second
    // hit: t3 is still alive and t2 is dead by then.
    EXPECT_EQ(hits(), (std::vector<uint32_t>{t2, t3}));
    EXPECT_EQ(count_of(attach_effect_light), 0u);
    EXPECT_EQ(read_f32(SLOT + EFFECT_LIFE), 1.0f);  // aged by -1.0
    // A player's cone blocked by a wall: no hit, and the living foe stops it.
    hit_calls.clear();
    // t2 must live again, or the blocked cone could pass it over for being dead instead of for the
    // wall.
    write_f32(t2 + OBJECT_HEALTH, 50.0f);
    write_u32(OWNER + OBJ_FLAGS_A8, read_u32(OWNER + OBJ_FLAGS_A8) | OBJ_PLAYER);
    sight_answer = 0;
    resolve();
    EXPECT_TRUE(hits().empty());
}

TEST_F(ResolveTest, StrikeOutOfReachHitsTheNearestAlly) {
    const uint32_t foe = plant(5), ally = plant(6, true);
    write_u32(SLOT + EFFECT_TYPE, EFFECT_CLOSE_RANGE);
    list(SLOT, OBJ_OTHER_SIDE_LIST, OBJ_OTHER_SIDE_COUNT, {foe});
    list(SLOT, OBJ_SAME_SIDE_LIST, OBJ_SAME_SIDE_COUNT, {ally});
    // Far out of reach, so the foe listed first cannot be struck and the ally is considered
    // instead.
    write_f32(foe + OBJ_NEIGHBOUR_DISTANCE, 1000.0f);
    write_f64(foe + GO_Y, 2010.0);   // owner at 2000: reach 30 + 10
    write_u32(ally + OBJ_FLAGS_AC, OBJ_FORGIVES_ALLIES);
    // (120 + 120) / 2 + 40 = 160: exactly there is no hit.
    write_f32(ally + OBJ_NEIGHBOUR_DISTANCE, 160.0f);
    write_u32(ally + OBJ_PROVOKER, OWNER);
    resolve();
    EXPECT_TRUE(hits().empty());
    // The forgiving ally drops its grudge against the owner even though this strike missed it.
    EXPECT_EQ(read_u32(ally + OBJ_PROVOKER), 0u);
    EXPECT_EQ(count_of(attach_effect_light), 0u);
    // Just inside the limit of 160. This time the ally is hit, and the hit brings the single light
    // that the miss did not.
    write_f32(ally + OBJ_NEIGHBOUR_DISTANCE, 159.99f);
    resolve();
    EXPECT_EQ(hits(), std::vector<uint32_t>{ally});
    EXPECT_EQ(count_of(attach_effect_light), 1u);
    // Within reach and bearing the foe itself is hit: 120 + 40 > 150.
    hit_calls.clear();
    write_f32(foe + OBJ_NEIGHBOUR_DISTANCE, 150.0f);
    planted_bearings = {{foe, 0.4}};
    // A resolve takes 1.0 off the life in the cone test; after two of them the slot could stand at
    // 0.0 and end instead of striking.
    write_f32(SLOT + EFFECT_LIFE, 2.0f);
    resolve();
    // The ally is still listed at 159.99 and within reach, so this also shows that a foe that can
    // be struck goes before it.
    EXPECT_EQ(hits(), std::vector<uint32_t>{foe});
}

TEST_F(ResolveTest, SpentSlotsEndAndOtherClassesHit) {
    write_u32(SLOT + EFFECT_TYPE, EFFECT_CONCEALMENT);
    write_u32(OWNER + OBJ_FLAGS_B0, OBJ_CONCEALED);
    write_u32(OWNER + OBJ_FLAGS_AC, OBJ_UNLISTED);
    write_u32(SLOT + OBJ_FLAGS_AC, 0);
    const StandIn blocks(file_replace_block_value, record_hit_call<file_replace_block_value>);
    // NaN must count as spent too. A plain "life <= 0" is false for NaN and would keep such a slot
    // running forever, so the check has to be one that NaN fails.
    for (float life : {0.0f, NAN}) {
        // Ending the slot clears this word, so each round has to put it back. The slot's second
        // flag word is not reset and keeps the hidden bit from the first round.
        write_u32(SLOT + OBJ_FLAGS_A8, EFFECT_UPDATE_KIND | EFFECT_IN_USE);
        write_f32(SLOT + EFFECT_LIFE, life);
        resolve();
        EXPECT_EQ(read_u32(SLOT + OBJ_FLAGS_A8), 0u);
        EXPECT_EQ(read_u32(SLOT + OBJ_FLAGS_AC), EFFECT_NODE_HIDDEN);
    }
    EXPECT_EQ(read_u32(OWNER + OBJ_FLAGS_B0), 0u);
    EXPECT_EQ(read_u32(OWNER + OBJ_FLAGS_AC), 0u);
    // One call over two rounds: the first has already removed the owner's concealment, so the
    // second finds nothing to undo. The same holds for node_hide, as the node is hidden by then.
    ASSERT_EQ(calls_of(file_replace_block_value).size(), 1u);
    EXPECT_EQ(calls_of(file_replace_block_value)[0].edx, 0xFFFFFFFDu);
    EXPECT_EQ(count_of(node_hide), 1u);
    // Self class: the owner; special class: the ally and the foe.
    write_u32(SLOT + OBJ_FLAGS_A8, EFFECT_UPDATE_KIND | EFFECT_IN_USE);
    // Enough life for the three resolves that follow without a refill.
    write_f32(SLOT + EFFECT_LIFE, 5.0f);
    write_u32(SLOT + EFFECT_TYPE, EFFECT_HASTE);
    resolve();
    write_u32(SLOT + EFFECT_TYPE, EFFECT_ON_OWNER);
    resolve();
    // Two resolves but one hit: of the two types, one must leave the owner alone.
    EXPECT_EQ(hits(), std::vector<uint32_t>{OWNER});
    const uint32_t ally = plant(5, true), foe = plant(6);
    // An odd size, so that halving in integers drops the fraction: 7 / 2 = 3, and 302.5 is still
    // below 303.
    write_i32(ally + GO_SIZE, 7);  // 3 + 300
    write_f32(ally + OBJ_NEIGHBOUR_DISTANCE, 302.5f);
    write_f32(foe + OBJ_NEIGHBOUR_DISTANCE, 419.0f);  // 120 + 300
    list(SLOT, OBJ_OTHER_SIDE_LIST, OBJ_OTHER_SIDE_COUNT, {foe});
    list(SLOT, OBJ_SAME_SIDE_LIST, OBJ_SAME_SIDE_COUNT, {ally});
    write_u32(SLOT + EFFECT_TYPE, EFFECT_ANCHORED_1);
    resolve();
    // OWNER is left over from the earlier resolve, since the recorded calls were not cleared. The
    // ally comes before the foe.
    EXPECT_EQ(hits(), (std::vector<uint32_t>{OWNER, ally, foe}));
}

// Runs the real consequence code with damage and pushes replaced. Amounts are therefore recorded
// but not taken off, and the target's health changes only where the consequence itself writes it.
class ConsequenceTest : public HitTest {
  protected:
    void SetUp() override {
        HitTest::SetUp();
        free_slots();
        t = plant(5);
        write_u32(SLOT + EFFECT_OWNER, PLAYER_OBJECT);
        plant(1, true);
    }
    void apply(uint32_t type, uint32_t owner = PLAYER_OBJECT) {
        write_u32(SLOT + EFFECT_TYPE, type);
        write_u32(SLOT + EFFECT_OWNER, owner);
        // Refilled before each hit, so a life of 0.0 afterwards means this hit used the slot up,
        // and 1.0 means it did not.
        write_f32(SLOT + EFFECT_LIFE, 1.0f);
        call(APPLY, {.eax = SLOT, .edx = t}, CHANGES_EAX | CHANGES_EDX);
    }
    // Amounts come back unsigned: a negative one would show up as a value above 0x7FFFFFFF.
    std::vector<uint32_t> amounts() const {
        std::vector<uint32_t> out;
        for (const HitCall& c : calls_of(damage_object_by_attacker)) out.push_back(c.ebx);
        return out;
    }
    uint32_t t = 0;
    const StandIn damage_{damage_object_by_attacker, record_hit_call<damage_object_by_attacker>};
    const StandIn knock_{push_and_turn_hit_object, record_hit_call<push_and_turn_hit_object>};
    const StandIn push_{push_hit_object, record_hit_call<push_hit_object>};
};

TEST_F(ConsequenceTest, StrikeDamage) {
    write_u32(PLAYER_OBJECT + OBJ_CURRENT_ACTION, 0x13);
    apply(EFFECT_CLOSE_RANGE);
    // One strike makes two separate damage calls here, and their order is part of the expectation.
    EXPECT_EQ(amounts(), (std::vector<uint32_t>{50, 20}));
    EXPECT_EQ(read_f32(SLOT + EFFECT_LIFE), 0.0f);
    EXPECT_EQ(read_i32(t + GO_TINT_GREEN), 16);
    EXPECT_EQ(read_i32(t + GO_TINT_BLUE), 64);
    // A list-A owner in action 0x37 with level 3: three passes of 10 and a
    // knock-back each, the strike's own knock-back, then its attack power.
    hit_calls.clear();
    write_u8(OWNER + OBJ_FLAGS_AE, 0x18);
    write_u32(OWNER + OBJ_CURRENT_ACTION, 0x37);
    node_list_a_level.set(3);
    // The fraction is dropped: 12.9 deals 12, the last amount of the strike.
    write_f32(OWNER + OBJ_STRENGTH, 12.9f);
    apply(EFFECT_DATA_STRIKE, OWNER);
    EXPECT_EQ(amounts(), (std::vector<uint32_t>{10, 10, 10, 12}));
    EXPECT_EQ(calls_of(push_and_turn_hit_object).size(), 4u);
    // A damaged level runs at most the limit of passes.
    hit_calls.clear();
    node_list_a_level.set(0x7FFFFFFF);
    write_u32(OWNER + OBJ_CURRENT_ACTION, 0x30);
    apply(EFFECT_DATA_STRIKE, OWNER);
    // EXTRA_PASS_LIMIT allows 1000 passes with one knock-back each, and the strike's own makes
    // 1001. Without the limit this level would mean over two billion passes.
    EXPECT_EQ(calls_of(push_and_turn_hit_object).size(), 1001u);
    // A cone deals the attack power toward zero.
    hit_calls.clear();
    // Toward zero gives 0; rounding down would give -1, recorded as 0xFFFFFFFF.
    write_f32(OWNER + OBJ_STRENGTH, -0.7f);
    apply(EFFECT_DEFAULT, OWNER);
    EXPECT_EQ(amounts(), std::vector<uint32_t>{0});
    EXPECT_EQ(read_i32(t + GO_TINT_RED), -64);
    // Projectile of a list-B owner, level 2: 30 and a push twice, then a
    // push and 10; a huge level saturates.
    hit_calls.clear();
    write_u8(OWNER + OBJ_FLAGS_AE, 0xC0);
    node_list_b_level.set(2);
    apply(EFFECT_PROJECTILE, OWNER);
    EXPECT_EQ(amounts(), (std::vector<uint32_t>{30, 30, 10}));
    EXPECT_EQ(calls_of(push_hit_object).size(), 3u);
    hit_calls.clear();
    node_list_b_level.set(0x7FFFFFFF);
    apply(EFFECT_PROJECTILE, OWNER);
    // The amount of a pass grows with the level, so it must stop at the largest i32. Wrapping
    // round would make it negative and heal the target.
    EXPECT_EQ(amounts()[0], 0x7FFFFFFFu);
    // 1000 limited passes and the closing hit.
    EXPECT_EQ(amounts().size(), 1001u);
}

TEST_F(ConsequenceTest, PossessionAndRevival) {
    const StandIn drop(drop_item_at_object, record_hit_call<drop_item_at_object>);
    const StandIn camera(post_camera_command, record_hit_call<post_camera_command>);
    const StandIn removed(remove_object_from_update_lists, record_hit_call<remove_object_from_update_lists>);
    const StandIn rebuilt(rebuild_update_lists, record_hit_call<rebuild_update_lists>);
    write_f32(PLAYER_OBJECT + OBJECT_ENERGY, 50.0f);
    // No comparison with NaN holds, so possession has to be refused: the slot keeps its life and
    // an item is dropped instead.
    write_f32(t + OBJECT_ENERGY, NAN);
    apply(EFFECT_ANCHORED_1);
    EXPECT_EQ(read_f32(SLOT + EFFECT_LIFE), 1.0f);
    EXPECT_EQ(calls_of(drop_item_at_object).size(), 1u);
    // Equal energies, 50 against 50, are enough for the possession to succeed.
    write_f32(t + OBJECT_ENERGY, 50.0f);
    apply(EFFECT_ANCHORED_1);
    EXPECT_EQ(read_u32(PLAYER_OBJECT + OBJ_HELD_OBJECT), t);
    EXPECT_EQ(read_u32(PLAYER_OBJECT + OBJ_HOLD_TIME), 2000u);
    EXPECT_EQ(calls_of(remove_object_from_update_lists).size(), 1u);
    // Only the low byte of eax is compared, as that is where the command code sits.
    EXPECT_EQ(calls_of(post_camera_command)[0].eax & 0xFF, 0x2Bu);
    EXPECT_EQ(read_f32(SLOT + EFFECT_LIFE), 0.0f);
    // The held object hit by the one it holds releases it.
    write_u32(t + OBJ_HELD_OBJECT, PLAYER_OBJECT);
    apply(EFFECT_ANCHORED_1);
    EXPECT_EQ(read_u32(t + OBJ_HELD_OBJECT), 0u);
    EXPECT_EQ(calls_of(rebuild_update_lists).size(), 1u);
    // Revival only from action 0x32.
    const StandIn anim(object_update_animation, record_hit_call<object_update_animation>);
    // 0x33 is a death action as well, the one for motion mode 2, but a target in it stays dead and
    // the slot is not used up.
    write_u32(t + OBJ_CURRENT_ACTION, 0x33);
    write_f32(t + OBJECT_HEALTH, 0.0f);
    apply(EFFECT_REVIVE);
    EXPECT_EQ(read_f32(t + OBJECT_HEALTH), 0.0f);
    EXPECT_EQ(read_f32(SLOT + EFFECT_LIFE), 1.0f);
    write_u32(t + OBJ_CURRENT_ACTION, 0x32);
    write_u32(t + OBJ_FLAGS_A8, read_u32(t + OBJ_FLAGS_A8) | OBJ_ANIM_HOLD);
    apply(EFFECT_REVIVE_ALLY);
    EXPECT_EQ(read_f32(t + OBJECT_HEALTH), 100.0f);
    EXPECT_EQ(read_u32(t + OBJ_CURRENT_ACTION), 0u);
    // One comparison checks both bits: the hold flag must be gone and the restart flag set.
    EXPECT_EQ(read_u32(t + OBJ_FLAGS_A8) & (OBJ_ANIM_HOLD | OBJ_ANIM_RESTART), OBJ_ANIM_RESTART);
    EXPECT_EQ(read_i32(t + GO_TINT_BLUE), 112);
    // A single update over both attempts, so the refused revival did not touch the animation.
    EXPECT_EQ(calls_of(object_update_animation).size(), 1u);
}

TEST_F(ConsequenceTest, TravelStartsNoMovieWhoseNameDoesNotFit) {
    constexpr uint32_t PROJECT = 0x661800;
    // The lambda can use PROJECT without capturing it because it is a constexpr constant; with a
    // capture it would no longer convert to a plain function pointer.
    const StandIn select(select_project_by_name, [] { guest().eax = PROJECT; stand_in_return(); });
    const StandIn request(system_request, record_hit_call<system_request>);
    current_project.set(0x661400);
    put_guest_string(MOVIE_PATH_PREFIX, "movies/");
    const std::string name(16, 'm');  // no terminator inside its 16 bytes
    for (uint32_t i = 0; i < 16; ++i) write_u8(PROJECT + PROJECT_MOVIE_NAME + i, 'm');
    // The byte right behind the name field. A copy that looked for a terminator instead of
    // stopping at 16 would carry this x into the path.
    write_u8(PROJECT + PROJECT_MOVIE_NAME + 16, 'x');
    apply(EFFECT_TRAVEL);
    EXPECT_EQ(read_f32(SLOT + EFFECT_LIFE), 0.0f);
    EXPECT_EQ(fade_level.get(), 15.0f);
    EXPECT_EQ(next_project.get(), PROJECT);
    ASSERT_EQ(calls_of(system_request).size(), 2u);  // opened, then started
    // 7 characters of prefix, 16 of name and a terminator make 24 bytes, which fit the 32 of the
    // path.
    EXPECT_EQ(guest_string(calls_of(system_request)[0].edx), "movies/" + name);
    EXPECT_EQ(movie_wait_deferred.get(), 1u);
    // A prefix that leaves no room: the location changes without a movie.
    hit_calls.clear();
    // 27 characters of prefix and 16 of name make 43, more than the 32 bytes available.
    put_guest_string(MOVIE_PATH_PREFIX, "a/much/longer/movie/folder/");
    apply(EFFECT_TRAVEL);
    EXPECT_TRUE(calls_of(system_request).empty());
    // It was 1 after the first journey, so the second must have reset it.
    EXPECT_EQ(movie_wait_deferred.get(), 0u);
    EXPECT_EQ(calls_of(play_sound)[0].extra, SOUND_TRAVEL);
}

class LineOfSightTest : public GeometryTest {};

TEST_F(LineOfSightTest, AWallBlocksAndTheWalkEnds) {
    // The committed page holds both objects: B starts 0x2D0 after A and ends before 0x4FC000.
    commit(0x4FB000, 0x1000);
    constexpr uint32_t A = 0x4FB7A8, B = A + 0x2D0;
    static Vec ends[2];
    const StandIn node(node_position_via_root, [] {
        GuestContext& g = guest();
        // Nodes 1 and 2 map to the two end points. A higher number reports failure with 0xFFFFFFFF
        // and writes no position, which the last case relies on.
        if (g.eax > 2) {
            g.eax = 0xFFFFFFFF;
        } else {
            const Vec v = ends[(g.eax - 1) & 1];
            for (uint32_t i = 0; i < 3; ++i) write_i32(g.edx + 4 * i, v[i]);
            g.eax = 0;
        }
        stand_in_return();
    });
    const auto sight = [&](Vec a, Vec b) {
        ends[0] = a;
        ends[1] = b;
        write_u32(A + OBJ_MODEL_NODE, 1);
        write_u32(B + OBJ_MODEL_NODE, 2);
        const GuestCall c{.eax = A, .edx = B, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5};
        const GuestCall r = call_lifted(SIGHT, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        // Checked after each query, because a walk left open would carry over into the next one.
        EXPECT_EQ(segment_walk_index.get(), 0u);
        return r.eax;
    };
    EXPECT_EQ(sight({0, 100, 0}, {100, 100, 0}), 1u);  // an empty world
    const uint32_t m = mesh({{{50, 0, -100}, {50, 200, 100}}});
    const uint32_t wall = read_u32(m + CMESH_TRIANGLES);
    write_u32(wall + TRI_VERTEX0, vec({50, 0, -100}));
    // The normal along x and the distance 50 describe the plane x = 50, matching the vertex and
    // the flat box of the mesh.
    write_u32(wall + TRI_NORMAL, vec({32768, 0, 0}));
    write_i32(wall + TRI_PLANE_DISTANCE, 50);
    // A zero vector gives the same result wherever the plane is met, so the edges cannot tell the
    // heights below apart. The box does, with its top at 200.
    for (uint32_t i = 0; i < 3; ++i) set_edge(wall, i, {0, 0, 0}, -1);
    add_mesh(m);
    EXPECT_EQ(sight({0, 100, 0}, {100, 100, 0}), 0u);  // equal heights
    // 260 - 50 = 210 clears the top at 200, while 240 - 50 = 190 in the next case does not.
    EXPECT_EQ(sight({0, 260, 0}, {100, 260, 0}), 1u);  // 50 lower passes above
    EXPECT_EQ(sight({0, 240, 0}, {100, 240, 0}), 0u);  // 50 lower meets the wall
    // An end without a node: no walk, no sight.
    ends[0] = {0, 300, 0};
    // Called directly because the sight helper would set the node back to 1. The wall cannot cause
    // the 0: the line from height 300 to 240 crosses x = 50 at 270, and even 50 lower it stays
    // above 200.
    write_u32(A + OBJ_MODEL_NODE, 9);
    const GuestCall r = call_lifted(SIGHT, {.eax = A, .edx = B});
    EXPECT_EQ(r.eax, 0u);
}

}  // namespace
