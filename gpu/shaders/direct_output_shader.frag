#version 450
// A target shown with a power curve per channel. Each pixel shows the mean
// of the texels whose centres lie inside it: over a target k times the
// attachment that is the pixel's own k x k block, so every texel counts once
// and none is chosen by rounding; a target of the attachment's size gives
// each pixel its own texel, and a smaller one the texel under the centre.
layout(location = 0) out vec4 frag_color;

layout(set = 2, binding = 0) uniform sampler2D output_tex;

// x 1 / gamma, y vertical mirror when nonzero, zw the attachment's size;
// the texels a pixel's side when the target is a whole multiple k of the
// attachment there (k x k blocks), else 0 (found by the centres' rule).
layout(set = 3, binding = 0, std140) uniform output_params {
    vec4 output_mode;
    ivec4 output_blocks;
};

// The texels [x, y) of one axis whose centres t + 1/2 lie in pixel p of n
// over s texels: 2 p s <= (2 t + 1) n < 2 (p + 1) s, in whole numbers (s and
// n are at most 16384, so no product leaves 32 bits).
ivec2 block(int p, int n, int s, int k) {
    if (k > 0) return ivec2(p * k, p * k + k);
    ivec2 b = ivec2((2 * p * s + n - 1) / (2 * n), (2 * (p + 1) * s + n - 1) / (2 * n));
    if (b.y <= b.x) b = ivec2((2 * p + 1) * s / (2 * n)) + ivec2(0, 1);
    return b;
}

void main() {
    ivec2 size = textureSize(output_tex, 0);
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    bool mirrored = output_mode.y != 0.0;
    vec4 c;
    if (output_blocks.x == 1 && output_blocks.y == 1) {
        // The target at the attachment's size: the pixel's own texel.
        c = texelFetch(output_tex, ivec2(pixel.x, mirrored ? size.y - 1 - pixel.y : pixel.y), 0);
    } else {
        ivec2 columns = block(pixel.x, int(output_mode.z), size.x, output_blocks.x);
        ivec2 rows = block(pixel.y, int(output_mode.w), size.y, output_blocks.y);
        vec4 sum = vec4(0.0);
        for (int y = rows.x; y < rows.y; ++y) {
            int ty = mirrored ? size.y - 1 - y : y;
            for (int x = columns.x; x < columns.y; ++x) sum += texelFetch(output_tex, ivec2(x, ty), 0);
        }
        c = sum / float((rows.y - rows.x) * (columns.y - columns.x));
    }
    float e = output_mode.x;
    frag_color = vec4(pow(max(c.r, 0.0), e), pow(max(c.g, 0.0), e), pow(max(c.b, 0.0), e), 1.0);
}
