target_sources(morvane_game PRIVATE group_states.cpp group_routes.cpp group_goals.cpp group_neighbours.cpp
    group_targets.cpp)

morvane_add_test(world_group_behaviour_tests
    ../crt/tests/crt_fixture.cpp
    tests/groups_fixture.cpp
    tests/group_states_test.cpp
    tests/group_routes_test.cpp
    tests/group_targets_test.cpp
    GAME
)
