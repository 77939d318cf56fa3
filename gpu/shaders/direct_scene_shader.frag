#version 450
// Textured or flat faces with brightness, alpha test and the 3D card's table
// fog.
layout(location = 0) in vec2 uv;
layout(location = 1) in float view_w;
layout(location = 2) in float vertex_brightness;
// The face's colour and (alpha test, output alpha), the same at every corner.
layout(location = 3) flat in vec4 face_colour;
layout(location = 4) flat in vec2 face_mode;
layout(location = 0) out vec4 frag_color;

layout(set = 2, binding = 0) uniform sampler2D material_tex;

layout(set = 3, binding = 0, std140) uniform scene_fs_params {
    vec4 colour;
    vec4 material_mode;
    vec4 fog_colour;
    vec4 fog_table[16];
};

int table_entry(int i) {
    return int(fog_table[i >> 2][i & 3]);
}

float fog_factor(float w) {
    int depth = 0;
    if (w >= 65536.0) {
        depth = 65535;
    } else if (w > 1.0) {
        uint bits = floatBitsToUint(w);
        int e = int((bits >> 23) & 255u) - 127;
        float P = uintBitsToFloat(bits & 0xFF800000u);
        depth = clamp(4096 * e + 8192 - int(floor(8192.0 * P / w)), 0, 65535);
    }
    int i = depth >> 10;
    int f = (depth >> 2) & 255;
    int t0 = table_entry(i);
    int t1 = table_entry(min(i + 1, 63));
    int fog = t0 + (((((t1 - t0) * 4) & 255) * f) >> 10) + 1;
    return float(fog) / 256.0;
}

void main() {
    vec4 c = material_mode.x != 0.0 ? texture(material_tex, uv) : face_colour;
    if (face_mode.x != 0.0 && c.a < 0.5) discard;
    c.rgb = c.rgb * vertex_brightness;
    if (fog_colour.w != 0.0) c.rgb = c.rgb + (fog_colour.rgb - c.rgb) * fog_factor(view_w);
    frag_color = vec4(c.rgb, face_mode.y);
}
