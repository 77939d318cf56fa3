// Shadow geometry: the game's own integer data of a shadow scene (exact
// vertex positions, Q15 node orientations, face normal records) gathered
// from a capture into the packet that the GPU layer poses and draws into
// the shadow buffer's target.
// Thread-safety: main thread only; a geometry is local to one call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/scene/capture_record.h"
#include "gpu/scene/shadow_pose.h"

struct GpuLayer;

// The packet borrows the vectors' storage: valid while the geometry lives
// and its vectors are unchanged.
struct ShadowGeometry {
    std::vector<ShadowNode> nodes;
    std::vector<ShadowVertex> vertices;
    std::vector<ShadowFace> faces;
    ShadowPacket packet{};
};

// Appends one message on failure; the geometry is then partly filled and
// not to be used. target is passed through, not looked up.
bool build_shadow(const SceneCapture& capture, uint64_t target, ShadowGeometry& geometry, std::string& message);
// Builds the geometry and hands its packet to the GPU layer's shadow draw;
// on the layer's refusal its error text is appended to message.
bool submit_shadow(GpuLayer* layer, const SceneCapture& capture, uint64_t target, std::string& message);
