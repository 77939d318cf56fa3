/*
 * Moves the game's block copies and fills onto the GPU when they touch a registered surface.
 * gpu_copy and gpu_fill first bring a backward move to its lowest address, then look up the
 * surfaces, and return 1 when the GPU did the work or 0 when the CPU must still do it. Uploads and
 * fills go through check_surface_transfer, which turns a byte range into rectangles that become
 * screen operations. Moves that touch a surface in a form the code cannot express end in fatal
 * instead of falling back.
 */
#include "gpu/ops/block_moves.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>

#include "gpu/front/renderer_front.h"
#include "gpu/ops/op_submit.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/scene.h"
#include "gpu/surface_registry.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t MEMCPY_DWORD_SITE = 0x45C28C;
constexpr uint32_t MEMCPY_TAIL_SITE = 0x45C293;
constexpr uint32_t CAPTION_MEMCPY_RETURN = 0x436E84;
// Both are guest variables that hold a buffer address, so their present contents are compared with
// a copy's destination, not these addresses.
constexpr uint32_t BACKGROUND_CURRENT_VA = 0x5E1090;
constexpr uint32_t BACKGROUND_ALLOCATED_VA = 0x5E1094;

// The renderer state has no lock: a guest thread's move goes to the CPU,
// after the registry had its say about watched surfaces.
bool off_main_thread() { return !SDL_IsMainThread(); }

// A backward move names its last element and runs down, so the range starts total - element_size
// lower. Four dwords backward from 0x100C give 16 - 4 = 12 and start at 0x1000. A range that would
// pass below address 0 is cut to start at 0.
uint32_t lowest_byte(uint32_t address, uint64_t total, uint32_t element_size, int32_t direction) {
    if (direction >= 0 || total == 0) return address;
    const uint64_t back = total - element_size;
    return back <= address ? uint32_t(address - back) : 0;
}

}  // namespace

// The stack slot at esp + 20 holds the return address only while execution stands at one of these
// two sites, so for another site the stack is not read.
uint32_t memcpy_caller(uint32_t site) {
    if (site != MEMCPY_DWORD_SITE && site != MEMCPY_TAIL_SITE) return 0;
    return read_u32(guest().esp + 20);
}

// Splits a linear run of pixels at row ends. With a width of 640, a run of 1300 pixels from pixel
// 630 gives 10 pixels of row 0, then rows 1 and 2 as one rectangle, then 10 pixels of row 3. The
// caller must pass an address inside the surface, since the offset is an unsigned difference.
std::vector<TransferRect> check_surface_transfer(const GpuSurface& surface, uint32_t address, uint64_t length) {
    // A pixel takes two bytes, so an odd start or an odd length would cut one in half; the OR
    // tests both low bits at once.
    if (((address - surface.base) | length) & 1) fatal("byte-granular GPU surface transfer is not implemented");
    // The division by width below is right only if each row follows the last without a gap.
    if (int64_t(surface.pitch) != 2 * int64_t(surface.width)) fatal("GPU surface transfer has unsupported padding");
    std::vector<TransferRect> rects;
    uint64_t p = (address - surface.base) / 2;
    uint64_t n = length / 2;
    const uint64_t width = uint64_t(surface.width);
    while (n > 0) {
        const uint64_t x = p % width, y = p / width;
        TransferRect r{int32_t(x), int32_t(y), int32_t(std::min(n, width - x)), 1};
        if (x == 0 && n >= width) r = {0, int32_t(y), int32_t(width), int32_t(n / width)};
        rects.push_back(r);
        const uint64_t pixels = uint64_t(r.width) * uint64_t(r.height);
        p += pixels;
        n -= pixels;
    }
    return rects;
}

int gpu_copy(uint32_t site, uint32_t source, uint32_t destination, uint32_t count, uint32_t element_size,
             int32_t direction) {
    if (off_main_thread()) {
        const uint64_t total = uint64_t(count) * element_size;
        // The report takes a 32-bit length, so a total of 4 GiB or more must leave before the cast
        // would shorten it.
        if (count == 0 || total >= (1ull << 32)) return 0;
        surface_check_cpu_access(site, lowest_byte(source, total, element_size, direction), uint32_t(total), false);
        surface_check_cpu_access(site, lowest_byte(destination, total, element_size, direction), uint32_t(total),
                                 true);
        return 0;
    }
    RendererOperation scope;
    RendererFront& front = renderer_front();
    if (!front.gpu_layer || count == 0) return 0;
    CommitCacheScope cache;
    const uint64_t total = uint64_t(count) * element_size;
    if (total >= (1ull << 32)) fatal("GPU copy size overflow");
    // From here on both addresses mean the lowest byte, which the surface lookups and the
    // whole-surface comparison rely on.
    if (direction < 0) {
        const uint64_t back = total - element_size;
        if (back > source || back > destination) fatal("backward GPU copy overflow");
        source -= uint32_t(back);
        destination -= uint32_t(back);
    }
    GpuSurface* S = find_gpu_surface(source, total);
    GpuSurface* D = find_gpu_surface(destination, total);
    // A copy out of a surface into plain memory, made by one known memcpy caller while a caption
    // scope is open.
    const bool mirror =
        S && !D && !front.caption_scopes.empty() && memcpy_caller(site) == CAPTION_MEMCPY_RETURN;
    if (S && !D) {
        // These destinations become surfaces themselves, with the shape and format of the source,
        // so the copy can stay on the GPU.
        if (destination == read_renderer_control(BACKGROUND_CURRENT_VA) ||
            destination == read_renderer_control(BACKGROUND_ALLOCATED_VA) || mirror) {
            // Registration may move map nodes' neighbours, never the nodes.
            register_gpu_surface(destination, uint32_t(total), uint32_t(S->width), uint32_t(S->height),
                                 uint32_t(S->pitch), S->format, 1);
            // D was null before the registration, so it has to be looked up again. The newest
            // caption scope then notes the address.
            D = find_gpu_surface(destination, total);
            if (mirror) front.caption_scopes.back().push_back(destination);
        }
    }
    if (!S && !D) {
        surface_check_cpu_access(site, source, uint32_t(total), false);
        surface_check_cpu_access(site, destination, uint32_t(total), true);
        return 0;
    }
    // The source is a surface and the destination is still plain memory: there is no readback
    // here, so the move stops with its site and caller named.
    if (!D) {
        char text[200];
        std::snprintf(text, sizeof text, "CPU consumer at %08x caller %08x: %08x -> %08x, %llu bytes", site,
                      memcpy_caller(site), source, destination, (unsigned long long)total);
        fatal(text);
    }
    // Done before either branch reads D->target, because a resize replaces that handle.
    resize_output_target(*D);
    if (S) {
        if (source != S->base || destination != D->base || total != S->size || total != D->size)
            fatal("partial GPU copy is not implemented");
        // The copy maps the whole source onto the whole destination: a source
        // still at an older window size would land stretched.
        resize_output_target(*S);
        ScreenOp op;
        op.kind = 4;
        op.target = D->target;
        op.source = S->target;
        op.width = D->width;
        op.height = D->height;
        op.format = D->format;
        op.full_canvas = 1;
        op.submit();
        front.copies += 1;
        return 1;
    }
    // Only the destination is a surface: the whole source is read before the first upload, so an
    // unmapped source leaves the surface unchanged.
    std::vector<uint8_t> bytes(total);
    if (!read_guest_memory(site, source, bytes.data(), total)) fatal("CPU upload source is unmapped");
    // The even length checked here lets the loop below take bytes in pairs, and the rectangles
    // together cover exactly total / 2 pixels.
    const std::vector<TransferRect> rects = check_surface_transfer(*D, destination, total);
    size_t at = 0;
    std::vector<uint32_t> words;
    for (const TransferRect& r : rects) {
        words.resize(size_t(r.width) * size_t(r.height));
        for (uint32_t& w : words) {
            // Low byte first, with level 0x40 in the upper half: bytes 34 12 become 0x401234. The
            // level must not be 0, or upload_op_pixels would treat the texel as one to leave out.
            w = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | 0x400000u;
            at += 2;
        }
        upload_op_pixels(*D, r, words.data(), 9, 0, nullptr);
    }
    return 1;
}

int gpu_fill(uint32_t site, uint32_t destination, uint32_t value, uint32_t count, uint32_t element_size,
             int32_t direction) {
    if (off_main_thread()) {
        const uint64_t total = uint64_t(count) * element_size;
        if (count == 0 || total >= (1ull << 32)) return 0;
        surface_check_cpu_access(site, lowest_byte(destination, total, element_size, direction), uint32_t(total),
                                 true);
        return 0;
    }
    RendererOperation scope;
    RendererFront& front = renderer_front();
    if (!front.gpu_layer || count == 0) return 0;
    const uint64_t total = uint64_t(count) * element_size;
    if (total >= (1ull << 32)) fatal("GPU fill size overflow");
    // Since one value goes everywhere, a backward fill equals a forward one from its lowest
    // address.
    if (direction < 0) {
        const uint64_t back = total - element_size;
        if (back > destination) fatal("backward GPU fill overflow");
        destination -= uint32_t(back);
    }
    GpuSurface* D = find_gpu_surface(destination, total);
    if (!D) {
        surface_check_cpu_access(site, destination, uint32_t(total), true);
        return 0;
    }
    resize_output_target(*D);
    // Reduces the value to one 16-bit pixel: a byte fill of 0xAB becomes 0xABAB, and a dword fill
    // of 0x12341234 becomes 0x1234.
    const uint32_t pattern = element_size == 1 ? (value & 0xFF) * 0x101u : value & 0xFFFF;
    // An operation carries a single pixel value, so a dword whose halves differ, such as
    // 0x12345678, cannot be drawn as a plain fill.
    if (element_size == 4 && (value >> 16) != pattern) fatal("alternating-word GPU fill is not implemented");
    for (const TransferRect& r : check_surface_transfer(*D, destination, total)) {
        ScreenOp op;
        op.kind = 3;
        op.target = D->target;
        op.x = r.x;
        op.y = r.y;
        op.width = r.width;
        op.height = r.height;
        op.format = D->format;
        op.value = pattern;
        op.submit();
    }
    return 1;
}
