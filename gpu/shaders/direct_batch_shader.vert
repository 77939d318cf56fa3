#version 450
// One quad of pixels per 2D operation, with the operation's rectangle, value
// and packed source's origin handed on to every pixel of it.
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 rect;
layout(location = 2) in ivec4 extra;
layout(location = 0) out vec2 uv;
layout(location = 1) flat out vec4 op_rect;
layout(location = 2) flat out ivec4 op_extra;

void main() {
    uv = vec2(0.5 * position.x + 0.5, 0.5 - 0.5 * position.y);
    op_rect = rect;
    op_extra = extra;
    gl_Position = vec4(position, 0.0, 1.0);
}
