#version 450
// One covering quad per shadow triangle, its three edges on every vertex.
layout(location = 0) in vec2 position;
layout(location = 1) in ivec4 edge0;
layout(location = 2) in ivec4 edge1;
layout(location = 3) in ivec4 edge2;

layout(location = 0) out vec2 pixel;
layout(location = 1) flat out ivec4 span0;
layout(location = 2) flat out ivec4 span1;
layout(location = 3) flat out ivec4 span2;

layout(set = 1, binding = 0, std140) uniform mask_params {
    vec4 mask_dimensions;
};

void main() {
    pixel = position;
    gl_Position = vec4(2.0 * position.x / mask_dimensions.x - 1.0, 1.0 - 2.0 * position.y / mask_dimensions.y, 0.0, 1.0);
    span0 = edge0;
    span1 = edge1;
    span2 = edge2;
}
