#include "game/system/tests/system_fixture.h"

#include <cstdlib>

#include "runtime/bridges.h"
#include "runtime/dispatch.h"

FakeHost fake;

namespace {

// --- the Windows imports ----------------------------------------------------
void fake_PeekMessageA() {
    if (fake.messages.empty()) return bridge_return(0, 5);
    write_u32(bridge_arg(0) + 4, fake.messages.front());
    fake.messages.pop_front();
    bridge_return(1, 5);
}
void fake_TranslateMessage() {
    ++fake.translated;
    bridge_return(0, 1);
}
void fake_DispatchMessageA() {
    fake.dispatched.push_back(read_u32(bridge_arg(0) + 4));
    bridge_return(0, 1);
}
void fake_GetFocus() { bridge_return(fake.focus, 0); }
void fake_GetAsyncKeyState() {
    ++fake.key_queries;
    bridge_return(fake.keys[bridge_arg(0) & 0xFF], 1);
}
void fake_QueryPerformanceCounter() {
    write_u32(bridge_arg(0), static_cast<uint32_t>(fake.counter));
    write_u32(bridge_arg(0) + 4, static_cast<uint32_t>(fake.counter >> 32));
    bridge_return(1, 1);
}
void fake_timeGetTime() { bridge_return(fake.now_ms, 0); }
std::string guest_string(uint32_t va) { return reinterpret_cast<const char*>(guest_ptr(va)); }
void fake_MessageBoxA() {
    fake.boxes.push_back({bridge_arg(0), guest_string(bridge_arg(1)), guest_string(bridge_arg(2)), bridge_arg(3)});
    bridge_return(1, 4);
}
void fake_ExitProcess() {
    fake.exits.push_back(bridge_arg(0));
    bridge_pop(1);
}

struct SlotFake {
    uint32_t slot;
    LiftedFn fn;
};
const SlotFake slot_fakes[] = {
    {SLOT_PeekMessageA, fake_PeekMessageA},     {SLOT_TranslateMessage, fake_TranslateMessage},
    {SLOT_DispatchMessageA, fake_DispatchMessageA}, {SLOT_GetFocus, fake_GetFocus},
    {SLOT_GetAsyncKeyState, fake_GetAsyncKeyState}, {SLOT_QueryPerformanceCounter, fake_QueryPerformanceCounter},
    {SLOT_timeGetTime, fake_timeGetTime},       {SLOT_MessageBoxA, fake_MessageBoxA},
    {SLOT_ExitProcess, fake_ExitProcess},
};
constexpr uint32_t SLOT_FAKES = sizeof slot_fakes / sizeof slot_fakes[0];
uint32_t first_handle;  // handles of slot_fakes, registered once per process

// --- stand-ins for the guest C runtime ------------------------------------------
void standin_chk() {
    LiftedFrame f = lifted_enter(CRT_CHK);
    lifted_return(f, 4);
}
void standin_malloc() {
    LiftedFrame f = lifted_enter(CRT_MALLOC);
    GuestContext& g = guest();
    if (fake.malloc_calls++ == fake.malloc_fail_at) {
        g.eax = 0;
    } else {
        const uint32_t block = fake.heap_next;
        fake.heap_next += (g.eax + 15) & ~15u;
        g.eax = block;
    }
    lifted_return(f);
}
void standin_free() {
    LiftedFrame f = lifted_enter(CRT_FREE);
    fake.freed.push_back(guest().eax);
    lifted_return(f);
}
// exit ends the process through ExitProcess; the fake one comes back.
void standin_exit() {
    LiftedFrame f = lifted_enter(CRT_EXIT);
    guest_push32(guest().eax);
    if (call_indirect(f, read_u32(SLOT_ExitProcess), CRT_EXIT + 0x20)) return;
    lifted_return(f);
}
void standin_printf() {
    LiftedFrame f = lifted_enter(CRT_PRINTF);
    fake.printed.push_back(read_u32(guest().esp + 4));
    lifted_return(f);
}
void standin_heapmin() {
    LiftedFrame f = lifted_enter(CRT_HEAPMIN);
    ++fake.heapmin_calls;
    guest().eax = 0;
    lifted_return(f);
}
// The record's offset counts entries here: 0 starts, i + 1 is after entry i.
void standin_heapwalk() {
    LiftedFrame f = lifted_enter(CRT_HEAPWALK);
    GuestContext& g = guest();
    const uint32_t i = read_u32(g.eax);
    if (i >= fake.heap.size()) {
        g.eax = 1;
    } else {
        write_u32(g.eax, i + 1);
        write_u32(g.eax + 6, fake.heap[i].size);
        write_u32(g.eax + 10, fake.heap[i].free_flag);
        g.eax = 0;
    }
    lifted_return(f);
}
void standin_memset() {
    LiftedFrame f = lifted_enter(CRT_MEMSET);
    GuestContext& g = guest();
    for (uint32_t i = 0; i < g.ebx; ++i) write_u8(g.eax + i, static_cast<uint8_t>(g.edx));
    lifted_return(f);
}
void standin_abs() {
    LiftedFrame f = lifted_enter(CRT_ABS);
    GuestContext& g = guest();
    const int32_t v = static_cast<int32_t>(g.eax);
    if (v < 0) g.eax = 0u - g.eax;
    lifted_return(f);
}
void standin_file() {
    LiftedFrame f = lifted_enter(guest().current_va);
    guest().eax = fake.file_result;
    lifted_return(f);
}

struct StandIn {
    uint32_t va;
    LiftedFn fn;
};
const StandIn stand_ins[] = {
    {CRT_CHK, standin_chk},         {CRT_MALLOC, standin_malloc},     {CRT_FREE, standin_free},
    {CRT_EXIT, standin_exit},       {CRT_PRINTF, standin_printf},     {CRT_HEAPMIN, standin_heapmin},
    {CRT_HEAPWALK, standin_heapwalk}, {CRT_MEMSET, standin_memset},   {CRT_ABS, standin_abs},
    {CRT_OPEN, standin_file},       {CRT_READ, standin_file},         {CRT_LSEEK, standin_file},
    {CRT_CLOSE, standin_file},
};
bool stand_ins_registered;

}  // namespace

bool SystemTest::runtime_stand_ins() { return lookup_lifted_function(CRT_MALLOC) == standin_malloc; }

void SystemTest::SetUp() {
    GuestTest::SetUp();
    if (!stand_ins_registered) {
        stand_ins_registered = true;
        for (const StandIn& s : stand_ins)
            if (lookup_lifted_function(s.va) == nullptr) lifted_register(s.va, s.fn);
        ASSERT_EQ(lifted_table_finalize(), 1);
        LiftedFn fns[SLOT_FAKES];
        for (uint32_t i = 0; i < SLOT_FAKES; ++i) fns[i] = slot_fakes[i].fn;
        first_handle = host_callback_count() + HOST_CALLBACK_BASE;
        ASSERT_NE(register_host_callbacks(fns, SLOT_FAKES), 0u);
    }
    commit(0x400000, 0x240000);  // image, data and bss of the game
    commit(TEST_HEAP, 0x100000);
    // As loaded: every import slot holds its own address, so the bridges
    // that are built answer; the fakes below take over their slots.
    for (const BridgeRow& row : bridge_table) write_u32(row.slot, row.slot);
    for (uint32_t i = 0; i < SLOT_FAKES; ++i) write_u32(slot_fakes[i].slot, first_handle + i);
    fake = FakeHost{};
    fake.heap_next = TEST_HEAP;
    fake.focus = MAIN_WINDOW;
    main_window.set(MAIN_WINDOW);
    pump_running.set(1);  // the image's initialised value
}

uint32_t SystemTest::make_queue(uint32_t va, uint32_t capacity) {
    const uint32_t base = va + QUEUE_HEADER_SIZE;
    write_u32(va + QUEUE_BASE, base);
    write_u32(va + QUEUE_WRITE, base);
    write_u32(va + QUEUE_READ, base);
    write_u32(va + QUEUE_END, base + ENTRY_SIZE * capacity);
    write_u32(va + QUEUE_COUNT, 0);
    write_u32(va + QUEUE_CAPACITY, capacity);
    return va;
}

std::vector<SystemTest::Entry> SystemTest::entries(uint32_t queue) {
    std::vector<Entry> out;
    uint32_t p = read_u32(queue + QUEUE_READ);
    for (uint32_t i = 0; i < read_u32(queue + QUEUE_COUNT); ++i) {
        out.push_back({read_u8(p), read_u32(p + ENTRY_A), read_u32(p + ENTRY_B)});
        p += ENTRY_SIZE;
        if (p == read_u32(queue + QUEUE_END)) p = read_u32(queue + QUEUE_BASE);
    }
    return out;
}

void SystemTest::write_text(uint32_t va, const char* text) {
    for (uint32_t i = 0;; ++i) {
        write_u8(va + i, static_cast<uint8_t>(text[i]));
        if (!text[i]) break;
    }
}

void SystemTest::write_request_table() {
    static const uint32_t bodies[39] = {
        0x43A34F, 0x43A364, 0x43A370, 0x43A381, 0x43A39B, 0x43A3AC, 0x43A3BD, 0x43A3D7, 0x43A3E8, 0x43A3F8,
        0x43A402, 0x43A417, 0x43A423, 0x43A437, 0x43A44B, 0x43A47C, 0x43A494, 0x43A4A0, 0x43A4AC, 0x43A4C1,
        0x43A4E4, 0x43A517, 0x43A63A, 0x43A63A, 0x43A528, 0x43A547, 0x43A5AD, 0x43A5C1, 0x43A587, 0x43A59A,
        0x43A561, 0x43A574, 0x43A5CF, 0x43A5D9, 0x43A5E5, 0x43A5EA, 0x43A5FC, 0x43A608, 0x43A614,
    };
    for (uint32_t i = 0; i < 39; ++i) write_u32(0x43A26A + 4 * i, bodies[i]);
}

void SystemTest::install_play_routing() {
    movie_notify_queue.set(make_queue(TEST_QUEUES, 50));
    input_ring.set(make_queue(TEST_QUEUES + 0x1000, 50));
    current_event_queue.set(make_queue(TEST_QUEUES + 0x2000, 50));
}
