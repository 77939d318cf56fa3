#version 450
// A picture shown in a rectangle of the attachment with a power curve per
// channel, black around it. Each pixel inside shows the area-weighted mean of
// the texels under it (a box filter): a texel's weight is the part of the
// pixel it covers, so every guest line reaches the window in proportion to
// its width, whatever the scale.
layout(location = 0) out vec4 frag_color;

layout(set = 2, binding = 0) uniform sampler2D output_tex;

// output_mode: x 1 / gamma, y vertical mirror when nonzero. picture: the
// rectangle (x, y, w, h) of the attachment the picture fills; canvas: the
// texels (x, y, w, h) it shows. unit: the greatest common divisor of each
// axis's canvas and picture side, so every weight is a whole number.
layout(set = 3, binding = 0, std140) uniform picture_params {
    vec4 output_mode;
    ivec4 picture;
    ivec4 canvas;
    ivec4 unit;
};

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy) - picture.xy;
    if (pixel.x < 0 || pixel.y < 0 || pixel.x >= picture.z || pixel.y >= picture.w) {
        frag_color = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    // Along an axis of n pixels over s texels, in units of 1 / n texel:
    // pixel p covers [p s, (p + 1) s), texel t covers [t n, (t + 1) n). Both
    // are below 2^28 (s and n at most 16384).
    ivec2 n = picture.zw, s = canvas.zw;
    ivec2 lo = pixel * s, hi = lo + s;
    ivec2 first = lo / n, last = (hi - 1) / n;
    int rows = textureSize(output_tex, 0).y;
    bool mirrored = output_mode.y != 0.0;
    vec4 sum = vec4(0.0);
    for (int y = first.y; y <= last.y; ++y) {
        int wy = (min(hi.y, (y + 1) * n.y) - max(lo.y, y * n.y)) / unit.y;
        int ty = canvas.y + y;
        if (mirrored) ty = rows - 1 - ty;
        vec4 row = vec4(0.0);
        for (int x = first.x; x <= last.x; ++x) {
            int wx = (min(hi.x, (x + 1) * n.x) - max(lo.x, x * n.x)) / unit.x;
            row += float(wx) * texelFetch(output_tex, ivec2(canvas.x + x, ty), 0);
        }
        sum += float(wy) * row;
    }
    vec4 c = sum / (float(s.x / unit.x) * float(s.y / unit.y));
    float e = output_mode.x;
    frag_color = vec4(pow(max(c.r, 0.0), e), pow(max(c.g, 0.0), e), pow(max(c.b, 0.0), e), 1.0);
}
