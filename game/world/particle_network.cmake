# The particle field's frame step and the linked node network.
target_sources(morvane_game PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/particle_step.cpp
    ${CMAKE_CURRENT_LIST_DIR}/network_walks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/network_links.cpp
    ${CMAKE_CURRENT_LIST_DIR}/network_paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/network_labels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pending_network.cpp
)

morvane_add_test(world_particle_step_tests
    ../engine3d/tests/scene_fixture.cpp
    ../engine3d/tests/node_fixture.cpp
    tests/particle_step_test.cpp
    GAME
)
morvane_add_test(world_network_tests
    ../engine3d/tests/scene_fixture.cpp
    ../engine3d/tests/node_fixture.cpp
    tests/network_test.cpp
    GAME
)
