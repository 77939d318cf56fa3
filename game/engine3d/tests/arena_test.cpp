/*
 * Expects node_of(0) to equal scene_root, using the SceneTest fixture.
 */
#include "game/engine3d/tests/scene_fixture.h"

TEST_F(SceneTest, Placeholder) { EXPECT_EQ(node_of(0), scene_root.get()); }
