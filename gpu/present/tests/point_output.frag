#version 450
// The output as it was before each pixel took its block: the texel under the
// pixel's centre, by normalised coordinates through the point sampler. The
// reference for every window whose target is its own size.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag_color;

layout(set = 2, binding = 0) uniform sampler2D output_tex;

layout(set = 3, binding = 0, std140) uniform output_params {
    vec4 output_mode;
};

void main() {
    vec2 st = output_mode.y != 0.0 ? vec2(uv.x, 1.0 - uv.y) : uv;
    vec4 c = texture(output_tex, st);
    float e = output_mode.x;
    frag_color = vec4(pow(max(c.r, 0.0), e), pow(max(c.g, 0.0), e), pow(max(c.b, 0.0), e), 1.0);
}
