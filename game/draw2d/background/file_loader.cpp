// The game's file loader: a named file read to a guest address, routed by
// its extension to the stream archive, the resource archive or the whole
// file on disc.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/loading/loading.h"
#include "game/world/location/location.h"

uint32_t resource_bytes_placed = RESOURCE_PLACED_UNKNOWN;

namespace {

// The frame: two split names (base 16, extension 256 bytes) and a header
// word; the path buffer is made below it when a path is formatted.
inline constexpr uint32_t BASE_SIZE = 16, EXT_SIZE = 256, PATH_SIZE = 260;
inline constexpr uint32_t FRAME_BASE = 0, FRAME_EXT = BASE_SIZE, FRAME_HEADER = BASE_SIZE + EXT_SIZE;
inline constexpr uint32_t FRAME_SIZE = FRAME_HEADER + 4;
inline constexpr uint32_t OPEN_READ_BINARY = 0x200;
inline constexpr uint32_t FAILED = 0xFFFFFFFFu;

// The name's base name and extension (leading dot included) into the
// frame's buffers, as _splitpath leaves them with no drive or directory
// wanted. False when either does not fit its buffer.
bool split_name(uint32_t name, uint32_t frame) {
    uint32_t n = 0, start = 0;
    while (read_u8(name + n) != 0) {
        const uint8_t c = read_u8(name + n);
        ++n;
        if (c == '\\' || c == '/' || c == ':') start = n;
    }
    uint32_t dot = n;
    for (uint32_t i = n; i > start; --i) {
        if (read_u8(name + i - 1) == '.') {
            dot = i - 1;
            break;
        }
    }
    if (dot - start > BASE_SIZE - 1 || n - dot > EXT_SIZE - 1) return false;
    for (uint32_t i = start; i < dot; ++i) write_u8(frame + FRAME_BASE + i - start, read_u8(name + i));
    write_u8(frame + FRAME_BASE + dot - start, 0);
    for (uint32_t i = dot; i < n; ++i) write_u8(frame + FRAME_EXT + i - dot, read_u8(name + i));
    write_u8(frame + FRAME_EXT + n - dot, 0);
    return true;
}

// Whether the frame's extension equals the string at ext.
bool extension_is(LiftedFrame& f, ReturnVa site, uint32_t frame, uint32_t ext) {
    return crt_call(f, site, crt_strcmp, frame + FRAME_EXT, ext) == 0;
}

// One reader: eax = the base name, edx = the destination, ebx = the limit.
// The archives' readers store exactly the bytes they answer.
uint32_t read_by(LiftedFrame& f, ReturnVa site, LiftedFn reader, uint32_t frame, uint32_t dest, uint32_t limit) {
    const uint32_t n = crt_call(f, site, reader, frame + FRAME_BASE, dest, limit);
    resource_bytes_placed = n;
    return n;
}

// The whole file: -1 when it cannot be opened (or its path does not fit),
// 0 when it is no shorter than the limit or shorter than its header, else
// its length, with the body after the 8-byte header at dest.
uint32_t load_whole_file(LiftedFrame& f, uint32_t name, uint32_t dest, uint32_t limit, uint32_t frame) {
    GuestContext& g = guest();
    crt_call(f, ReturnVa::at(0x41C8A0), crt_strupr, name);
    const uint32_t n = crt_call(f, ReturnVa::at(0x41C8AA), crt_strlen, name);
    uint32_t open_name = name;
    uint32_t path_bytes = 0;
    // Names of fewer than three characters cannot end in the suffix.
    if (n >= 3 && crt_call(f, ReturnVa::at(0x41C8CB), crt_strcmp, name + n - 3, DATA_PATH_SUFFIX) == 0) {
        const uint32_t data_path = crt_call(f, ReturnVa::at(0x41C8DA), get_data_path, 0);
        // Formatted into room for any result, then held to the 259
        // characters of the game's path buffer.
        const uint32_t room = crt_call(f, ReturnVa::at(0x41C8E4), crt_strlen, DATA_PATH_FORMAT) +
                              crt_call(f, ReturnVa::at(0x41C8E4), crt_strlen, data_path) + n + PATH_SIZE;
        const uint32_t path = crt_stack_alloc(room);
        path_bytes = (room + 3) & ~3u;
        guest_push32(name);
        guest_push32(data_path);
        guest_push32(DATA_PATH_FORMAT);
        guest_push32(path);
        call_direct_leaf(f, ReturnVa::at(0x41C8FC), crt_sprintf);
        g.esp += 16;
        if (g.eax > PATH_SIZE - 1) {
            g.esp += path_bytes;
            return FAILED;
        }
        open_name = path;
    }
    guest_push32(OPEN_READ_BINARY);
    guest_push32(open_name);
    call_direct_leaf(f, ReturnVa::at(0x41C91A), crt_open);
    g.esp += 8 + path_bytes;
    const uint32_t handle = g.eax;
    if (handle == FAILED) return FAILED;
    guest_push32(handle);  // kept on the stack across the calls
    const uint32_t length = crt_call(f, ReturnVa::at(0x41C935), crt_filelength, read_u32(g.esp));
    uint32_t result = 0;
    // A file shorter than its header (or a failed length query) is refused
    // like one too long: its body count would be negative.
    if (static_cast<int32_t>(length) >= 8 && static_cast<int32_t>(length) < static_cast<int32_t>(limit)) {
        crt_call(f, ReturnVa::at(0x41C95A), crt_read, read_u32(g.esp), frame + FRAME_HEADER, 4);
        crt_call(f, ReturnVa::at(0x41C96E), crt_read, read_u32(g.esp), frame + FRAME_HEADER, 4);
        const uint32_t read = crt_call(f, ReturnVa::at(0x41C984), crt_read, read_u32(g.esp), dest, length - 8);
        resource_bytes_placed = read <= length - 8 ? read : 0;  // -1 placed nothing
        result = length;
    }
    crt_call(f, ReturnVa::at(0x41C990), crt_close, read_u32(g.esp));
    g.esp += 4;
    return result;
}

}  // namespace

// 0x41C666 load_resource_data: eax = name, edx = destination, ebx = byte
// limit; returns eax = -1 (cannot be opened), 0 (nothing read) or the bytes
// to advance by. Stage 1, while stream loading is on, the stream archive by
// the extension as spelled; stage 2, while the resource archive is open, it
// by the upper-cased extension; stage 3 the whole file, under the data path
// when the name ends in the data suffix. A base name over 15 characters or
// a path over 259 answers -1. Keeps ecx, esi, edi and ebp.
void sub_0041C666() {
    LiftedFrame f = lifted_enter(0x41C666);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;  // name
    g.edi = g.edx;  // destination
    g.ebp = g.ebx;  // limit
    g.esp -= FRAME_SIZE;
    const uint32_t frame = g.esp;
    uint32_t result = 0;
    resource_bytes_placed = 0;
    if (read_u8(g.esi) == 0) goto done;
    if (stream_loading_enabled.get() != 0) {
        if (!split_name(g.esi, frame)) {
            result = FAILED;
            goto done;
        }
        if (extension_is(f, ReturnVa::at(0x41C6B8), frame, EXT_MAIN)) {
            result = read_by(f, ReturnVa::at(0x41C6CF), stream_archive_read_main, frame, g.edi, g.ebp);
            goto done;
        }
        if (extension_is(f, ReturnVa::at(0x41C6E8), frame, EXT_PACKED)) {
            result = read_by(f, ReturnVa::at(0x41C6FF), stream_archive_read_packed, frame, g.edi, g.ebp);
            if (result != 0) collision_mesh_loaded.set(1);
            goto done;
        }
        if (extension_is(f, ReturnVa::at(0x41C722), frame, EXT_ENTRY)) {
            result = read_by(f, ReturnVa::at(0x41C739), stream_archive_read_entry, frame, g.edi, g.ebp);
            goto done;
        }
    }
    if (crt_call(f, ReturnVa::at(0x41C748), archive_is_open, 0) != 0) {
        crt_call(f, ReturnVa::at(0x41C754), crt_strupr, g.esi);
        if (!split_name(g.esi, frame)) {
            result = FAILED;
            goto done;
        }
        if (extension_is(f, ReturnVa::at(0x41C77E), frame, EXT_MAIN)) {
            result = read_by(f, ReturnVa::at(0x41C795), archive_read_main_block, frame, g.edi, g.ebp);
            if (result != 0) crt_call(f, ReturnVa::at(0x41C7A4), archive_load_packed_blocks, 0);
            goto done;
        }
        if (extension_is(f, ReturnVa::at(0x41C7B9), frame, EXT_ENTRY)) {
            result = read_by(f, ReturnVa::at(0x41C7D0), archive_unpack_packed_block, frame, g.edi, g.ebp);
            goto done;
        }
        if (extension_is(f, ReturnVa::at(0x41C7E9), frame, EXT_NAMED)) {
            result = read_by(f, ReturnVa::at(0x41C800), archive_unpack_entry, frame, g.edi, g.ebp);
            goto done;
        }
    }
    result = load_whole_file(f, g.esi, g.edi, g.ebp, frame);
done:
    g.esp += FRAME_SIZE;
    g.eax = result;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41C666, sub_0041C666);
