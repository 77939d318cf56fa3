// The current project and selection by name in the packed records.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/editor/editor_project.h"

namespace {

inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
inline constexpr uint32_t NONE = PROJECT_COUNT;
inline constexpr uint32_t PREVIOUS_NAME_SIZE = 32;

struct SearchSites {
    uint32_t compare, clear, unpack;
};
inline constexpr SearchSites DIRECT{0x449C4A, 0x449C95, 0x449CB2};
inline constexpr SearchSites FALLBACK{0x449D1E, 0x449D5A, 0x449D77};

// The first packed record whose start equals the name, in edi (NONE when
// there is none). A record whose range lies outside the blob is passed over.
void search(LiftedFrame& f, GuestContext& g, uint32_t name, const SearchSites& s) {
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(PROJECT_COUNT); ++g.edi) {
        if (!packed_record_sound(g.edi)) continue;
        if (crt_call(f, ReturnVa::at(s.compare), crt_strcmp, name, PROJECT_BLOB + project_offset(g.edi)) == 0)
            return;
    }
}

// Record edi into selected_project_buffer: at most one record is cleared
// and unpacked. True when unwound.
[[nodiscard]] bool unpack_found(LiftedFrame& f, GuestContext& g, const SearchSites& s) {
    const uint32_t length = project_offset(g.edi + 1) - project_offset(g.edi);
    crt_call(f, ReturnVa::at(s.clear), crt_memset, SELECTED_PROJECT_BUFFER, 0,
             length < PROJECT_BYTES ? length : PROJECT_BYTES);
    g.eax = SELECTED_PROJECT_BUFFER;
    g.edx = PROJECT_BLOB + project_offset(g.edi);
    g.ebx = project_offset(g.edi + 1) - project_offset(g.edi);
    return call_direct(f, ReturnVa::at(s.unpack), unpack_zero_runs);
}

// The previous name into the caller's buffer, cut to the length of the
// caller's own string: the buffer may be a narrow field (a zone's 12 bytes).
void copy_back(LiftedFrame& f, uint32_t name) {
    const uint32_t room = crt_host_strlen(name);
    if (crt_host_strlen(PREVIOUS_PROJECT_NAME) <= room) {
        crt_call(f, ReturnVa::at(0x449CF0), crt_strcpy, name, PREVIOUS_PROJECT_NAME);
        return;
    }
    for (uint32_t i = 0; i < room; ++i) write_u8(name + i, read_u8(PREVIOUS_PROJECT_NAME + i));
    write_u8(name + room, 0);
}

// The name of the location being left into previous_project_name; a name
// without a terminator in reach (a damaged record) is cut to its 31
// characters instead of running over the offset table behind it.
void keep_previous_name(LiftedFrame& f, uint32_t name) {
    uint32_t n = 0;
    while (n < PREVIOUS_NAME_SIZE && read_u8(name + n) != 0) ++n;
    if (n < PREVIOUS_NAME_SIZE) {
        crt_call(f, ReturnVa::at(0x449C75), crt_strcpy, PREVIOUS_PROJECT_NAME, name);
        return;
    }
    for (uint32_t i = 0; i + 1 < PREVIOUS_NAME_SIZE; ++i) write_u8(PREVIOUS_PROJECT_NAME + i, read_u8(name + i));
    write_u8(PREVIOUS_PROJECT_NAME + PREVIOUS_NAME_SIZE - 1, 0);
}

}  // namespace

// 0x449BF9 select_project_by_name: eax = name; eax = selected_project_buffer
// with the first packed record of that name unpacked into it, or 0. The
// default name, or with the editor off a name not found, selects the project
// that was current at the last direct selection (previous_project_selected =
// 1). The in-use bit is not looked at.
void sub_00449BF9() {
    LiftedFrame f = lifted_enter(0x449BF9);
    if (stack_check(f, 20)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esi = g.eax;  // the name
    previous_project_selected.set(0);
    uint32_t result = 0;
    if (crt_call(f, ReturnVa::at(0x449C1C), crt_strcmp, g.esi, DEFAULT_RECORD_NAME) != 0) {
        search(f, g, g.esi, DIRECT);
        if (g.edi != NONE) {
            // The name of the location being left, before the buffer is
            // written: current_project may point at it.
            if (current_project.get() != 0) keep_previous_name(f, current_project.get() + project::NAME);
            if (unpack_found(f, g, DIRECT)) return;
            result = SELECTED_PROJECT_BUFFER;
            goto done;
        }
    }
    if (editor_active.get() != 0) goto done;
    copy_back(f, g.esi);
    search(f, g, PREVIOUS_PROJECT_NAME, FALLBACK);
    if (g.edi != NONE) {
        if (unpack_found(f, g, FALLBACK)) return;
        previous_project_selected.set(1);
        result = SELECTED_PROJECT_BUFFER;
    }
done:
    g.eax = result;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449BF9, sub_00449BF9);

// 0x449DD5 clear_current_project: current_project_buffer all 0 but its in-use
// bit.
void sub_00449DD5() {
    LiftedFrame f = lifted_enter(0x449DD5);
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    crt_call(f, ReturnVa::at(0x449DF1), crt_memset, CURRENT_PROJECT_BUFFER, 0, PROJECT_BYTES);
    write_u8(CURRENT_PROJECT_BUFFER + project::FLAGS, read_u8(CURRENT_PROJECT_BUFFER + project::FLAGS) | 1);
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449DD5, sub_00449DD5);

// 0x449E0E set_current_project: eax = a Project record, copied into
// current_project_buffer; current_project is the caller's.
void sub_00449E0E() {
    LiftedFrame f = lifted_enter(0x449E0E);
    if (stack_check(f, 12)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    crt_call(f, ReturnVa::at(0x449E2A), crt_memcpy, CURRENT_PROJECT_BUFFER, g.eax, PROJECT_BYTES);
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449E0E, sub_00449E0E);

// 0x449E44 copy_current_project: eax = a record, which receives
// current_project_buffer.
void sub_00449E44() {
    LiftedFrame f = lifted_enter(0x449E44);
    if (stack_check(f, 12)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    crt_call(f, ReturnVa::at(0x449E60), crt_memcpy, g.eax, CURRENT_PROJECT_BUFFER, PROJECT_BYTES);
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449E44, sub_00449E44);
