// The resource archive's blocks, read strictly in file order: the main
// block unpacked at once, then the packed and the entry blocks held back to
// back in the work buffer and unpacked by name. Every unpack is bounded by
// its payload and by the caller's room in ebx.
#include "game/crt/crt.h"
#include "game/loading/loading.h"

namespace {

// The readers' frame: the 5-byte block header.
inline constexpr uint32_t HEADER_LOCALS = 8;
inline constexpr uint8_t TYPE_MAIN = 1, TYPE_PACKED = 2, TYPE_ENTRY = 3;

// One block set's tables.
struct BlockSet {
    uint8_t type;
    GuestGlobal<uint32_t> count;
    uint32_t data, size, names, name_size;
};
inline constexpr BlockSet PACKED{TYPE_PACKED, archive_packed_count, ARCHIVE_PACKED_DATA, ARCHIVE_PACKED_SIZE,
                                 ARCHIVE_PACKED_NAMES, ARCHIVE_PACKED_NAME_SIZE};
inline constexpr BlockSet ENTRIES{TYPE_ENTRY, archive_entries, ARCHIVE_ENTRY_DATA, ARCHIVE_ENTRY_SIZE,
                                  ARCHIVE_ENTRY_NAMES, ARCHIVE_ENTRY_NAME_SIZE};

// lz_decompress(source, destination) bounded by the payload's end and the
// room; answers true when a callee discarded the frame.
bool unpack(LiftedFrame& f, ReturnVa site, uint32_t source, uint32_t payload, uint32_t destination,
            uint32_t room) {
    GuestContext& g = guest();
    lz_bound_next_call(uint64_t{source} + payload, uint64_t{destination} + room);
    guest_push32(destination);
    guest_push32(source);
    if (call_direct(f, site, lz_decompress)) return true;
    g.esp += 8;
    return false;
}

// Reads one set's blocks into the work buffer from its start: eax = 1 when
// all were read, else 0 with the earlier blocks recorded. A length below 5
// or a payload ending past the buffer is refused.
void load_blocks(uint32_t va, uint32_t frame, const BlockSet& set) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.esp -= HEADER_LOCALS;
    g.eax = 0;
    if (archive_open_flag.get() != 0) {
        g.esi = archive_work_buffer.get();  // write position
        for (g.edi = 0; g.edi < set.count.get(); ++g.edi) {
            if (crt_call(f, ReturnVa::at(va + 0x3A), crt_read, archive_file_handle.get(), g.esp,
                         ARCHIVE_BLOCK_HEADER) != ARCHIVE_BLOCK_HEADER)
                goto failed;
            if (read_u8(g.esp) != set.type) goto failed;
            const uint32_t length = read_u32(g.esp + 1);
            if (length < ARCHIVE_BLOCK_HEADER) goto failed;
            const uint32_t payload = length - ARCHIVE_BLOCK_HEADER;
            if (uint64_t{g.esi - archive_work_buffer.get()} + payload > ARCHIVE_WORK_SIZE) goto failed;
            if (crt_call(f, ReturnVa::at(va + 0x7C), crt_read, archive_file_handle.get(), g.esi, payload) != payload)
                goto failed;
            write_u32(set.data + 4 * g.edi, g.esi);
            write_u32(set.size + 4 * g.edi, payload);
            g.esi += payload;
        }
        g.eax = 1;
        goto done;
    }
failed:
    g.eax = 0;
done:
    g.esp += HEADER_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}

// Finds the upper-cased name (eax) in the set (the whole name, or the
// first `compare` characters when non-zero) and unpacks its block at edx
// within ebx bytes: eax = bytes unpacked, or 0 when not open, not found or
// the block never read.
void unpack_named(uint32_t va, uint32_t frame, const BlockSet& set, uint32_t compare) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    guest_push32(g.edx);  // destination, at [esp]
    g.esi = g.eax;        // name
    g.ebp = g.ebx;        // room
    g.eax = 0;
    if (archive_open_flag.get() != 0) {
        crt_call(f, ReturnVa::at(va + 0x2D), crt_strupr, g.esi);
        for (g.edi = 0; g.edi < set.count.get(); ++g.edi) {
            const uint32_t stored = set.names + set.name_size * g.edi;
            const uint32_t differs = compare ? crt_call(f, ReturnVa::at(va + 0x5E), crt_strncmp, g.esi, stored, compare)
                                             : crt_call(f, ReturnVa::at(va + 0x5E), crt_strcmp, g.esi, stored);
            if (differs == 0) break;
        }
        g.eax = 0;
        if (g.edi < set.count.get() && read_u32(set.data + 4 * g.edi) != 0) {
            if (unpack(f, ReturnVa::at(va + 0x8E), read_u32(set.data + 4 * g.edi), read_u32(set.size + 4 * g.edi),
                       read_u32(g.esp), g.ebp))
                return;
        }
    }
    g.esp += 4;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}

}  // namespace

// 0x41020F archive_read_main_block: eax = name (upper-cased in place), edx
// = destination, ebx = its room (kept); eax = bytes unpacked, or 0 when not
// open, the name is the archive's own main name, or the next block is no
// main block or does not fit the work buffer (with the message).
void sub_0041020F() {
    LiftedFrame f = lifted_enter(0x41020F);
    GuestContext& g = guest();
    if (stack_check(f, HEADER_LOCALS + 20)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= HEADER_LOCALS;
    g.esi = g.eax;  // name
    g.edi = g.edx;  // destination
    g.ebp = g.ebx;  // room
    g.eax = 0;
    uint32_t payload = 0;
    if (archive_open_flag.get() == 0) goto done;
    crt_call(f, ReturnVa::at(0x410237), crt_strupr, g.esi);
    if (crt_call(f, ReturnVa::at(0x410246), crt_strcmp, g.esi, ARCHIVE_MAIN_NAME) == 0) goto failed;
    if (crt_call(f, ReturnVa::at(0x41025C), crt_read, archive_file_handle.get(), g.esp, ARCHIVE_BLOCK_HEADER) !=
        ARCHIVE_BLOCK_HEADER)
        goto failed;
    if (read_u8(g.esp) != TYPE_MAIN) goto failed;
    payload = read_u32(g.esp + 1) - ARCHIVE_BLOCK_HEADER;
    if (payload > ARCHIVE_WORK_SIZE) {
        guest_push32(ARCHIVE_BLOCK_TOO_LARGE_TEXT);
        guest_push32(CRT_STDOUT);
        call_direct_leaf(f, ReturnVa::at(0x41029C), crt_fprintf);
        g.esp += 8;
        crt_call(f, ReturnVa::at(0x4102A6), crt_fflush, CRT_STDOUT);
        goto failed;
    }
    if (crt_call(f, ReturnVa::at(0x4102C6), crt_read, archive_file_handle.get(), archive_work_buffer.get(),
                 payload) != payload)
        goto failed;
    if (unpack(f, ReturnVa::at(0x4102E9), archive_work_buffer.get(), payload, g.edi, g.ebp)) return;
    goto done;
failed:
    g.eax = 0;
done:
    g.esp += HEADER_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41020F, sub_0041020F);

// 0x410318 archive_load_packed_blocks: the packed_count type-2 blocks into
// the work buffer; eax = 1, or 0 when not open or at the first bad block.
void sub_00410318() { load_blocks(0x410318, LIFTED_FRAME(HEADER_LOCALS + 20), PACKED); }
LIFTED_FUNCTION(0x410318, sub_00410318);

// 0x410435 archive_load_named_blocks: the entry_count type-3 blocks, laid
// over the packed ones; eax = 1, or 0 as above.
void sub_00410435() { load_blocks(0x410435, LIFTED_FRAME(HEADER_LOCALS + 20), ENTRIES); }
LIFTED_FUNCTION(0x410435, sub_00410435);

// 0x41053E archive_unpack_packed_block: eax = base name, edx = destination,
// ebx = room; the first packed block whose stored name equals it.
void sub_0041053E() { unpack_named(0x41053E, LIFTED_FRAME(24), PACKED, 0); }
LIFTED_FUNCTION(0x41053E, sub_0041053E);

// 0x4105EB archive_unpack_entry: as above over the entries, matching on at
// most the first 8 characters.
void sub_004105EB() { unpack_named(0x4105EB, LIFTED_FRAME(24), ENTRIES, 8); }
LIFTED_FUNCTION(0x4105EB, sub_004105EB);
