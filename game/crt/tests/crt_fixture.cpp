/*
 * Stands in for the Windows calls that the guest runtime makes, so its routines can be tested
 * without real files, console input or waiting. CrtTest::SetUp resets the shared record named
 * fake, commits guest memory and puts the fake functions in the import slots. A tested routine
 * then calls through a slot; the function there reads its arguments with bridge_arg, works on the
 * record and answers with bridge_return. Tests prepare the record after SetUp and inspect it after
 * the call. The two call helpers also check that the routine kept its registers and the stack
 * pointer.
 */
#include "game/crt/tests/crt_fixture.h"

#include <algorithm>
#include <cstring>

#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/arena.h"

FakeWorld fake;

namespace {

// Handles count up from FAKE_FILE_BASE over 16 slots, so 0x5003 is open[3]. A handle outside that
// range, or one whose slot is closed, gives null, which the callers turn into a failure result.
FakeWorld::Open* open_of(uint32_t h) {
    if (h < FAKE_FILE_BASE || h >= FAKE_FILE_BASE + 16) return nullptr;
    FakeWorld::Open& o = fake.open[h - FAKE_FILE_BASE];
    return o.in_use ? &o : nullptr;
}

// With an address it works inside an earlier reservation and answers 0 if none holds it; with
// address 0 it reserves a new region. vm_next only moves upward, so released addresses are not
// handed out again.
void fake_VirtualAlloc() {
    const uint32_t address = bridge_arg(0), size = bridge_arg(1), type = bridge_arg(2);
    uint32_t result = 0;
    if (address) {
        for (auto& [base, length] : fake.regions)
            if (address >= base && address < base + length) {
                // Covers whole 4096-byte pages but stops at the region's end: address 0x1000010
                // with size 0x1000 gives 0x1000000 up to 0x1002000.
                const uint32_t end = std::min(base + length, (address + size + 4095) & ~4095u);
                if (type & MEM_COMMIT) arena_commit(address & ~4095u, end - (address & ~4095u));
                ++fake.vm_commit_calls;
                result = address & ~4095u;
            }
    } else if (size) {
        // Reservations grow in 64 KB steps, so a size of 1 takes 0x10000 bytes.
        const uint32_t rounded = (size + 0xFFFF) & ~0xFFFFu;
        // A test can lower vm_row_limit or vm_end to make a reservation fail with 0. The sum is
        // taken in 64 bits so that it cannot wrap below vm_end.
        if (fake.vm_rows < fake.vm_row_limit && uint64_t{fake.vm_next} + rounded <= fake.vm_end) {
            result = fake.vm_next;
            fake.vm_next += rounded;
            ++fake.vm_rows;
            fake.regions.push_back({result, rounded});
            if (type & MEM_COMMIT) arena_commit(result, rounded);
        }
    }
    bridge_return(result, 4);
}

void fake_VirtualFree() {
    const uint32_t address = bridge_arg(0), size = bridge_arg(1), type = bridge_arg(2);
    uint32_t ok = 0;
    for (auto& [base, length] : fake.regions) {
        if (address < base || address >= base + length) continue;
        vm_lock();
        // Type 0x8000 drops the whole region whatever size was passed, while 0x4000 drops only the
        // pages the range touches. The region stays in the list either way.
        if (type & 0x8000) {
            ok = arena_decommit(base, uint64_t{base} + length);
            ++fake.vm_release_calls;
        } else if (type & 0x4000) {
            ok = arena_decommit(address & ~4095u, (uint64_t{address} + size + 4095) & ~uint64_t{4095});
            ++fake.vm_decommit_calls;
        }
        vm_unlock();
    }
    bridge_return(ok, 3);
}

void fake_CreateFileA() {
    const std::string name = guest_string(bridge_arg(0));
    const uint32_t disposition = bridge_arg(4);
    ++fake.create_calls;
    const bool exists = fake.files.count(name) != 0;
    uint32_t result = INVALID_HANDLE;
    // Disposition 1 needs a name not yet taken, 2 and 4 accept any name, and the rest need an
    // existing file.
    const bool ok = disposition == 1 ? !exists : disposition == 2 || disposition == 4 ? true : exists;
    if (ok) {
        // Indexing the map is also what creates a new file; for an existing one, only 2 and 5
        // empty it.
        if (disposition == 2 || disposition == 5 || !exists) fake.files[name].clear();
        for (uint32_t i = 0; i < 16; ++i)
            if (!fake.open[i].in_use) {
                fake.open[i] = {name, 0, true};
                result = FAKE_FILE_BASE + i;
                break;
            }
    }
    bridge_return(result, 7);
}

void fake_ReadFile() {
    const uint32_t h = bridge_arg(0), buffer = bridge_arg(1), n = bridge_arg(2), got = bridge_arg(3);
    ++fake.read_calls;
    uint32_t ok = 0;
    if (h == FAKE_STDIN) {
        // Success with zero bytes is how ReadFile reports the end of input.
        write_u32(got, 0);
        ok = 1;
    } else if (FakeWorld::Open* o = open_of(h)) {
        const std::vector<uint8_t>& data = fake.files[o->name];
        // A seek may have left the position past the end, where the unsigned subtraction would
        // wrap.
        const uint32_t avail = o->pos < data.size() ? static_cast<uint32_t>(data.size()) - o->pos : 0;
        const uint32_t k = std::min(avail, n);
        if (k) std::memcpy(guest_ptr(buffer), data.data() + o->pos, k);
        o->pos += k;
        write_u32(got, k);
        ok = 1;
    }
    bridge_return(ok, 5);
}

void fake_WriteFile() {
    const uint32_t h = bridge_arg(0), buffer = bridge_arg(1), n = bridge_arg(2), put = bridge_arg(3);
    const std::string bytes(reinterpret_cast<const char*>(guest_ptr(buffer)), n);
    uint32_t ok = 1;
    if (h == FAKE_STDOUT) {
        fake.out += bytes;
    } else if (h == FAKE_STDERR) {
        fake.err += bytes;
    } else if (FakeWorld::Open* o = open_of(h)) {
        std::vector<uint8_t>& data = fake.files[o->name];
        // A write beyond the end fills the gap with zeros, because resize adds zero bytes.
        if (data.size() < o->pos + n) data.resize(o->pos + n);
        std::memcpy(data.data() + o->pos, bytes.data(), n);
        o->pos += n;
    } else {
        ok = 0;
    }
    if (put) write_u32(put, ok ? n : 0);
    bridge_return(ok, 5);
}

void fake_SetFilePointer() {
    const uint32_t h = bridge_arg(0), method = bridge_arg(3);
    const int32_t distance = static_cast<int32_t>(bridge_arg(1));
    uint32_t result = 0xFFFFFFFF;
    if (FakeWorld::Open* o = open_of(h)) {
        // A method other than 0 or 1 counts from the end. Using 64 bits lets a target before the
        // start show up as negative, and the position then stays where it was.
        const int64_t base = method == 0 ? 0 : method == 1 ? o->pos : static_cast<int64_t>(fake.files[o->name].size());
        const int64_t target = base + distance;
        if (target >= 0) {
            o->pos = static_cast<uint32_t>(target);
            result = o->pos;
        }
    }
    bridge_return(result, 4);
}

void fake_CloseHandle() {
    ++fake.close_calls;
    FakeWorld::Open* o = open_of(bridge_arg(0));
    if (o) o->in_use = false;
    bridge_return(o ? 1 : 0, 1);
}

void fake_GetStdHandle() {
    const uint32_t which = bridge_arg(0);
    bridge_return(which == 0xFFFFFFF6 ? FAKE_STDIN : which == 0xFFFFFFF5 ? FAKE_STDOUT : FAKE_STDERR, 1);
}

void fake_DeleteFileA() { bridge_return(fake.files.erase(guest_string(bridge_arg(0))) ? 1 : 0, 1); }

void fake_ExitProcess() {
    // Only recorded, so the test process lives on, unlike with the real call.
    fake.exit_code = static_cast<int>(bridge_arg(0));
    ++fake.exit_calls;
    bridge_pop(1);
}

void fake_SetCurrentDirectoryA() {
    fake.current_dir = guest_string(bridge_arg(0));
    // The name "missing" is stored like any other but reported as a failure, which gives tests a
    // directory that cannot be entered.
    bridge_return(fake.current_dir != "missing" ? 1 : 0, 1);
}

void fake_Sleep() {
    fake.slept += bridge_arg(0);
    bridge_pop(1);
}

void fake_GetModuleHandleA() { bridge_return(bridge_arg(0) == 0 ? IMAGE_BASE : 0, 1); }

// Fills the find record from the entry at find_pos and steps on, so callers must first check that
// an entry is left. The size is derived from the name: A.TXT gets 5 * 100 = 500.
void put_find_data(uint32_t data) {
    const auto& [name, attributes] = fake.dir[fake.find_pos++];
    std::memset(guest_ptr(data), 0, 320);
    write_u32(data, attributes);
    write_u32(data + 20, 0x12345678);  // last write, low half
    write_u32(data + 32, static_cast<uint32_t>(name.size()) * 100);
    write_guest_string(data + 44, 260, name.c_str());
}

void fake_FindFirstFileA() {
    // The search pattern is not looked at, and the single cursor allows one search at a time.
    fake.find_pos = 0;
    if (fake.dir.empty()) return bridge_return(INVALID_HANDLE, 2);
    put_find_data(bridge_arg(1));
    bridge_return(FAKE_FIND, 2);
}

void fake_FindNextFileA() {
    if (bridge_arg(0) != FAKE_FIND || fake.find_pos >= fake.dir.size()) return bridge_return(0, 2);
    put_find_data(bridge_arg(1));
    bridge_return(1, 2);
}

void fake_FindClose() {
    ++fake.find_closes;
    bridge_return(1, 1);
}

void fake_FileTimeToLocalFileTime() {
    // Adding 1 makes the conversion visible to tests: 0x12345678 becomes 0x12345679, which
    // FileTimeToDosDateTime splits into 0x1234 and 0x5679.
    write_u32(bridge_arg(1), read_u32(bridge_arg(0)) + 1);
    write_u32(bridge_arg(1) + 4, 0);
    bridge_return(1, 2);
}

void fake_FileTimeToDosDateTime() {
    const uint32_t t = read_u32(bridge_arg(0));
    write_u16(bridge_arg(1), static_cast<uint16_t>(t >> 16));  // date
    write_u16(bridge_arg(2), static_cast<uint16_t>(t));        // time
    bridge_return(1, 3);
}

void fake_ReadConsoleInputA() {
    const uint32_t record = bridge_arg(1), count = bridge_arg(3);
    // With no keys left the call fails at once instead of waiting for input.
    if (fake.console_in.empty()) return bridge_return(0, 4);
    std::memset(guest_ptr(record), 0, 20);
    write_u16(record, 1);
    write_u32(record + 4, 1);
    write_u8(record + 14, static_cast<uint8_t>(fake.console_in[0]));
    fake.console_in.erase(0, 1);
    write_u32(count, 1);
    bridge_return(1, 4);
}

struct FakeSlot {
    uint32_t slot;
    LiftedFn fn;
};
// SetUp installs these rows, so a new fake has no effect until it gets one here.
const FakeSlot fake_slots[] = {
    {SLOT_VirtualAlloc, fake_VirtualAlloc},
    {SLOT_VirtualFree, fake_VirtualFree},
    {SLOT_CreateFileA, fake_CreateFileA},
    {SLOT_ReadFile, fake_ReadFile},
    {SLOT_WriteFile, fake_WriteFile},
    {SLOT_SetFilePointer, fake_SetFilePointer},
    {SLOT_CloseHandle, fake_CloseHandle},
    {SLOT_GetStdHandle, fake_GetStdHandle},
    {SLOT_DeleteFileA, fake_DeleteFileA},
    {SLOT_ExitProcess, fake_ExitProcess},
    {SLOT_SetCurrentDirectoryA, fake_SetCurrentDirectoryA},
    {SLOT_Sleep, fake_Sleep},
    {0x49C378, fake_GetModuleHandleA},
    {SLOT_FindFirstFileA, fake_FindFirstFileA},
    {SLOT_FindNextFileA, fake_FindNextFileA},
    {SLOT_FindClose, fake_FindClose},
    {SLOT_FileTimeToLocalFileTime, fake_FileTimeToLocalFileTime},
    {SLOT_FileTimeToDosDateTime, fake_FileTimeToDosDateTime},
    {SLOT_ReadConsoleInputA, fake_ReadConsoleInputA},
};
const char digit_table[] = "0123456789abcdefghijklmnopqrstuvwxyz";

}  // namespace

void CrtTest::SetUp() {
    GuestTest::SetUp();
    // Drops the files, handles, counters and captured output of the previous test, so tests must
    // fill the record after SetUp.
    fake = FakeWorld{};
    commit(0x49C000, 0x1000);      // import slots
    commit(0x4AA000, 0x3000);      // the runtime's data
    scratch();
    for (const FakeSlot& s : fake_slots) fake_import_at(s.slot, s.fn);
    // The standard streams as the image holds them.
    const uint32_t flags[3] = {STREAM_READ, STREAM_WRITE, STREAM_WRITE | STREAM_UNBUFFERED};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t s = CRT_STREAM_TABLE + i * CRT_STREAM_SIZE;
        write_u32(s + STREAM_FLAG, flags[i]);
        write_u32(s + STREAM_HANDLE, i);
    }
    std::memcpy(guest_ptr(CRT_DIGITS), digit_table, sizeof digit_table);
}

void CrtTest::TearDown() { GuestTest::TearDown(); }

// Overwrites esi, edi and ebp with marker values, so a caller chooses only eax, edx, ebx and ecx.
// eax may change in any case, another register only when named in changed.
GuestCall CrtTest::call_keeping(uint32_t va, GuestCall c, uint32_t changed) {
    SCOPED_TRACE(::testing::Message() << "routine 0x" << std::hex << va);
    c.esi = 0x51515151, c.edi = 0xD1D1D1D1, c.ebp = 0xB9B9B9B9;
    const GuestCall r = call_lifted(va, c);
    expect_registers_kept(c, r, changed | CHANGES_EAX);
    EXPECT_EQ(r.esp, c.esp);
    return r;
}

// Under cdecl the caller removes the arguments, so a callee that popped them would be caught by
// the esp check. The register check goes further than the usual convention: ecx and edx must be
// kept too.
uint32_t CrtTest::call_cdecl(uint32_t va, std::vector<uint32_t> words) {
    SCOPED_TRACE(::testing::Message() << "routine 0x" << std::hex << va);
    GuestCall c{.edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC, .esi = 0x5151, .edi = 0xD1D1, .ebp = 0xB9B9};
    c.stack = std::move(words);
    const GuestCall r = call_lifted(va, c);
    EXPECT_EQ(r.esp, c.esp) << "cdecl callee left esp moved";
    expect_registers_kept(c, r, CHANGES_EAX);
    return r.eax;
}
