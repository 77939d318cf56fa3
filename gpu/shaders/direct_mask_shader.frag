#version 450
// The integer edge rule: on each row the edges' x at the row's centre line,
// 12 fraction bits, left inclusive and right exclusive.
layout(location = 0) in vec2 pixel;
layout(location = 1) flat in ivec4 span0;
layout(location = 2) flat in ivec4 span1;
layout(location = 3) flat in ivec4 span2;
layout(location = 0) out vec4 frag_color;

void take(ivec4 e, int row, inout int left, inout int right, inout int count) {
    if (e.x <= row && row < e.y) {
        int x = (e.z + e.w * (row - e.x + 1)) >> 12;
        left = min(left, x);
        right = max(right, x);
        count += 1;
    }
}

void main() {
    int row = int(floor(pixel.y));
    int left = 2147483647;
    int right = -2147483647;
    int count = 0;
    take(span0, row, left, right, count);
    take(span1, row, left, right, count);
    take(span2, row, left, right, count);
    int col = int(floor(pixel.x));
    if (count != 2 || col < left || col >= right) discard;
    const float step = 1.0 / 255.0;
    frag_color = vec4(step, step, step, 1.0);
}
