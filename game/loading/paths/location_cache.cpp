// The install folder's cache of one location group's files: its stamp, the
// removal of the cached files and the copies of a group's listed files.
#include <string>

#include "game/crt/crt.h"
#include "game/loading/paths/paths.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t END_OF_INPUT = 0xFFFFFFFFu;
inline constexpr uint32_t ORIGIN_START = 0, ORIGIN_END = 2;

// read_cache_stamp and write_cache_stamp: the name, then the stamp word.
inline constexpr uint32_t STAMP_LOCALS = 0x11C, LOCAL_STAMP_NAME = 0x11C, LOCAL_STAMP_STREAM = 8,
                          LOCAL_STAMP_VALUE = 4;
// delete_cache_file: a 264-byte name.
inline constexpr uint32_t DELETE_LOCALS = 0x114, LOCAL_DELETE_NAME = 0x114, DELETE_NAME_SIZE = 264;
// delete_cached_files: pattern, name, find_t, the last find result.
inline constexpr uint32_t SEARCH_LOCALS = 0x340;
inline constexpr uint32_t LOCAL_PATTERN = 0x340;  // 264 bytes
inline constexpr uint32_t LOCAL_FOUND_NAME = 0x238;  // 260 bytes
inline constexpr uint32_t LOCAL_FIND = 0x134;        // find_t, 286 bytes
inline constexpr uint32_t LOCAL_FIND_RESULT = 0x08;
inline constexpr uint32_t FIND_NAME = 30;
inline constexpr uint32_t PATTERN_SIZE = 264;

// copy_listed_files.
inline constexpr uint32_t LIST_LOCALS = 0x120;
inline constexpr uint32_t LOCAL_ITEM = 0x120;  // 260 bytes
inline constexpr uint32_t LOCAL_ITEM_FORMAT = 0x1C;  // the item format with a field width, 16 bytes
inline constexpr uint32_t LOCAL_LIST_NAME_ARG = 0x0C, LOCAL_LIST_FOLDER_ARG = 0x08, LOCAL_LIST_STREAM = 0x04,
                          LOCAL_LIST_RESULT = 0x10;
inline constexpr uint32_t ITEM_FORMAT_ROOM = 16;
inline constexpr const char ITEM_WIDTH[] = "259";  // the name buffer's 260 bytes, its zero included
// copy_file.
inline constexpr uint32_t COPY_LOCALS = 0x120;
inline constexpr uint32_t LOCAL_DESTINATION = 0x120;  // 260 bytes
inline constexpr uint32_t LOCAL_NAME_ARG = 0x04, LOCAL_FOLDER_ARG = 0x08, LOCAL_SOURCE = 0x0C,
                          LOCAL_TARGET = 0x10, LOCAL_REMAINING = 0x14, LOCAL_BLOCK = 0x18, LOCAL_FITS = 0x1C;

inline constexpr uint32_t SAVE_ALL_BUT_EDX = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;

// sprintf(buffer, format, values pushed by the caller) when the text fits
// size bytes; else the buffer is left empty. Pops the values. False when
// it did not fit; unwound is set when the call unwound the frame.
bool format_into(LiftedFrame& f, ReturnVa site, uint32_t buffer, uint32_t size, uint32_t format, uint32_t values,
                 bool& unwound) {
    GuestContext& g = guest();
    guest_push32(format);
    guest_push32(buffer);
    const bool fits = paths_format_fits(format, g.esp + 8, size);
    unwound = false;
    if (fits) {
        unwound = call_direct(f, site, crt_sprintf);
        if (unwound) return true;
    } else {
        write_u8(buffer, 0);
    }
    g.esp += 8 + 4 * values;
    return fits;
}

// The stamp file's name into the buffer; false when it would not fit.
bool stamp_name(LiftedFrame& f, ReturnVa site, uint32_t buffer, uint32_t size, bool& unwound) {
    guest_push32(GAME_INSTALL_PATH);
    return format_into(f, site, buffer, size, STAMP_NAME_FORMAT, 1, unwound);
}

struct Pass {
    uint32_t pattern, name_format;
    uint32_t base;  // the pass's first return address
};
// Return addresses inside the routine, after one another.
inline constexpr Pass PASSES[3] = {{CACHED_PATTERN_1, CACHED_NAME_FORMAT_12, 0x4281FB},
                                   {CACHED_PATTERN_2, CACHED_NAME_FORMAT_12, 0x428257},
                                   {CACHED_PATTERN_3, CACHED_NAME_FORMAT_3, 0x4282B3}};
inline constexpr uint32_t AT_FINDFIRST = 0x15, AT_NAME = 0x37, AT_REMOVE = 0x42, AT_FINDNEXT = 0x4E,
                          AT_FINDCLOSE = 0x59;

// fscanf's item format with the field width that keeps a name inside the
// 260-byte buffer, into the frame at out.
void width_format(uint32_t out) {
    std::string s;
    for (uint32_t i = 0; i + 1 < ITEM_FORMAT_ROOM - 3; ++i) {
        const char c = static_cast<char>(read_u8(LIST_ITEM_FORMAT + i));
        if (c == 0) break;
        s += c;
    }
    const size_t percent = s.find('%');
    if (percent != std::string::npos && percent + 1 < s.size() && s[percent + 1] != '%' &&
        (s[percent + 1] < '0' || s[percent + 1] > '9'))
        s.insert(percent + 1, ITEM_WIDTH);
    for (size_t i = 0; i < s.size(); ++i) write_u8(out + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
    write_u8(out + static_cast<uint32_t>(s.size()), 0);
}
}  // namespace

// 0x428097 read_cache_stamp: eax = the stamp file's first four bytes, 0
// without a stamp file or with one shorter than four bytes.
void sub_00428097() {
    LiftedFrame f = lifted_enter(0x428097);
    GuestContext& g = guest();
    if (stack_check(f, 0x138)) return;
    paths_open_frame(STAMP_LOCALS);
    const uint32_t name = g.ebp - LOCAL_STAMP_NAME;
    bool unwound;
    const bool fits = stamp_name(f, 0x4280B9, name, GAME_PATH_SIZE, unwound);
    if (unwound) return;
    write_u32(g.ebp - LOCAL_STAMP_STREAM, fits ? crt_call(f, 0x4280C9, crt_fopen, name, PATHS_READ_MODE) : 0);
    g.eax = 0;
    if (read_u32(g.ebp - LOCAL_STAMP_STREAM) != 0) {
        // fread leaves the bytes of an element it could not complete: a
        // stamp shorter than its word counts as none.
        write_u32(g.ebp - LOCAL_STAMP_VALUE, 0);
        if (crt_call(f, 0x4280EA, crt_fread, g.ebp - LOCAL_STAMP_VALUE, 4, 1, read_u32(g.ebp - LOCAL_STAMP_STREAM)) != 1)
            write_u32(g.ebp - LOCAL_STAMP_VALUE, 0);
        crt_call(f, 0x4280F5, crt_fclose, read_u32(g.ebp - LOCAL_STAMP_STREAM));
        g.eax = read_u32(g.ebp - LOCAL_STAMP_VALUE);
    }
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x428097, sub_00428097);

// 0x42811B write_cache_stamp: eax = the cache id, written as the stamp
// file's four bytes; a file that does not open gets nothing.
void sub_0042811B() {
    LiftedFrame f = lifted_enter(0x42811B);
    GuestContext& g = guest();
    if (stack_check(f, 0x138)) return;
    paths_open_frame(STAMP_LOCALS);
    write_u32(g.ebp - LOCAL_STAMP_VALUE, g.eax);
    const uint32_t name = g.ebp - LOCAL_STAMP_NAME;
    bool unwound;
    const bool fits = stamp_name(f, 0x42813D, name, GAME_PATH_SIZE, unwound);
    if (unwound) return;
    write_u32(g.ebp - LOCAL_STAMP_STREAM, fits ? crt_call(f, 0x42814D, crt_fopen, name, PATHS_WRITE_MODE) : 0);
    if (read_u32(g.ebp - LOCAL_STAMP_STREAM) != 0) {
        crt_call(f, 0x428170, crt_fwrite, g.ebp - LOCAL_STAMP_VALUE, 4, 1, read_u32(g.ebp - LOCAL_STAMP_STREAM));
        crt_call(f, 0x42817B, crt_fclose, read_u32(g.ebp - LOCAL_STAMP_STREAM));
    }
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x42811B, sub_0042811B);

// 0x428192 delete_cache_file: removes the stamp file.
void sub_00428192() {
    LiftedFrame f = lifted_enter(0x428192);
    GuestContext& g = guest();
    if (stack_check(f, 0x130)) return;
    paths_open_frame(DELETE_LOCALS);
    const uint32_t name = g.ebp - LOCAL_DELETE_NAME;
    bool unwound;
    const bool fits = stamp_name(f, 0x4281B4, name, DELETE_NAME_SIZE, unwound);
    if (unwound) return;
    if (fits) crt_call(f, 0x4281BF, crt_remove, name);
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x428192, sub_00428192);

// 0x4281D9 delete_cached_files: three search passes over the install
// folder, each entry found removed; a pass that found entries ends its
// search.
void sub_004281D9() {
    LiftedFrame f = lifted_enter(0x4281D9);
    GuestContext& g = guest();
    if (stack_check(f, 0x35C)) return;
    paths_open_frame(SEARCH_LOCALS);
    const uint32_t pattern = g.ebp - LOCAL_PATTERN, name = g.ebp - LOCAL_FOUND_NAME, find = g.ebp - LOCAL_FIND;
    for (const Pass& p : PASSES) {
        bool unwound;
        guest_push32(GAME_INSTALL_PATH);
        const bool fits = format_into(f, ReturnVa::at(p.base), pattern, PATTERN_SIZE, p.pattern, 1, unwound);
        if (unwound) return;
        if (!fits) continue;
        write_u32(g.ebp - LOCAL_FIND_RESULT,
                  crt_call(f, ReturnVa::at(p.base + AT_FINDFIRST), crt_dos_findfirst, pattern, 0, find));
        if (read_u32(g.ebp - LOCAL_FIND_RESULT) != 0) continue;
        while (read_u32(g.ebp - LOCAL_FIND_RESULT) == 0) {
            guest_push32(find + FIND_NAME);
            guest_push32(GAME_INSTALL_PATH);
            const bool named =
                format_into(f, ReturnVa::at(p.base + AT_NAME), name, GAME_PATH_SIZE, p.name_format, 2, unwound);
            if (unwound) return;
            if (named) crt_call(f, ReturnVa::at(p.base + AT_REMOVE), crt_remove, name);
            write_u32(g.ebp - LOCAL_FIND_RESULT, crt_call(f, ReturnVa::at(p.base + AT_FINDNEXT), crt_dos_findnext, find));
        }
        crt_call(f, ReturnVa::at(p.base + AT_FINDCLOSE), crt_dos_findclose, find);
    }
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x4281D9, sub_004281D9);

// 0x428356 copy_listed_files: eax = the list's name, edx = the destination
// folder. Each item copied by copy_file; eax = 1 at the list's end, 0 when
// the list does not open. A failed copy empties the cache and ends the
// game. Items are read 259 characters at most. edx is not kept.
void sub_00428356() {
    LiftedFrame f = lifted_enter(0x428356);
    GuestContext& g = guest();
    if (stack_check(f, 0x138)) return;
    guest_push_registers(SAVE_ALL_BUT_EDX);
    g.ebp = g.esp;
    g.esp -= LIST_LOCALS;
    write_u32(g.ebp - LOCAL_LIST_NAME_ARG, g.eax);
    write_u32(g.ebp - LOCAL_LIST_FOLDER_ARG, g.edx);
    write_u32(g.ebp - LOCAL_LIST_STREAM, crt_call(f, 0x428375, crt_fopen, g.eax, PATHS_LIST_MODE));
    write_u32(g.ebp - LOCAL_LIST_RESULT, 0);
    if (read_u32(g.ebp - LOCAL_LIST_STREAM) != 0) {
        width_format(g.ebp - LOCAL_ITEM_FORMAT);
        for (;;) {
            guest_push32(g.ebp - LOCAL_ITEM);
            guest_push32(g.ebp - LOCAL_ITEM_FORMAT);
            guest_push32(read_u32(g.ebp - LOCAL_LIST_STREAM));
            if (call_direct(f, 0x428391, crt_fscanf)) return;
            g.esp += 12;
            if (g.eax == END_OF_INPUT) break;
            g.eax = g.ebp - LOCAL_ITEM;
            g.edx = read_u32(g.ebp - LOCAL_LIST_FOLDER_ARG);
            if (call_direct(f, 0x4283A2, copy_file)) return;
            if (g.eax != 0) continue;
            if (call_direct(f, 0x4283B1, delete_cached_files)) return;
            if (call_direct(f, 0x4283B6, delete_cache_file)) return;
            guest_push32(1);
            guest_push32(FATAL_EXIT_CODE);
            guest_push32(COPY_FAILED_TEXT);
            if (call_direct(f, 0x4283CA, fatal_error_box)) return;
            g.esp = g.ebp;
            guest_pop_registers(SAVE_ALL_BUT_EDX);
            lifted_return(f);
            return;
        }
        crt_call(f, 0x4283E5, crt_fclose, read_u32(g.ebp - LOCAL_LIST_STREAM));
        write_u32(g.ebp - LOCAL_LIST_RESULT, 1);
    }
    g.eax = read_u32(g.ebp - LOCAL_LIST_RESULT);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_ALL_BUT_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x428356, sub_00428356);

// 0x428404 copy_file: eax = the file's name, edx = the destination folder.
// Copies the file into the folder in blocks of at most 32768 bytes; eax = 1
// after a copy, and when the source does not open or the copy exists
// already; 0 when the copy cannot be made (a destination path that would
// not fit its 260 bytes included) or a block moves short. edx is not kept.
void sub_00428404() {
    LiftedFrame f = lifted_enter(0x428404);
    GuestContext& g = guest();
    if (stack_check(f, 0x14C)) return;
    guest_push_registers(SAVE_ALL_BUT_EDX);
    g.ebp = g.esp;
    g.esp -= COPY_LOCALS;
    write_u32(g.ebp - LOCAL_NAME_ARG, g.eax);
    write_u32(g.ebp - LOCAL_FOLDER_ARG, g.edx);
    const uint32_t destination = g.ebp - LOCAL_DESTINATION;
    uint32_t result = 1;
    {
        bool unwound;
        guest_push32(read_u32(g.ebp - LOCAL_NAME_ARG));
        guest_push32(read_u32(g.ebp - LOCAL_FOLDER_ARG));
        write_u32(g.ebp - LOCAL_FITS,
                  format_into(f, 0x428430, destination, GAME_PATH_SIZE, COPY_PATH_FORMAT, 2, unwound) ? 1 : 0);
        if (unwound) return;
    }
    write_u32(g.ebp - LOCAL_SOURCE, crt_call(f, 0x428440, crt_fopen, read_u32(g.ebp - LOCAL_NAME_ARG), PATHS_READ_MODE));
    if (read_u32(g.ebp - LOCAL_SOURCE) != 0) {
        const bool fits = read_u32(g.ebp - LOCAL_FITS) != 0;
        write_u32(g.ebp - LOCAL_TARGET, fits ? crt_call(f, 0x428453, crt_fopen, destination, PATHS_READ_MODE) : 0);
        if (read_u32(g.ebp - LOCAL_TARGET) != 0) {
            crt_call(f, 0x428464, crt_fclose, read_u32(g.ebp - LOCAL_TARGET));
            crt_call(f, 0x42846F, crt_fclose, read_u32(g.ebp - LOCAL_SOURCE));
        } else {
            write_u32(g.ebp - LOCAL_TARGET, fits ? crt_call(f, 0x428482, crt_fopen, destination, PATHS_WRITE_MODE) : 0);
            if (read_u32(g.ebp - LOCAL_TARGET) == 0) {
                crt_call(f, 0x428493, crt_fclose, read_u32(g.ebp - LOCAL_SOURCE));
                result = 0;
            } else {
                crt_call(f, 0x4284A8, crt_fseek, read_u32(g.ebp - LOCAL_SOURCE), 0, ORIGIN_END);
                write_u32(g.ebp - LOCAL_REMAINING, crt_call(f, 0x4284B2, crt_ftell, read_u32(g.ebp - LOCAL_SOURCE)));
                crt_call(f, 0x4284C4, crt_fseek, read_u32(g.ebp - LOCAL_SOURCE), 0, ORIGIN_START);
                bool short_move = false;
                while (read_u32(g.ebp - LOCAL_REMAINING) != 0) {
                    const uint32_t remaining = read_u32(g.ebp - LOCAL_REMAINING);
                    write_u32(g.ebp - LOCAL_BLOCK, remaining > FILE_COPY_BLOCK ? FILE_COPY_BLOCK : remaining);
                    if (crt_call(f, 0x4284F6, crt_fread, FILE_COPY_BUFFER, 1, read_u32(g.ebp - LOCAL_BLOCK),
                                 read_u32(g.ebp - LOCAL_SOURCE)) != read_u32(g.ebp - LOCAL_BLOCK) ||
                        crt_call(f, 0x428512, crt_fwrite, FILE_COPY_BUFFER, 1, read_u32(g.ebp - LOCAL_BLOCK),
                                 read_u32(g.ebp - LOCAL_TARGET)) != read_u32(g.ebp - LOCAL_BLOCK)) {
                        short_move = true;
                        break;
                    }
                    write_u32(g.ebp - LOCAL_REMAINING, read_u32(g.ebp - LOCAL_REMAINING) - read_u32(g.ebp - LOCAL_BLOCK));
                }
                if (short_move) {
                    crt_call(f, 0x428561, crt_fclose, read_u32(g.ebp - LOCAL_TARGET));
                    crt_call(f, 0x42856C, crt_fclose, read_u32(g.ebp - LOCAL_SOURCE));
                    result = 0;
                } else {
                    crt_call(f, 0x42853A, crt_fclose, read_u32(g.ebp - LOCAL_TARGET));
                    crt_call(f, 0x428545, crt_fclose, read_u32(g.ebp - LOCAL_SOURCE));
                }
            }
        }
    }
    g.eax = result;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_ALL_BUT_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x428404, sub_00428404);
