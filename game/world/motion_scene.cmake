# The effect lights against real scene nodes, the mode-3 ramp, the attached
# zones' limit and the motion step without a collider.
morvane_add_test(world_motion_scene_tests
    ../engine3d/tests/scene_fixture.cpp
    ../engine3d/tests/node_fixture.cpp
    tests/light_binding_test.cpp
    tests/motion_edges_test.cpp
    GAME
)
