// A whole file into a heap block.
#include "game/crt/crt.h"
#include "game/raster/span_support/span_support.h"

// 0x486740 load_entire_file: eax = name; answers the block (the caller owns
// it). A file that does not open prints the image's message and ends the
// game with status 1. A refused block (0 for a file that is not empty, or
// for a length of -1) is not read into: the file is closed and 0 answered,
// as for an empty file.
void sub_00486740() {
    LiftedFrame f = lifted_enter(0x486740);
    GuestContext& g = guest();
    guest_push32(g.ecx);
    guest_push32(g.esi);
    g.esi = g.eax;
    guest_push32(0);
    guest_push32(g.eax);
    if (call_direct(f, 0x48674C, crt_open)) return;
    g.ecx = g.eax;
    g.esp += 8;
    f.cmp(g.ecx, 0xFFFFFFFFu);
    if (f.cond(COND_E)) {
        guest_push32(g.esi);
        guest_push32(LOAD_FILE_FAILED_FORMAT);
        if (call_direct(f, 0x486761, crt_printf)) return;
        g.esp += 8;
        g.eax = 1;
        if (call_direct(f, 0x48676B, crt_exit)) return;
        g.eax = 0;
        g.esi = guest_pop32(&g.esp);
        g.ecx = guest_pop32(&g.esp);
        lifted_return(f);
        return;
    }
    guest_push32(g.edx);
    guest_push32(g.ebx);
    g.eax = g.ecx;
    if (call_direct(f, 0x486779, crt_filelength)) return;
    if (call_direct(f, 0x48677E, crt_malloc)) return;
    g.esi = g.eax;
    if (g.esi != 0) {
        g.eax = g.ecx;
        if (call_direct(f, 0x486787, crt_filelength)) return;
        g.ebx = g.eax;
        g.edx = g.esi;
        g.eax = g.ecx;
        if (call_direct(f, 0x486792, crt_read)) return;
    }
    g.eax = g.ecx;
    if (call_direct(f, 0x486799, crt_close)) return;
    g.eax = g.esi;
    g.ebx = guest_pop32(&g.esp);
    g.edx = guest_pop32(&g.esp);
    g.esi = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x486740, sub_00486740);
