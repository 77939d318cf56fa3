target_sources(morvane_game PRIVATE object_think.cpp object_steer.cpp animated_moves.cpp pending_think.cpp)

morvane_add_test(world_think_tests
    ../engine3d/tests/maths_fixture.cpp
    ../engine3d/tests/animation_fixture.cpp
    tests/think_test.cpp
    GAME
)
if(TARGET world_think_tests)
    target_link_options(world_think_tests PRIVATE "LINKER:--wrap=_Z8gpu_copyjjjjji")
endif()
