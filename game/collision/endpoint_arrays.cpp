// The three sorted arrays of triangle bound endpoints: entering a mesh,
// removing one, and the quicksort that orders an array.
#include "game/collision/collision.h"

namespace {
uint32_t array_of(uint32_t world, uint32_t axis) { return read_u32(world + WORLD_ARRAYS + 4 * axis); }

// The entry's key on the axis: its triangle's minimum or maximum.
int32_t endpoint_key(uint32_t entry, uint32_t axis) {
    const uint32_t triangle = read_u32(entry + END_TRIANGLE);
    const uint32_t bound = read_u8(entry + END_IS_MAX) ? TRI_MAX : TRI_MIN;
    return static_cast<int32_t>(read_u32(triangle + bound + 4 * axis));
}

void swap_entries(uint32_t a, uint32_t b) {
    const uint32_t a0 = read_u32(a), a1 = read_u32(a + 4);
    write_u32(a, read_u32(b));
    write_u32(a + 4, read_u32(b + 4));
    write_u32(b, a0);
    write_u32(b + 4, a1);
}

// The largest triangle count whose arrays (16 bytes a triangle) fit in 32 bits.
inline constexpr int64_t MAX_TRIANGLES = 0x0FFFFFFF;
}  // namespace

// 0x45CDE0 world_sort_axis: eax = world, edx = axis, ebx = lo, ecx = hi
// (entry indices, both included). A quicksort on the middle entry's key
// whose scans stop on equal keys; it recurses into the left part only.
// Keeps esi, edi, ebp.
void sub_0045CDE0() {
    LiftedFrame f = lifted_enter(0x45CDE0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;  // world
    g.edi = g.edx;  // axis
    g.ebp = g.ecx;  // hi
    for (;;) {
        const uint32_t base = array_of(g.esi, g.edi);
        const int32_t lo = static_cast<int32_t>(g.ebx), hi = static_cast<int32_t>(g.ebp);
        int32_t i = lo, j = hi;
        const int32_t mid = static_cast<int32_t>((static_cast<int64_t>(lo) + hi) / 2);
        const int32_t pivot = endpoint_key(base + END_SIZE * static_cast<uint32_t>(mid), g.edi);
        do {
            while (endpoint_key(base + END_SIZE * static_cast<uint32_t>(i), g.edi) < pivot) ++i;
            while (endpoint_key(base + END_SIZE * static_cast<uint32_t>(j), g.edi) > pivot) --j;
            if (i <= j) {
                swap_entries(base + END_SIZE * static_cast<uint32_t>(i), base + END_SIZE * static_cast<uint32_t>(j));
                ++i;
                --j;
            }
        } while (i < j);
        if (j > lo) {
            // i lives in the frame across the call, as the guest keeps it.
            guest_push32(static_cast<uint32_t>(i));
            g.eax = g.esi;
            g.edx = g.edi;
            g.ecx = static_cast<uint32_t>(j);
            if (call_direct(f, 0x45CEF5, world_sort_axis)) return;
            i = static_cast<int32_t>(guest_pop32(&g.esp));
        }
        f.cmp(static_cast<uint32_t>(i), g.ebp);
        if (!f.cond(COND_L)) break;
        g.ebx = static_cast<uint32_t>(i);
    }
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45CDE0, sub_0045CDE0);

// 0x45CF2C world_add_triangles: eax = world, edx = CollisionMesh. Appends a
// minimum and a maximum entry per triangle to each axis array and sorts the
// arrays whole. A mesh with a negative count or one whose arrays would not
// fit in the address space is not entered; when an array cannot grow the
// mesh is not entered either, and the world keeps its count and entries.
// Keeps ebx, ecx, esi, edi, ebp.
void sub_0045CF2C() {
    LiftedFrame f = lifted_enter(0x45CF2C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;  // world
    g.edi = g.edx;  // mesh
    {
        const int32_t n = static_cast<int32_t>(read_u32(g.esi + WORLD_TRIANGLES));
        const int32_t m = static_cast<int32_t>(read_u32(g.edi + CMESH_TRIANGLE_COUNT));
        if (m < 0 || static_cast<int64_t>(n) + m > MAX_TRIANGLES || n < 0) goto done;
    }
    // Grow the three arrays before any entry is written.
    for (g.ebp = 0; g.ebp < 3; ++g.ebp) {
        const uint32_t total = read_u32(g.esi + WORLD_TRIANGLES) + read_u32(g.edi + CMESH_TRIANGLE_COUNT);
        g.eax = array_of(g.esi, g.ebp);
        g.edx = total * 16;
        if (call_direct(f, 0x45CF5B, crt_realloc)) return;
        if (g.eax == 0 && total != 0) goto done;  // that array keeps its old block
        write_u32(g.esi + WORLD_ARRAYS + 4 * g.ebp, g.eax);
    }
    {
        const uint32_t n = read_u32(g.esi + WORLD_TRIANGLES);
        const uint32_t m = read_u32(g.edi + CMESH_TRIANGLE_COUNT);
        const uint32_t first = read_u32(g.edi + CMESH_TRIANGLES);
        for (uint32_t a = 0; a < 3; ++a) {
            const uint32_t base = array_of(g.esi, a);
            for (uint32_t i = 0; i < m; ++i) {
                const uint32_t t = first + TRIANGLE_SIZE * i;
                const uint32_t e = base + END_SIZE * 2 * (n + i);
                write_u32(e + END_TRIANGLE, t);
                write_u8(e + END_IS_MAX, 0);
                write_u32(e + END_SIZE + END_TRIANGLE, t);
                write_u8(e + END_SIZE + END_IS_MAX, 1);
            }
        }
        write_u32(g.esi + WORLD_TRIANGLES, n + m);
    }
    f.cmp(read_u32(g.esi + WORLD_TRIANGLES), 1);
    if (f.cond(COND_L)) goto done;
    for (g.ebp = 0; g.ebp < 3; ++g.ebp) {
        g.eax = g.esi;
        g.edx = g.ebp;
        g.ebx = 0;
        g.ecx = 2 * read_u32(g.esi + WORLD_TRIANGLES) - 1;
        if (call_direct(f, 0x45D003, world_sort_axis)) return;
    }
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45CF2C, sub_0045CF2C);

// 0x45D014 world_remove_triangles: eax = world, edx = CollisionMesh. Drops
// every entry whose triangle the mesh owns, keeping the order of the rest;
// n becomes half the entries kept on z, and each array is reallocated to
// 16n bytes. Keeps ebx, ecx, esi, edi, ebp.
void sub_0045D014() {
    LiftedFrame f = lifted_enter(0x45D014);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;  // world
    g.edi = g.edx;  // mesh
    {
        const uint32_t entries = 2 * read_u32(g.esi + WORLD_TRIANGLES);
        int32_t kept = 0;
        for (uint32_t a = 0; a < 3; ++a) {
            const uint32_t base = array_of(g.esi, a);
            const uint32_t end = base + END_SIZE * entries;
            uint32_t r = base, w = base;
            kept = 0;
            while (r != end) {
                while (r != end && read_u32(read_u32(r + END_TRIANGLE) + TRI_OWNER) == g.edi) r += END_SIZE;
                if (r == end) break;
                write_u32(w, read_u32(r));
                write_u32(w + 4, read_u32(r + 4));
                w += END_SIZE;
                r += END_SIZE;
                ++kept;
            }
        }
        write_u32(g.esi + WORLD_TRIANGLES, static_cast<uint32_t>(kept / 2));
    }
    for (g.ebp = 0; g.ebp < 3; ++g.ebp) {
        g.eax = array_of(g.esi, g.ebp);
        g.edx = read_u32(g.esi + WORLD_TRIANGLES) * 16;
        if (call_direct(f, 0x45D0F3, crt_realloc)) return;
        write_u32(g.esi + WORLD_ARRAYS + 4 * g.ebp, g.eax);
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45D014, sub_0045D014);
