target_sources(morvane_game PRIVATE damage.cpp hit_push.cpp hit_consequences.cpp)

morvane_add_test(world_hit_tests
    ../system/tests/system_fixture.cpp
    ../collision/tests/collision_fixture.cpp
    ../collision/tests/geometry_fixture.cpp
    tests/damage_test.cpp
    tests/hit_push_test.cpp
    tests/effect_hits_test.cpp
    GAME
)
