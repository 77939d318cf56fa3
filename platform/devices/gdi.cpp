/*
 * Emulates a small part of GDI over two fixed arrays of slots, with guest handles made of a base
 * plus a slot index. CreateDIBSection reads the guest's header, allocates pixels in guest memory
 * and registers 16-bit surfaces for the GPU path. SelectObject notes a handle in a memory DC, and
 * StretchBlt follows that DC to its DIB and presents the pixels as a frame. DeleteObject undoes
 * the registration and frees the memory. The slots have no lock, so each guest entry point first
 * requires the main thread.
 */
#include "platform/devices/gdi.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "gpu/gpu_path.h"
#include "gpu/renderer_mode.h"
#include "gpu/surface_registry.h"
#include "platform/devices/main_thread.h"
#include "platform/devices/window.h"
#include "runtime/cpu/bridges.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"

namespace {

DcSlot dcs[GDI_SLOTS];
DibSlot dibs[GDI_SLOTS];
// Incremented before use, so tags start at 1 and each registration gets its own, even when a slot
// or an address is used again.
uint64_t owner_tag_counter;
bool said_stretch_unsupported;

constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t RGB565_GREEN_MASK = 0x7E0;
constexpr uint32_t BITMAPINFOHEADER_SIZE = 40;
constexpr uint32_t BITMAPV5HEADER_SIZE = 124;
constexpr uint32_t DIB_ALLOCATION_TYPE = MEM_COMMIT | MEM_RESERVE;
constexpr uint32_t DIB_PAGE_PROTECTION = 0x04;  // PAGE_READWRITE
constexpr uint32_t DIB_FREE_TYPE = 0x8000;      // MEM_RELEASE
constexpr uint32_t E_FAIL = 0x80004005;

uint32_t dib_handle(int slot) { return DIB_HANDLE_BASE + static_cast<uint32_t>(slot); }

// Returns GDI_SLOTS when the handle names no slot of this kind. 0x7E200003 with the DIB bit gives
// 3. DEFAULT_BITMAP carries both kind bits, but its low half, 0xFFFF, is out of range, so it never
// matches a slot.
uint32_t slot_index(uint32_t h, uint32_t kind_bit) {
    if (!is_gdi_handle(h) || !(h & kind_bit)) return GDI_SLOTS;
    return (h & 0xFFFF) < GDI_SLOTS ? (h & 0xFFFF) : GDI_SLOTS;
}

// Called for 16-bit surfaces only, so 1 stands for XRGB1555 here.
int32_t registry_format(uint32_t format) { return format == SDL_PIXELFORMAT_RGB565 ? 0 : 1; }

// Fills the slot from the BITMAPINFOHEADER; false for a layout no buffer
// can hold (no width, no rows, no depth, or more than 4 GiB of pixels).
bool read_dib_layout(uint32_t pbmi, DibSlot* d, uint32_t* compression) {
    const uint32_t header_size = read_u32(pbmi);
    const int32_t width = read_i32(pbmi + 4);
    const int32_t height = read_i32(pbmi + 8);
    d->bpp = read_u16(pbmi + 14);
    *compression = read_u32(pbmi + 16);
    // The masks follow the header; a header size that no BITMAPINFOHEADER
    // version has would send the read anywhere in the guest's memory.
    if (*compression == BI_BITFIELDS && (header_size < BITMAPINFOHEADER_SIZE || header_size > BITMAPV5HEADER_SIZE))
        return false;
    // The red mask comes first, so green lies 4 bytes further: offset 44 for a 40-byte header.
    const uint32_t green = *compression == BI_BITFIELDS ? read_u32(pbmi + header_size + 4) : 0;
    d->width = width;
    // Widened before the negation, because -2147483648 has no positive 32-bit counterpart. A
    // negative height means that the rows run from the top down.
    d->height = static_cast<uint32_t>(height < 0 ? -int64_t{height} : int64_t{height});
    d->top_down = height < 0 ? 1 : 0;
    d->format = dib_pixel_format(d->bpp, *compression, green);
    // The slot is already partly filled when this refuses; the caller clears it.
    if (width <= 0 || d->height == 0 || d->bpp == 0) return false;
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bpp are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    const uint64_t pitch = (uint64_t{static_cast<uint32_t>(width)} * d->bpp + 31) / 32 * 4;
    // Both factors fit 48 bits, but their product need not fit 64.
    uint64_t size = 0;
    // With at least one row, a size that fits 32 bits means the pitch fits too, so both casts
    // below lose nothing.
    if (__builtin_mul_overflow(pitch, uint64_t{d->height}, &size) || size > 0xFFFFFFFFu) return false;
    d->pitch = static_cast<uint32_t>(pitch);
    d->size = static_cast<uint32_t>(size);
    return true;
}

// Takes the lowest free slot and returns its handle, or 0 when all are taken or a step fails. Each
// failure leaves the slot cleared for the next call.
uint32_t create_dib_section(uint32_t pbmi) {
    int slot = 0;
    while (slot < GDI_SLOTS && dibs[slot].in_use) ++slot;
    if (slot == GDI_SLOTS) return 0;
    DibSlot& d = dibs[slot];
    d = {};
    uint32_t compression = 0;
    if (!read_dib_layout(pbmi, &d, &compression)) {
        d = {};
        return 0;
    }
    // Read again for the log line, since d.height has lost its sign.
    const int32_t bi_height = read_i32(pbmi + 8);
    d.bits = vm_alloc_logged(0, d.size, DIB_ALLOCATION_TYPE, DIB_PAGE_PROTECTION);
    if (d.bits == 0) {
        d = {};
        return 0;
    }
    d.in_use = 1;
    // Other depths are not registered and keep registry_id 0, which DeleteObject checks.
    if (d.bpp == 16) {
        const SurfaceDesc desc{d.bits, d.size, static_cast<uint32_t>(d.width), d.height, d.pitch,
                               registry_format(d.format), ++owner_tag_counter};
        d.registry_id = surface_register(desc);
        if (d.registry_id == 0) {
            std::fprintf(stderr, "[gdi] cannot register DIB surface\n");
            // The slot holds the only copy of the address, so the memory is freed before the slot
            // is cleared.
            vm_free_logged(d.bits, 0, DIB_FREE_TYPE);
            d = {};
            return 0;
        }
        register_gpu_surface(d.bits, d.size, static_cast<uint32_t>(d.width), d.height, d.pitch,
                             registry_format(d.format), 1);
    }
    std::fprintf(stderr, "[gdi] CreateDIBSection %dx%d %d bpp%s -> bits 0x%08X (%s)\n", d.width, bi_height,
                 static_cast<int>(d.bpp), compression == BI_BITFIELDS ? " bitfields" : "", d.bits,
                 SDL_GetPixelFormatName(static_cast<SDL_PixelFormat>(d.format)));
    return dib_handle(slot);
}

}  // namespace

bool is_gdi_handle(uint32_t h) { return h >= 0x7E000000 && h <= 0x7EFFFFFF; }

// Finds memory DCs only; WINDOW_DC lacks the kind bit and gives null.
DcSlot* gdi_dc_from_handle(uint32_t h) {
    const uint32_t i = slot_index(h, 0x100000);
    return i < GDI_SLOTS && dcs[i].in_use ? &dcs[i] : nullptr;
}

DibSlot* gdi_dib_from_handle(uint32_t h) {
    const uint32_t i = slot_index(h, 0x200000);
    return i < GDI_SLOTS && dibs[i].in_use ? &dibs[i] : nullptr;
}

// 16-bit pixels are RGB565 only with bit fields and a green mask of 0x7E0; otherwise they are read
// as 5-5-5. A depth without a format gives 0, which does not stop the section from being made.
uint32_t dib_pixel_format(uint32_t bpp, uint32_t compression, uint32_t green_mask) {
    switch (bpp) {
        case 16:
            return compression == BI_BITFIELDS && green_mask == RGB565_GREEN_MASK ? SDL_PIXELFORMAT_RGB565
                                                                                  : SDL_PIXELFORMAT_XRGB1555;
        case 24: return SDL_PIXELFORMAT_BGR24;
        case 32: return SDL_PIXELFORMAT_XRGB8888;
        default: return 0;
    }
}

void imp_GetDC() {
    require_main_thread("GetDC");
    bridge_return(WINDOW_DC, 1);
}

void imp_ReleaseDC() {
    require_main_thread("ReleaseDC");
    bridge_return(1, 2);
}

void imp_CreateCompatibleDC() {
    require_main_thread("CreateCompatibleDC");
    uint32_t handle = 0;
    for (int i = 0; i < GDI_SLOTS; ++i) {
        if (dcs[i].in_use) continue;
        // A new memory DC starts with DEFAULT_BITMAP selected, so the guest has a handle to put
        // back later. With no free slot the answer is 0.
        dcs[i] = {1, DEFAULT_BITMAP};
        handle = MEMORY_DC_BASE + static_cast<uint32_t>(i);
        break;
    }
    bridge_return(handle, 1);
}

void imp_DeleteDC() {
    require_main_thread("DeleteDC");
    // The selected DIB is left alone, and an unknown handle still reports success.
    if (DcSlot* dc = gdi_dc_from_handle(bridge_arg(0))) *dc = {};
    bridge_return(1, 1);
}

void imp_SelectObject() {
    require_main_thread("SelectObject");
    DcSlot* dc = gdi_dc_from_handle(bridge_arg(0));
    uint32_t previous = DEFAULT_BITMAP;
    if (dc) {
        previous = dc->selected;
        // Stored without a check. StretchBlt looks the handle up later, so a non-DIB handle, or
        // one whose slot is empty by then, is turned down there.
        dc->selected = bridge_arg(1);
    }
    bridge_return(previous, 2);
}

void imp_CreateDIBSection() {
    require_main_thread("CreateDIBSection");
    const uint32_t pbmi = bridge_arg(1), bits_out = bridge_arg(3);
    const uint32_t handle = create_dib_section(pbmi);
    // The lookup cannot fail after a non-zero handle, because create_dib_section has marked the
    // slot in use. A refusal writes 0.
    if (bits_out) write_u32(bits_out, handle ? gdi_dib_from_handle(handle)->bits : 0);
    bridge_return(handle, 6);
}

void imp_DeleteObject() {
    require_main_thread("DeleteObject");
    if (DibSlot* d = gdi_dib_from_handle(bridge_arg(0))) {
        // Both registrations go before the memory does, so neither still names pixels that have
        // been freed.
        unregister_gpu_surface(d->bits);
        if (d->registry_id) surface_unregister(d->registry_id);
        vm_free_logged(d->bits, 0, DIB_FREE_TYPE);
        *d = {};
    }
    bridge_return(1, 1);
}

void imp_GetStockObject() {
    require_main_thread("GetStockObject");
    // Stock handles carry neither kind bit, so DeleteObject ignores them.
    bridge_return(STOCK_OBJECT_BASE + (bridge_arg(0) & 0xFF), 1);
}

void imp_SetBkMode() {
    require_main_thread("SetBkMode");
    bridge_return(2, 2);  // OPAQUE, as the previous mode
}

void imp_StretchBlt() {
    require_main_thread("StretchBlt");
    const uint32_t dest = bridge_arg(0), source = bridge_arg(5);
    const DcSlot* dc = gdi_dc_from_handle(source);
    // Null when the source is no live memory DC or its selected handle is no live DIB.
    const DibSlot* dib = dc ? gdi_dib_from_handle(dc->selected) : nullptr;
    if (!dib || dest != WINDOW_DC) {
        if (!said_stretch_unsupported)
            std::fprintf(stderr, "[gdi] StretchBlt 0x%08X -> 0x%08X: only DIB to window is emulated\n", source, dest);
        // The message appears once, but each unsupported call still answers 0.
        said_stretch_unsupported = true;
        bridge_return(0, 11);
        return;
    }
    pump_events();
    // The destination rectangle and rop do not matter: the frame fills the window.
    const bool gpu = renderer_mode() != 0;
    if (gpu)
        present_direct_frame(dib->bits);
    else
        present_software(*dib, static_cast<int32_t>(bridge_arg(6)), static_cast<int32_t>(bridge_arg(7)),
                         static_cast<int32_t>(bridge_arg(8)), static_cast<int32_t>(bridge_arg(9)));
    present_hooks(*dib);
    // On the GPU path the hooks run between drawing the frame and presenting the swapchain.
    if (gpu) present_swapchain();
    bridge_return(1, 11);
}

void imp_DirectDrawCreate() {
    require_main_thread("DirectDrawCreate");
    std::fprintf(stderr, "[ddraw] DirectDrawCreate: not emulated (use the GDI build)\n");
    if (const uint32_t out = bridge_arg(1)) write_u32(out, 0);
    bridge_return(E_FAIL, 3);
}

// Clears the slots without freeing pixels or unregistering surfaces, unlike DeleteObject.
void gdi_reset_for_tests() {
    for (DcSlot& dc : dcs) dc = {};
    for (DibSlot& d : dibs) d = {};
    owner_tag_counter = 0;
    said_stretch_unsupported = false;
    presenter_reset_for_tests();
    present_hooks_reset_for_tests();
}
