#version 450
// Every 2D operation: the texel is packed to the guest's 16 bits, the guest's
// own bit arithmetic runs on that value, and the result is widened again.
// OPERATION, the operation's code, and FORMAT, the pixel format, are fixed
// when the stage is built: one stage per pair.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag_color;

layout(set = 2, binding = 0) uniform sampler2D previous_tex;
layout(set = 2, binding = 1) uniform sampler2D source_tex;
layout(set = 2, binding = 2) uniform usampler2D packed_tex;
layout(set = 2, binding = 3) uniform usampler2D lookup_tex;

#ifdef BATCHED
// Many operations of one code in one draw, each a quad of its own pixels on
// a target whose pixels are its logical pixels: its rectangle, value and
// packed source's origin come with its corners.
layout(location = 1) flat in vec4 op_rect;
layout(location = 2) flat in ivec4 op_extra;
#define DRAW_RECT op_rect
#define VALUE op_extra.x
#define ORIGIN op_extra.yz
#else
#define DRAW_RECT draw_rect
#define VALUE operation.y
#define ORIGIN line_points.xy
#endif

layout(set = 3, binding = 0, std140) uniform draw_params {
    vec4 draw_rect;
    vec4 canvas;
    vec4 dimensions;
    ivec4 operation;
    ivec4 line_points;
};

vec4 expand_colour(uint c, int format) {
    uint r5, g, b5;
    float a = 1.0;
    uint R, G, B;
    if (format == 0) {
        r5 = (c >> 11) & 31u;
        g = (c >> 5) & 63u;
        b5 = c & 31u;
        R = (r5 << 3) | (r5 >> 2);
        G = (g << 2) | (g >> 4);
        B = (b5 << 3) | (b5 >> 2);
    } else {
        r5 = (c >> 10) & 31u;
        g = (c >> 5) & 31u;
        b5 = c & 31u;
        R = (r5 << 3) | (r5 >> 2);
        G = (g << 3) | (g >> 2);
        B = (b5 << 3) | (b5 >> 2);
        if ((c & 0x8000u) != 0u) a = 1.0 / 255.0;
    }
    const float step = 1.0 / 255.0;
    return vec4(float(R) * step, float(G) * step, float(B) * step, a);
}

uint pack_colour(vec4 c, int format) {
    uint R = uint(floor(clamp(c.r, 0.0, 1.0) * 255.0 + 0.5));
    uint G = uint(floor(clamp(c.g, 0.0, 1.0) * 255.0 + 0.5));
    uint B = uint(floor(clamp(c.b, 0.0, 1.0) * 255.0 + 0.5));
    if (format == 0) return ((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3);
    uint s = ((R >> 3) << 10) | ((G >> 3) << 5) | (B >> 3);
    if (floor(c.a * 255.0 + 0.5) == 1.0) s |= 0x8000u;
    return s;
}

// Selects, not branches: a branch on a uniform is one that lavapipe
// recompiles the stage for, once per value.
uint dim_colour(uint s, int level, int format) {
    uint d0, d1, d2, d3;
    if (format == 0) {
        d0 = s & 0xF7DEu;
        d1 = ((s & 0x1Eu) >> 1) | (((s & 0x7C0u) >> 6) << 5) | (((s & 0xF000u) >> 12) << 11);
        d2 = ((s & 0x1Cu) >> 1) | (((s & 0x780u) >> 6) << 5) | (((s & 0xE000u) >> 12) << 11);
        d3 = ((s & 0x1Cu) >> 2) | (((s & 0x780u) >> 7) << 5) | (((s & 0xE000u) >> 13) << 11);
    } else {
        d0 = s & 0x7BDEu;
        d1 = ((s & 0x1Eu) >> 1) | (((s & 0x3C0u) >> 6) << 5) | (((s & 0x7800u) >> 11) << 10);
        d2 = ((s & 0x1Cu) >> 1) | (((s & 0x380u) >> 6) << 5) | (((s & 0x7000u) >> 11) << 10);
        d3 = ((s & 0x1Cu) >> 2) | (((s & 0x380u) >> 7) << 5) | (((s & 0x7000u) >> 12) << 10);
    }
    return level == 0 ? d0 : level == 1 ? d1 : level == 2 ? d2 : d3;
}

uint blend_colour(uint d, uint s, uint a, int format) {
    if (a == 0u) return d;
    if (a >= 63u) return s;
    uint h = a >> 1;
    uint rs = format == 0 ? 11u : 10u;
    uint gs = format == 0 ? 6u : 5u;
    uint r = ((((d >> rs) & 31u) * (31u - h) + ((s >> rs) & 31u) * h) >> 5);
    uint g = ((((d >> gs) & 31u) * (31u - h) + ((s >> gs) & 31u) * h) >> 5);
    uint b = (((d & 31u) * (31u - h) + (s & 31u) * h) >> 5);
    return (r << rs) | (g << gs) | b;
}

uint table_value(uint i, uint a) {
    uint n = i + 3072u;
    uint t = texelFetch(lookup_tex, ivec2(int(n & 255u), int(n >> 8)), 0).r;
    if (i == 3664u) t = (t & 0xFFFFFF00u) | a;
    return t;
}

uint lookup_channel(uint dc, uint sc, uint a) {
    uint h = a >> 1;
    return (table_value((31u - h) * 32u + dc, a) + table_value(h * 32u + sc, a)) >> 5;
}

uint lookup_blend(uint d, uint s, uint a, int format) {
    uint rs = format == 0 ? 11u : 10u;
    uint gs = format == 0 ? 6u : 5u;
    uint r = lookup_channel((d >> rs) & 31u, (s >> rs) & 31u, a);
    uint g = lookup_channel((d >> gs) & 31u, (s >> gs) & 31u, a);
    uint b = lookup_channel(d & 31u, s & 31u, a);
    return ((r << rs) + (g << gs) + b) & 0xFFFFu;
}

void main() {
    const int code = OPERATION;
    const int format = FORMAT;
    vec2 st = operation.w != 0 ? vec2(uv.x, 1.0 - uv.y) : uv;
#ifdef BATCHED
    // One texel a pixel: the pixel's own, as the sampled centre gives.
    vec4 prev = texelFetch(previous_tex, ivec2(gl_FragCoord.xy), 0);
#else
    vec4 prev = texture(previous_tex, st);
#endif
    if (code == 4) {
        frag_color = texture(source_tex, st);
        return;
    }
    if (code == 5) {
        frag_color = expand_colour(dim_colour(pack_colour(texture(source_tex, st), format), operation.y, format), format);
        return;
    }
#ifdef BATCHED
    // The pixel's centre, which the mapping below gives within far less than
    // half a pixel when canvas and logical size are the target's own.
    vec2 p = gl_FragCoord.xy;
#else
    precise vec2 p = ((uv * dimensions.xy) - canvas.xy) * dimensions.zw / canvas.zw;
#endif
    if (code == 12) {
        // The source's canvas (line_points) onto this one, by logical pixel.
        if (p.x < 0.0 || p.y < 0.0 || p.x >= dimensions.z || p.y >= dimensions.w) {
            frag_color = vec4(0.0, 0.0, 0.0, 1.0);
            return;
        }
        vec2 from = vec2(line_points.xy) + (floor(p) + 0.5) * vec2(line_points.zw) / dimensions.zw;
        frag_color = texelFetch(source_tex, ivec2(floor(from)), 0);
        return;
    }
    ivec2 q = ivec2(floor(p - DRAW_RECT.xy));
    bool inside = p.x >= DRAW_RECT.x && p.y >= DRAW_RECT.y && p.x < DRAW_RECT.x + DRAW_RECT.z &&
                  p.y < DRAW_RECT.y + DRAW_RECT.w;
    if (!inside) {
        if (code == 11) discard;
        frag_color = code == 6 ? vec4(0.0, 0.0, 0.0, 1.0) : prev;
        return;
    }
    if (code == 11) {
        ivec2 P = ivec2(floor(p));
        ivec2 a = line_points.xy;
        ivec2 b = line_points.zw;
        int dx = abs(b.x - a.x);
        int dy = abs(b.y - a.y);
        bool x_major = dx >= dy;
        bool swap = (x_major && a.x > b.x) || (!x_major && a.y > b.y);
        ivec2 first = swap ? b : a;
        b = swap ? a : b;
        a = first;
        uint M = uint(x_major ? dx : dy);
        uint m = uint(x_major ? dy : dx);
        uint t = uint(x_major ? P.x - a.x : P.y - a.y);
        uint k = M == 0u ? 0u : (t * m + M / 2u) / M;
        int a_minor = x_major ? a.y : a.x;
        int b_minor = x_major ? b.y : b.x;
        int expected = b_minor >= a_minor ? a_minor + int(k) : a_minor - int(k);
        int minor = x_major ? P.y : P.x;
        if (minor != expected || P.x < 0 || P.y < 0 || float(P.x) >= dimensions.z || float(P.y) >= dimensions.w)
            discard;
        frag_color = expand_colour(uint(VALUE) & 0xFFFFu, format);
        return;
    }
    uint d = pack_colour(prev, format);
    if (code == 0) {
        frag_color = prev;
        return;
    }
    uint s;
    if (code == 3) {
        s = uint(VALUE) & 0xFFFFu;
    } else if (code == 7) {
        if (q.y == int(DRAW_RECT.w) - 1) {
            s = 0u;
        } else {
            uint R = format == 0 ? 0xF800u : 0x7C00u;
            uint G = format == 0 ? 0x07E0u : 0x03E0u;
            s = ((d & 0x1Fu) >> 1) | (((d & R) >> 1) & R) | (((d & G) >> 1) & G);
        }
    } else if (code == 8) {
        s = (d & 0xF7DEu) >> 1;
    } else {
        uint t = texelFetch(packed_tex, q + ORIGIN, 0).r;
        s = t & 0xFFFFu;
        uint a = t >> 16;
        if (code != 6) {
            if (a == 0u) {
#ifdef BATCHED
                // Left as it is: an operation drawn before in the pass may
                // have changed it.
                discard;
#else
                frag_color = prev;
                return;
#endif
            }
            if (code != 9) {
                if (code == 2) s = ((s & 0xF7DFu) + (d & 0xF7DFu)) >> 1;
                s = VALUE != 0 ? (s & 0xF7DEu) >> 1 : s;
                if (format != 0) s = ((s & 0xFFC0u) >> 1) | (s & 0x1Fu);
                if (code != 2) s = (code == 10 && a >= 128u) ? lookup_blend(d, s, a, format) : blend_colour(d, s, a, format);
            }
        }
    }
    frag_color = expand_colour(s, format);
}
