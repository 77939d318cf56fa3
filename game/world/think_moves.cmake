# The animated moves' motion, blends and scales.
morvane_add_test(world_think_move_tests
    ../engine3d/tests/maths_fixture.cpp
    ../engine3d/tests/animation_fixture.cpp
    tests/think_moves_test.cpp
    GAME
)
if(TARGET world_think_move_tests)
    target_link_options(world_think_move_tests PRIVATE "LINKER:--wrap=_Z8gpu_copyjjjjji")
endif()

if(MORVANE_BENCHMARKS)
    morvane_add_benchmark(world_think_bench benchmarks/think_bench.cpp)
    target_link_libraries(world_think_bench PRIVATE morvane_game)
endif()
