#version 450
// Posed world positions to clip space; the fog distance is clip w scaled.
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in float brightness;
layout(location = 3) in vec4 colour;
layout(location = 4) in vec2 mode;

layout(location = 0) out vec2 uv;
layout(location = 1) out float view_w;
layout(location = 2) out float vertex_brightness;
layout(location = 3) flat out vec4 face_colour;
layout(location = 4) flat out vec2 face_mode;

layout(set = 1, binding = 0, std140) uniform scene_vs_params {
    mat4 view_projection;
    vec4 depth_mode;
};

void main() {
    vec4 clip = view_projection * vec4(position, 1.0);
    view_w = clip.w * depth_mode.y;
    if (depth_mode.x != 0.0) clip.z = 2.0 * clip.z - clip.w;
    uv = texcoord;
    vertex_brightness = brightness;
    face_colour = colour;
    face_mode = mode;
    gl_Position = clip;
}
