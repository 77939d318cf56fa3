/*
 * Resets capture records to their empty state and releases the large buffers, swapping with an
 * empty vector because clear() may keep the memory.
 */
#include "gpu/scene/capture_record.h"

void captured_camera_init(CapturedCamera& camera) { camera = CapturedCamera{}; }

void captured_face_init(CapturedFace& face) {
    face = CapturedFace{};
    // Zero is a valid material index, so -1 marks none.
    face.material_index = -1;
}

void captured_material_init(CapturedMaterial& material) { material = CapturedMaterial{}; }

void captured_node_destroy(CapturedNode& node) { std::vector<CapturedNormal>().swap(node.normal_pool); }

void captured_material_destroy(CapturedMaterial& material) {
    std::vector<uint8_t>().swap(material.page);
    std::vector<uint16_t>().swap(material.lit_palette);
}
