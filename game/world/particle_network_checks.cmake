# Further checks of the particle field's frame and the node network: the
# enter command's test and the frame step's benchmark.
morvane_add_test(world_network_enter_tests
    ../engine3d/tests/scene_fixture.cpp
    ../engine3d/tests/node_fixture.cpp
    tests/network_enter_test.cpp
    GAME
)

morvane_add_benchmark(particle_step_bench benchmarks/particle_step_bench.cpp)
if(TARGET particle_step_bench)
    target_link_libraries(particle_step_bench PRIVATE morvane_game)
endif()
