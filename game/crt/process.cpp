// Process and thread routines: exit, the WinMain call of the start-up, rand,
// qsort, delay, getch and kbhit.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/leaves_in_place.h"
#include "runtime/cpu/bridges.h"
#include "runtime/startup/startup.h"

namespace {
inline constexpr uint32_t SW_SHOWDEFAULT_ = 10;
inline constexpr uint32_t STD_INPUT_HANDLE = 0xFFFFFFF6;
// INPUT_RECORD of a key event.
inline constexpr uint32_t INPUT_RECORD_SIZE = 20;
inline constexpr uint32_t INPUT_EVENT_TYPE = 0;
inline constexpr uint32_t INPUT_KEY_DOWN = 4;
inline constexpr uint32_t INPUT_KEY_CHAR = 14;
inline constexpr uint16_t KEY_EVENT_ = 1;
}  // namespace

// 0x460D82 exit: eax = status. Streams hold nothing unwritten, so the
// finalizers have nothing to do; ends the process through ExitProcess and
// does not return.
void sub_00460D82() {
    LiftedFrame f = lifted_enter(CRT_EXIT);
    GuestContext& g = guest();
    crt_import(f, SLOT_ExitProcess, 0x460DA0, {g.eax});
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_EXIT, sub_00460D82);

// 0x48646D crt_call_winmain: game_main(GetModuleHandleA(NULL), 0, the command
// line held at 0x4AC8F0, SW_SHOWDEFAULT), then exit with its result.
void sub_0048646D() {
    LiftedFrame f = lifted_enter(CRT_CALL_WINMAIN);
    const uint32_t instance = crt_import(f, SLOT_GetModuleHandleA, 0x486478, {0});
    guest_push32(SW_SHOWDEFAULT_);
    guest_push32(crt_command_line.get());
    guest_push32(0);
    guest_push32(instance);
    if (call_direct(f, 0x48648F, game_main)) return;
    if (call_direct(f, 0x486496, crt_exit)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_CALL_WINMAIN, sub_0048646D);

namespace {
// What the image's start-up code leaves for crt_call_winmain, made by the
// host when start-up enters the call in that code's place: the runtime's
// records of the process and of the main thread, and the command line that
// GetCommandLineA answers at 0x4AC8F0. Every register is as it was.
void prepare_winmain_call() {
    crt_process_data();
    crt_thread_data();
    GuestContext& g = guest();
    const uint32_t eax = g.eax;
    guest_push32(DUMMY_RETURN_ADDRESS);  // the bridge returns over it
    imp_GetCommandLineA();
    crt_command_line.set(g.eax);
    g.eax = eax;
}
}  // namespace
CRT_WINMAIN_CALL(CRT_CALL_WINMAIN, prepare_winmain_call);

// 0x460842 rand: the calling thread's seed = seed x 1103515245 + 12345;
// eax = (seed >> 16) & 0x7FFF. Keeps every register but eax.
void sub_00460842() {
    LiftedFrame f = lifted_enter(CRT_RAND);
    guest().eax = crt_leaves::rand_step();
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_RAND, sub_00460842);

namespace {

void swap_elements(uint32_t a, uint32_t b, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        const uint8_t t = read_u8(a + i);
        write_u8(a + i, read_u8(b + i));
        write_u8(b + i, t);
    }
}

// The compare routine through the lifted table; false when it unwound us.
bool compare(LiftedFrame& f, uint32_t routine, uint32_t a, uint32_t b, int32_t* result) {
    GuestContext& g = guest();
    g.eax = a;
    g.edx = b;
    if (call_indirect(f, 0x460A20, routine)) return false;
    *result = static_cast<int32_t>(g.eax);
    return true;
}

// Heap sort: in place, no recursion, not stable. False when unwound.
bool sort_elements(LiftedFrame& f, uint32_t base, uint32_t n, uint32_t size, uint32_t routine) {
    auto at = [&](uint32_t i) { return base + i * size; };
    auto sift = [&](uint32_t root, uint32_t end) {
        for (;;) {
            uint32_t child = 2 * root + 1;
            if (child >= end) return true;
            int32_t r;
            if (child + 1 < end) {
                if (!compare(f, routine, at(child), at(child + 1), &r)) return false;
                if (r < 0) ++child;
            }
            if (!compare(f, routine, at(root), at(child), &r)) return false;
            if (r >= 0) return true;
            swap_elements(at(root), at(child), size);
            root = child;
        }
    };
    for (uint32_t i = n / 2; i > 0; --i)
        if (!sift(i - 1, n)) return false;
    for (uint32_t end = n - 1; end > 0; --end) {
        swap_elements(at(0), at(end), size);
        if (!sift(0, end)) return false;
    }
    return true;
}

}  // namespace

// 0x4608E7 qsort: eax = base, edx = count, ebx = element size, ecx = compare
// routine (called with eax, edx = two elements; negative, 0 or positive in
// eax). Sorts in place, not stable. Keeps every register but eax.
void sub_004608E7() {
    LiftedFrame f = lifted_enter(CRT_QSORT);
    GuestContext& g = guest();
    const uint32_t base = g.eax, n = g.edx, size = g.ebx, routine = g.ecx;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (n > 1 && size > 0 && !sort_elements(f, base, n, size, routine)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_QSORT, sub_004608E7);

// 0x478388 delay: eax = milliseconds; the thread sleeps. Keeps every register.
void sub_00478388() {
    LiftedFrame f = lifted_enter(CRT_DELAY);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    guest_push32(g.eax);
    crt_import(f, SLOT_Sleep, 0x478398, {g.eax});
    g.eax = guest_pop32(&g.esp);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_DELAY, sub_00478388);

// 0x47812B getch: eax = the next console key's character, without echo.
// When console input fails or ends it answers -1 instead of waiting forever.
// Keeps every register but eax, and the x87 stack.
void sub_0047812B() {
    LiftedFrame f = lifted_enter(CRT_GETCH);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t record = crt_stack_alloc(INPUT_RECORD_SIZE + 4);
    const uint32_t count = record + INPUT_RECORD_SIZE;
    const uint32_t input = crt_import(f, SLOT_GetStdHandle, 0x478140, {STD_INPUT_HANDLE});
    uint32_t result = 0xFFFFFFFF;
    for (;;) {
        write_u32(count, 0);
        if (!crt_import(f, SLOT_ReadConsoleInputA, 0x478160, {input, record, 1, count}) || read_u32(count) == 0)
            break;
        if (read_u16(record + INPUT_EVENT_TYPE) == KEY_EVENT_ && read_u32(record + INPUT_KEY_DOWN) &&
            read_u8(record + INPUT_KEY_CHAR)) {
            result = read_u8(record + INPUT_KEY_CHAR);
            break;
        }
    }
    crt_stack_release(INPUT_RECORD_SIZE + 4);
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_GETCH, sub_0047812B);

// kbhit: eax = non-zero when console input holds a key-down record with a
// character (peeked, not taken). No address of its own: it runs under its
// caller's. Keeps every register but eax.
void crt_kbhit() {
    LiftedFrame f = lifted_enter(guest().current_va);
    GuestContext& g = guest();
    constexpr uint32_t PEEKED = 16;
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t records = crt_stack_alloc(PEEKED * INPUT_RECORD_SIZE + 4);
    const uint32_t count = records + PEEKED * INPUT_RECORD_SIZE;
    const ReturnVa site = ReturnVa::at(f.entry_va);
    const uint32_t input = crt_import(f, SLOT_GetStdHandle, site, {STD_INPUT_HANDLE});
    write_u32(count, 0);
    uint32_t result = 0;
    if (crt_import(f, SLOT_PeekConsoleInputA, site, {input, records, PEEKED, count})) {
        const uint32_t n = read_u32(count) < PEEKED ? read_u32(count) : PEEKED;
        for (uint32_t i = 0; i < n && !result; ++i) {
            const uint32_t r = records + i * INPUT_RECORD_SIZE;
            result = read_u16(r + INPUT_EVENT_TYPE) == KEY_EVENT_ && read_u32(r + INPUT_KEY_DOWN) &&
                     read_u8(r + INPUT_KEY_CHAR);
        }
    }
    crt_stack_release(PEEKED * INPUT_RECORD_SIZE + 4);
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
