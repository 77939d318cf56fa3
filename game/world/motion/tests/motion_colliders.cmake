# The colliders and object collisions over the real collision world.
morvane_add_test(world_collider_tests
    ../system/tests/system_fixture.cpp
    ../collision/tests/collision_fixture.cpp
    ../collision/tests/geometry_fixture.cpp
    motion/tests/colliders_fixture.cpp
    motion/tests/collider_move_test.cpp
    motion/tests/collider_registry_test.cpp
    motion/tests/collision_steps_test.cpp
    motion/tests/pairs_and_pass_test.cpp
    GAME
)
