/*
 * Answers the guest's Windows imports from one shared FakeHost, so a test can script messages,
 * keys, time and a single file, then read back what the guest sent. SetUp puts the fakes into the
 * import slots and afterwards resets the FakeHost, so a test arranges its own state once SetUp has
 * run. The heap helpers go the other way: they call the runtime's malloc, free and heap walk as
 * lifted code, with argument and result both in eax. The queue helpers work on ring buffers
 * directly in guest memory.
 */
#include "game/system/tests/system_fixture.h"

#include <algorithm>
#include <cstring>

#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/guest_vm.h"

FakeHost fake;

// The runtime's data as the image holds it: the standard streams, the digits.
void load_runtime_image_data() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // sizeof counts the terminating zero, so 37 bytes are copied.
    std::memcpy(guest_ptr(CRT_DIGITS), digits, sizeof digits);
    const uint32_t flags[3] = {STREAM_READ, STREAM_WRITE, STREAM_WRITE | STREAM_UNBUFFERED};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t s = CRT_STREAM_TABLE + i * CRT_STREAM_SIZE;
        write_u32(s + STREAM_FLAG, flags[i]);
        write_u32(s + STREAM_HANDLE, i);
    }
}

namespace {

// --- the Windows imports ----------------------------------------------------
void fake_PeekMessageA() {
    // With nothing queued the guest's record stays untouched. The second argument of bridge_return
    // matches the import's parameter count, here 5.
    if (fake.messages.empty()) return bridge_return(0, 5);
    // Only the message field at offset 4 is written; the rest of the record keeps what the guest
    // had there.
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
void fake_MessageBoxA() {
    fake.boxes.push_back({bridge_arg(0), guest_string(bridge_arg(1)), guest_string(bridge_arg(2)), bridge_arg(3)});
    bridge_return(1, 4);
}
void fake_ExitProcess() {
    // The status is recorded and the test process lives on, so a test can check it afterwards.
    fake.exits.push_back(bridge_arg(0));
    bridge_pop(1);
}

// --- under the runtime --------------------------------------------------------
inline constexpr uint32_t INVALID_HANDLE = 0xFFFFFFFF;
inline constexpr uint32_t FAKE_FILE = 0x5000;
inline constexpr uint32_t FAKE_STDIN = 0x7000;  // -10; -11 and -12 follow upwards
inline constexpr uint32_t FAKE_STDOUT = 0x7001;
inline constexpr uint32_t OPEN_EXISTING = 3;

// The real bridge, but a new region can be refused: a heap that cannot grow.
void fake_VirtualAlloc() {
    // Only a null address asks for a fresh region. Calls that name an address, such as commits
    // inside a reserved region, still reach the real bridge while regions are refused.
    if (bridge_arg(0) == 0 && fake.refuse_regions) return bridge_return(0, 4);
    imp_VirtualAlloc();
}
// The standard ids count down from -10 while the fake handles count up: -11 is 0xFFFFFFF5, the
// difference is 1, and the answer is 0x7001, FAKE_STDOUT.
void fake_GetStdHandle() { bridge_return(FAKE_STDIN + (0xFFFFFFF6u - bridge_arg(0)), 1); }
void fake_WriteFile() {
    const uint32_t n = bridge_arg(2);
    // Writes to other handles, the one for -12 included, fail with a count of 0.
    const bool ok = bridge_arg(0) == FAKE_STDOUT;
    if (ok) fake.out.append(reinterpret_cast<const char*>(guest_ptr(bridge_arg(1))), n);
    if (bridge_arg(3)) write_u32(bridge_arg(3), ok ? n : 0);
    bridge_return(ok ? 1 : 0, 5);
}
void fake_CreateFileA() {
    const bool found = guest_string(bridge_arg(0)) == FILE_NAME && bridge_arg(4) == OPEN_EXISTING;
    // Reopening rewinds the one shared position; a failed open leaves an already open file as it
    // was.
    if (found) fake.file_open = true, fake.file_pos = 0;
    bridge_return(found ? FAKE_FILE : INVALID_HANDLE, 7);
}
bool file_usable(uint32_t h) { return h == FAKE_FILE && fake.file_open; }
void fake_ReadFile() {
    const uint32_t buffer = bridge_arg(1), n = bridge_arg(2), got = bridge_arg(3);
    if (!file_usable(bridge_arg(0)) || fake.read_fails) return bridge_return(0, 5);
    const uint32_t size = static_cast<uint32_t>(fake.file.size());
    // A seek may leave the position past the end, where the subtraction would wrap, hence the test
    // first. With 10 bytes, position 8 and n = 4, k is 2; the next read gets 0 bytes and still
    // succeeds, which is how end of file shows.
    const uint32_t k = fake.file_pos < size ? std::min(n, size - fake.file_pos) : 0;
    for (uint32_t i = 0; i < k; ++i) write_u8(buffer + i, fake.file[fake.file_pos + i]);
    fake.file_pos += k;
    write_u32(got, k);
    bridge_return(1, 5);
}
void fake_SetFilePointer() {
    const uint32_t distance = bridge_arg(1), method = bridge_arg(3);
    if (!file_usable(bridge_arg(0)) || fake.seek_fails) return bridge_return(INVALID_HANDLE, 4);
    const uint32_t base = method == 0 ? 0 : method == 1 ? fake.file_pos : static_cast<uint32_t>(fake.file.size());
    // Unsigned wrap-around makes negative distances work: from the end of a 10-byte file,
    // 0xFFFFFFFE (-2) gives position 8.
    fake.file_pos = base + distance;
    bridge_return(fake.file_pos, 4);
}
void fake_CloseHandle() {
    const bool ok = file_usable(bridge_arg(0));
    fake.file_open = false;
    bridge_return(ok ? 1 : 0, 1);
}

struct SlotFake {
    uint32_t slot;  // 0: the runtime's import of that name
    // Null selects installation by slot address; otherwise SetUp installs by name and ignores the
    // slot.
    const char* name;
    LiftedFn fn;
};
const SlotFake slot_fakes[] = {
    {SLOT_PeekMessageA, nullptr, fake_PeekMessageA},
    {SLOT_TranslateMessage, nullptr, fake_TranslateMessage},
    {SLOT_DispatchMessageA, nullptr, fake_DispatchMessageA},
    {SLOT_GetFocus, nullptr, fake_GetFocus},
    {SLOT_GetAsyncKeyState, nullptr, fake_GetAsyncKeyState},
    {SLOT_QueryPerformanceCounter, nullptr, fake_QueryPerformanceCounter},
    {SLOT_timeGetTime, nullptr, fake_timeGetTime},
    {SLOT_MessageBoxA, nullptr, fake_MessageBoxA},
    {SLOT_ExitProcess, nullptr, fake_ExitProcess},
    {0, "VirtualAlloc", fake_VirtualAlloc},
    {0, "GetStdHandle", fake_GetStdHandle},
    {0, "WriteFile", fake_WriteFile},
    {0, "CreateFileA", fake_CreateFileA},
    {0, "ReadFile", fake_ReadFile},
    {0, "SetFilePointer", fake_SetFilePointer},
    {0, "CloseHandle", fake_CloseHandle},
};

// _heapwalk's record and its answers.
inline constexpr uint32_t WALK_RECORD = TEST_SCRATCH;
inline constexpr uint32_t WALK_ENTRY = 0;
inline constexpr uint32_t WALK_USEFLAG = 10;  // 0: in use
inline constexpr uint32_t WALK_OK = 0;

}  // namespace

void SystemTest::SetUp() {
    GuestTest::SetUp();
    vm_reset_for_tests();  // the heap's regions start afresh with the arena
    commit(0x400000, 0x240000);  // image, data and bss of the game
    scratch();
    // As loaded: every import slot holds its own address, so the bridges
    // that are built answer; the fakes below take over their slots.
    for (const BridgeRow& row : bridge_table) write_u32(row.slot, row.slot);
    // Has to follow the loop above, which would otherwise overwrite the fakes with the slots' own
    // addresses.
    for (const SlotFake& s : slot_fakes) {
        if (s.name) fake_import(s.name, s.fn);
        else fake_import_at(s.slot, s.fn);
    }
    load_runtime_image_data();
    // Clears what the previous test left behind, so it must come before the focus is set.
    fake = FakeHost{};
    fake.focus = MAIN_WINDOW;
    main_window.set(MAIN_WINDOW);
    pump_running.set(1);  // the image's initialised value
}

uint32_t SystemTest::guest_malloc(uint32_t n) {
    GuestCall c{.eax = n};
    return call_lifted(CRT_MALLOC, c).eax;
}

void SystemTest::guest_free(uint32_t block) {
    GuestCall c{.eax = block};
    call_lifted(CRT_FREE, c);
}

std::vector<uint32_t> SystemTest::held() {
    std::vector<uint32_t> blocks;
    // A zero entry starts the walk at the beginning; each call then continues from the entry the
    // last one left in the record. Any answer but WALK_OK ends the list.
    write_u32(WALK_RECORD + WALK_ENTRY, 0);
    for (;;) {
        GuestCall c{.eax = WALK_RECORD};
        if (call_lifted(CRT_HEAPWALK, c).eax != WALK_OK) break;
        if (read_u32(WALK_RECORD + WALK_USEFLAG) == 0) blocks.push_back(read_u32(WALK_RECORD + WALK_ENTRY));
    }
    return blocks;
}

bool SystemTest::heap_has_pages() {
    write_u32(WALK_RECORD + WALK_ENTRY, 0);
    GuestCall c{.eax = WALK_RECORD};
    return call_lifted(CRT_HEAPWALK, c).eax == WALK_OK;
}

void SystemTest::exhaust_heap() {
    // Set before the loop, or the heap would keep growing. It stays set afterwards, and the blocks
    // taken are not remembered.
    fake.refuse_regions = true;
    // Halving from 0x10000 down to 1 fills large gaps first and then the remnants too small for
    // the previous size.
    for (uint32_t n = 0x10000; n > 0; n /= 2)
        while (guest_malloc(n) != 0) {
        }
}

uint32_t SystemTest::leave_room_for(uint32_t n) {
    // Taken before the heap is exhausted and freed after it, so the hole has a known place. The
    // address returned is that of a free block.
    const uint32_t block = guest_malloc(n);
    exhaust_heap();
    guest_free(block);
    return block;
}

uint32_t SystemTest::make_queue(uint32_t va, uint32_t capacity) {
    const uint32_t base = va + QUEUE_HEADER_SIZE;
    write_u32(va + QUEUE_BASE, base);
    // Read and write positions coincide in an empty queue, so the count is what tells empty from
    // full.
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
    // Walks count entries without moving the queue's own read position. With capacity 4, reading
    // from index 2 and a count of 3, it visits 2, 3 and 0.
    for (uint32_t i = 0; i < read_u32(queue + QUEUE_COUNT); ++i) {
        out.push_back({read_u8(p), read_u32(p + ENTRY_A), read_u32(p + ENTRY_B)});
        p += ENTRY_SIZE;
        if (p == read_u32(queue + QUEUE_END)) p = read_u32(queue + QUEUE_BASE);
    }
    return out;
}

void SystemTest::write_request_table() {
    static const uint32_t bodies[39] = {
        0x43A34F, 0x43A364, 0x43A370, 0x43A381, 0x43A39B, 0x43A3AC, 0x43A3BD, 0x43A3D7, 0x43A3E8, 0x43A3F8,
        0x43A402, 0x43A417, 0x43A423, 0x43A437, 0x43A44B, 0x43A47C, 0x43A494, 0x43A4A0, 0x43A4AC, 0x43A4C1,
        0x43A4E4, 0x43A517, 0x43A63A, 0x43A63A, 0x43A528, 0x43A547, 0x43A5AD, 0x43A5C1, 0x43A587, 0x43A59A,
        0x43A561, 0x43A574, 0x43A5CF, 0x43A5D9, 0x43A5E5, 0x43A5EA, 0x43A5FC, 0x43A608, 0x43A614,
    };
    // Index i is the request's place in the table; 22 and 23 share the body 0x43A63A. The last
    // entry lands at 0x43A302.
    for (uint32_t i = 0; i < 39; ++i) write_u32(0x43A26A + 4 * i, bodies[i]);
}

void SystemTest::install_play_routing() {
    // Each queue's header and 50 entries must fit in the 0x1000 step, or it would run into the
    // next one.
    movie_notify_queue.set(make_queue(TEST_QUEUES, 50));
    input_ring.set(make_queue(TEST_QUEUES + 0x1000, 50));
    current_event_queue.set(make_queue(TEST_QUEUES + 0x2000, 50));
}
