#version 450
// A 128 x 256 mask to a 128 x 128 two-colour picture: output row y reads mask
// row 2y.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag_color;

layout(set = 2, binding = 0) uniform sampler2D shadow_tex;

layout(set = 3, binding = 0, std140) uniform shadow_params {
    vec4 shadow_zero;
    vec4 shadow_one;
    vec4 shadow_layout;
};

void main() {
    ivec2 p = ivec2(int(floor(uv.x * 128.0)), 2 * int(floor(uv.y * 128.0)));
    if (shadow_layout.x != 0.0) p.y = 255 - p.y;
    float red = texelFetch(shadow_tex, p, 0).r;
    frag_color = red > 0.00196078442968428134918212890625 ? shadow_one : shadow_zero;
}
