// Loading the project database: the file into its image, or the default
// table when it is missing, then record 0 as the current project.
#include "game/crt/crt.h"
#include "game/frontend/editor/editor_project.h"

namespace {
inline constexpr uint32_t OPEN_FAILED = 0xFFFFFFFF;
inline constexpr uint32_t LOCAL_FILE_NAME = 0;  // esp + 0, 32 bytes

uint32_t actor(uint32_t record, uint32_t k) {
    return project_table_record(record) + project::ACTORS + k * project::ACTOR_SIZE;
}
}  // namespace

// 0x448F5F load_project_database: reads at most 0x25400 bytes of the
// database file into project_offset_table and project_blob, or fills the
// default table when it does not open; unpacks record 0 into
// current_project_buffer, which becomes current_project, and sets
// location_load_pending. A record 0 whose range lies outside the blob
// unpacks nothing.
void sub_00448F5F() {
    LiftedFrame f = lifted_enter(0x448F5F);
    if (stack_check(f, 48)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esp -= PROJECT_FILE_NAME_SIZE;
    for (uint32_t i = 0; i < PROJECT_FILE_NAME_SIZE; i += 4)
        write_u32(g.esp + LOCAL_FILE_NAME + i, read_u32(PROJECT_DATABASE_FILE_NAME + i));
    project_database_modified.set(0);
    guest_push32(OPEN_READ_BINARY);
    guest_push32(g.esp + 4 + LOCAL_FILE_NAME);
    call_direct_leaf(f, ReturnVa::at(0x448F9A), crt_open);
    g.esp += 8;
    if (g.eax == OPEN_FAILED) {
        if (call_direct(f, 0x448FA6, init_project_table)) return;
    } else {
        g.esi = g.eax;  // the handle
        crt_call(f, ReturnVa::at(0x448FBD), crt_read, g.esi, PROJECT_OFFSET_TABLE, PROJECT_IMAGE_SIZE);
        crt_call(f, ReturnVa::at(0x448FC4), crt_close, g.esi);
    }
    const bool sound = packed_record_sound(0);
    g.eax = CURRENT_PROJECT_BUFFER;
    g.edx = PROJECT_BLOB + (sound ? project_offset(0) : 0);
    g.ebx = sound ? project_offset(1) - project_offset(0) : 0;
    if (call_direct(f, 0x448FEF, unpack_zero_runs)) return;
    current_project.set(CURRENT_PROJECT_BUFFER);
    location_load_pending.set(1);
    g.esp += PROJECT_FILE_NAME_SIZE;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448F5F, sub_00448F5F);

// 0x448C6D init_project_table: clears project_table and names each record,
// its zones and both names of its actors with default_record_name; every
// record stays free.
void sub_00448C6D() {
    LiftedFrame f = lifted_enter(0x448C6D);
    if (stack_check(f, 20)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    crt_call(f, ReturnVa::at(0x448C8A), crt_memset, project_table_base(), 0, PROJECT_COUNT * PROJECT_BYTES);
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(PROJECT_COUNT); ++g.esi) {
        crt_call(f, ReturnVa::at(0x448CB0), crt_strcpy, project_table_record(g.esi) + project::NAME,
                 DEFAULT_RECORD_NAME);
        for (g.edi = 0; g.edi < project::ZONE_COUNT; ++g.edi)
            crt_call(f, ReturnVa::at(0x448CD5), crt_strcpy,
                     project_table_record(g.esi) + project::ZONES + g.edi * project::ZONE_SIZE + project::ENTRY_NAME,
                     DEFAULT_RECORD_NAME);
        for (g.edi = 0; g.edi < project::ACTOR_COUNT; ++g.edi) {
            crt_call(f, ReturnVa::at(0x448D0A), crt_strcpy, actor(g.esi, g.edi) + project::ENTRY_NAME,
                     DEFAULT_RECORD_NAME);
            crt_call(f, ReturnVa::at(0x448D1F), crt_strcpy, actor(g.esi, g.edi) + project::ENTRY_SECOND_NAME,
                     DEFAULT_RECORD_NAME);
        }
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448C6D, sub_00448C6D);

// 0x44900A project_database_shutdown: nothing to give back.
void sub_0044900A() {
    LiftedFrame f = lifted_enter(0x44900A);
    if (stack_check(f, 32)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x44900A, sub_0044900A);
