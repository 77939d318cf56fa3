// Two developer listings of the project table, five text files each (one per
// cache id), and the empty routine behind them. No guest code calls them.
#include "game/crt/crt.h"
#include "game/frontend/editor/editor_project.h"
#include "game/loading/paths/paths.h"

namespace {
using namespace project_field;

// The exports' frame, below ebp.
inline constexpr uint32_t LOCAL_STREAMS = 0x14;  // stream n at ebp - 0x14 + 4n
inline constexpr uint32_t LOCAL_RECORD_STREAM = 0x18, LOCAL_N = 0x1C, LOCAL_R = 0x20, LOCAL_J = 0x24;
inline constexpr uint32_t LOCAL_ACTOR_LENGTH = 0x28, LOCAL_MAIN_LENGTH = 0x2C;
inline constexpr uint32_t LOCAL_ACTOR_COPY = 0x130, LOCAL_MAIN_COPY = 0x234;  // 260 bytes each
inline constexpr uint32_t LOCAL_NAME_AREA = 0x338;                            // 260 bytes
inline constexpr uint32_t COPY_SIZE = 260, NAME_AREA_SIZE = 260, TAIL_LENGTH = 3;

inline constexpr uint32_t FILE_MODE = 0x4C5AE4;
inline constexpr uint32_t EXTENSION = 0x4C5AF4, REPLACEMENT = 0x4C5AF8;
// Export A.
inline constexpr uint32_t A_FILE_FORMAT = 0x4C5AD8, A_MODEL_LINE = 0x4C5AE7, A_MOVIE_LINE = 0x4C5AFC;
inline constexpr uint32_t A_FIXED_LINES[2] = {0x4C5B0A, 0x4C5B1C};
inline constexpr uint32_t A_FIXED_SITES[2] = {0x447E3A, 0x447E4C};
// Export B: the first format of a pair for cache ids 0, 1 and 2, the second
// for 0, 3 and 4.
inline constexpr uint32_t B_FILE_FORMAT = 0x4C5B2E;
inline constexpr uint32_t B_MODEL_LINES[2] = {0x4C5B3A, 0x4C5B5C};
inline constexpr uint32_t B_INSTALL_MOVIE_LINES[2] = {0x4C5B7E, 0x4C5BA2};
inline constexpr uint32_t B_MOVIE_LINES[2] = {0x4C5BC6, 0x4C5BE8};
inline constexpr uint32_t B_FIXED_LINES[12] = {0x4C5C0A, 0x4C5C31, 0x4C5C58, 0x4C5C7F, 0x4C5CA6, 0x4C5CD0,
                                               0x4C5CFA, 0x4C5D1F, 0x4C5D44, 0x4C5D69, 0x4C5D8E, 0x4C5DB7};
inline constexpr uint32_t B_FIXED_SITES[12] = {0x4485A6, 0x4485B8, 0x4485CA, 0x4485DC, 0x4485EE, 0x448600,
                                               0x448612, 0x448624, 0x448636, 0x448648, 0x44865A, 0x44866C};

// A model name's calls: the copy, its length, the tail upper-cased, the
// line or pair, the compare, the tail replaced, the line or pair again.
struct ModelSites {
    uint32_t copy, length, upper, line_1, line_2, compare, replace, again_1, again_2;
};
inline constexpr ModelSites A_ACTOR_SITES{0x447C88, 0x447C93, 0x447CAF, 0x447CC5, 0, 0x447CE3, 0x447D02, 0x447D18, 0};
inline constexpr ModelSites A_MAIN_SITES{0x447D59, 0x447D64, 0x447D80, 0x447D96, 0, 0x447DB4, 0x447DD3, 0x447DE9, 0};
inline constexpr ModelSites B_ACTOR_SITES{0x447F92, 0x447F9D, 0x447FB9, 0x448001, 0x44804C,
                                          0x44806A, 0x44808D, 0x4480D5, 0x448120};
inline constexpr ModelSites B_MAIN_SITES{0x448161, 0x44816C, 0x448188, 0x4481D0, 0x44821B,
                                         0x448239, 0x44825C, 0x4482A4, 0x4482EF};

uint32_t stream_slot(uint32_t n) { return guest().ebp - LOCAL_STREAMS + 4 * n; }
uint32_t record(uint32_t r) { return project_table_record(r); }

// fprintf(stream, format[, text]). True when unwound.
[[nodiscard]] bool line(LiftedFrame& f, uint32_t site, uint32_t stream, uint32_t format, uint32_t text,
                        bool has_text = true) {
    GuestContext& g = guest();
    if (has_text) guest_push32(text);
    guest_push32(format);
    guest_push32(stream);
    if (call_direct(f, ReturnVa::at(site), crt_fprintf)) return true;
    g.esp += has_text ? 12 : 8;
    return false;
}

// The export's line for a record: A writes one line to the record's
// stream; B a pair by the record's cache id, read at each test.
struct Writer {
    bool pairs;
    uint32_t record;
    // True when unwound.
    [[nodiscard]] bool write(LiftedFrame& f, uint32_t site_1, uint32_t site_2, const uint32_t formats[2],
                             uint32_t text) const {
        const uint32_t stream = read_u32(guest().ebp - LOCAL_RECORD_STREAM);
        if (!pairs) return line(f, site_1, stream, formats[0], text);
        const uint32_t id = read_u32(record + CACHE_ID);
        if (id <= 2 && line(f, site_1, stream, formats[0], text)) return true;
        const uint32_t again = read_u32(record + CACHE_ID);
        if ((again == 0 || again == 3 || again == 4) && line(f, site_2, stream, formats[1], text)) return true;
        return false;
    }
};

// A model name through its copy: the tail upper-cased, the line, and when
// the tail is the extension the line again with the tail replaced. A name
// of 0 to 2 characters is written as stored with no tail step; one that
// would not fit the copy writes nothing. True when unwound.
[[nodiscard]] bool model_name(LiftedFrame& f, const Writer& w, const ModelSites& s, const uint32_t formats[2],
                              uint32_t name, uint32_t copy_local, uint32_t length_local) {
    GuestContext& g = guest();
    uint32_t n = 0;
    while (n < COPY_SIZE && read_u8(name + n) != 0) ++n;
    if (n >= COPY_SIZE) return false;
    const uint32_t copy = g.ebp - copy_local;
    crt_call(f, ReturnVa::at(s.copy), crt_strcpy, copy, name);
    write_u32(g.ebp - length_local, crt_call(f, ReturnVa::at(s.length), crt_strlen, copy));
    if (read_u32(g.ebp - length_local) < TAIL_LENGTH) return w.write(f, s.line_1, s.line_2, formats, copy);
    const uint32_t tail = copy + read_u32(g.ebp - length_local) - TAIL_LENGTH;
    crt_call(f, ReturnVa::at(s.upper), crt_strupr, tail);
    if (w.write(f, s.line_1, s.line_2, formats, copy)) return true;
    if (crt_call(f, ReturnVa::at(s.compare), crt_strcmp, tail, EXTENSION) != 0) return false;
    crt_call(f, ReturnVa::at(s.replace), crt_strcpy, tail, REPLACEMENT);
    return w.write(f, s.again_1, s.again_2, formats, copy);
}

// The five streams, named by the format with n; false (the export ends at
// once) when one does not open.
bool open_streams(LiftedFrame& f, uint32_t format, uint32_t format_site, uint32_t open_site, bool& unwound) {
    GuestContext& g = guest();
    unwound = false;
    for (write_u32(g.ebp - LOCAL_N, 0); read_u32(g.ebp - LOCAL_N) < CACHE_ID_COUNT;
         write_u32(g.ebp - LOCAL_N, read_u32(g.ebp - LOCAL_N) + 1)) {
        const uint32_t area = g.ebp - LOCAL_NAME_AREA;
        guest_push32(read_u32(g.ebp - LOCAL_N));
        guest_push32(format);
        guest_push32(area);
        const bool fits = paths_format_fits(format, g.esp + 8, NAME_AREA_SIZE);
        if (fits && call_direct(f, ReturnVa::at(format_site), crt_sprintf)) return unwound = true, false;
        g.esp += 12;
        const uint32_t stream = fits ? crt_call(f, ReturnVa::at(open_site), crt_fopen, area, FILE_MODE) : 0;
        write_u32(stream_slot(read_u32(g.ebp - LOCAL_N)), stream);
        if (stream == 0) return false;
    }
    return true;
}

// The walk of both exports. True when unwound.
[[nodiscard]] bool walk(LiftedFrame& f, bool pairs) {
    GuestContext& g = guest();
    const ModelSites& actor_sites = pairs ? B_ACTOR_SITES : A_ACTOR_SITES;
    const ModelSites& main_sites = pairs ? B_MAIN_SITES : A_MAIN_SITES;
    static constexpr uint32_t A_MODEL_LINES[2] = {A_MODEL_LINE, A_MODEL_LINE};
    static constexpr uint32_t A_MOVIE_LINES[2] = {A_MOVIE_LINE, A_MOVIE_LINE};
    const uint32_t* model_lines = pairs ? B_MODEL_LINES : A_MODEL_LINES;
    for (write_u32(g.ebp - LOCAL_R, 0); read_u32(g.ebp - LOCAL_R) < EXPORT_RECORD_COUNT;
         write_u32(g.ebp - LOCAL_R, read_u32(g.ebp - LOCAL_R) + 1)) {
        const uint32_t rec = record(read_u32(g.ebp - LOCAL_R));
        if ((read_u8(rec + IN_USE) & 1) == 0) continue;
        const uint32_t id = read_u32(rec + CACHE_ID);
        if (id >= CACHE_ID_COUNT) continue;  // names no stream: no line
        write_u32(g.ebp - LOCAL_RECORD_STREAM, read_u32(stream_slot(id)));
        const Writer w{pairs, rec};
        for (write_u32(g.ebp - LOCAL_J, 0); read_u32(g.ebp - LOCAL_J) < ACTOR_COUNT;
             write_u32(g.ebp - LOCAL_J, read_u32(g.ebp - LOCAL_J) + 1)) {
            const uint32_t entry = rec + ACTORS + read_u32(g.ebp - LOCAL_J) * ACTOR_SIZE;
            if ((read_u8(entry + ACTOR_IN_USE) & 1) == 0) continue;
            if (model_name(f, w, actor_sites, model_lines, entry + ACTOR_MODEL_NAME, LOCAL_ACTOR_COPY,
                           LOCAL_ACTOR_LENGTH))
                return true;
        }
        if (read_u8(rec + MAIN_MODEL) != 0 &&
            model_name(f, w, main_sites, model_lines, rec + MAIN_MODEL, LOCAL_MAIN_COPY, LOCAL_MAIN_LENGTH))
            return true;
        if (read_u8(rec + INSTALL_MOVIE) != 0 &&
            w.write(f, pairs ? 0x448359 : 0x447E1D, 0x4483AF, pairs ? B_INSTALL_MOVIE_LINES : A_MOVIE_LINES,
                    rec + INSTALL_MOVIE))
            return true;
        if (!pairs) continue;
        if (read_u8(rec + MOVIE) != 0 && w.write(f, 0x448419, 0x44846F, B_MOVIE_LINES, rec + MOVIE)) return true;
        for (write_u32(g.ebp - LOCAL_J, 0); read_u32(g.ebp - LOCAL_J) < RULE_COUNT;
             write_u32(g.ebp - LOCAL_J, read_u32(g.ebp - LOCAL_J) + 1)) {
            const uint32_t entry = rec + RULES + read_u32(g.ebp - LOCAL_J) * RULE_SIZE;
            if ((read_u8(entry + RULE_IN_USE) & 1) == 0 || read_u8(entry + RULE_NAME) == 0) continue;
            if (w.write(f, 0x44851B, 0x44857E, B_MOVIE_LINES, entry + RULE_NAME)) return true;
        }
    }
    return false;
}

// Both exports: streams, walk, fixed lines of stream 0, closes.
void export_table(LiftedFrame& f, bool pairs, uint32_t file_format, uint32_t format_site, uint32_t open_site,
                  const uint32_t* fixed, const uint32_t* fixed_sites, uint32_t fixed_count, uint32_t close_site) {
    GuestContext& g = guest();
    bool unwound;
    if (!open_streams(f, file_format, format_site, open_site, unwound)) {
        if (unwound) return;
    } else {
        if (walk(f, pairs)) return;
        for (uint32_t i = 0; i < fixed_count; ++i)
            if (line(f, fixed_sites[i], read_u32(stream_slot(0)), fixed[i], 0, false)) return;
        for (write_u32(g.ebp - LOCAL_N, 0); read_u32(g.ebp - LOCAL_N) < CACHE_ID_COUNT;
             write_u32(g.ebp - LOCAL_N, read_u32(g.ebp - LOCAL_N) + 1))
            crt_call(f, ReturnVa::at(close_site), crt_fclose, read_u32(stream_slot(read_u32(g.ebp - LOCAL_N))));
    }
    paths_close_frame();
    lifted_return(f);
}
}  // namespace

// 0x447B72 export_project_table_a: per record in use, its actor model
// names, main model name (each with a companion line for the extension)
// and install-folder movie into the file of its cache id; two fixed lines
// end stream 0. A cache id outside 0..4 writes no line.
void sub_00447B72() {
    LiftedFrame f = lifted_enter(0x447B72);
    if (stack_check(f, 0x774)) return;
    paths_open_frame(0x74C);
    export_table(f, false, A_FILE_FORMAT, 0x447BB5, 0x447BD0, A_FIXED_LINES, A_FIXED_SITES, 2, 0x447E6B);
}
LIFTED_FUNCTION(0x447B72, sub_00447B72);

// 0x447E7C export_project_table_b: as export A with the movie and rule
// names as well, every line through a pair of formats by disc; twelve fixed
// lines end stream 0.
void sub_00447E7C() {
    LiftedFrame f = lifted_enter(0x447E7C);
    if (stack_check(f, 0x778)) return;
    paths_open_frame(0x750);
    export_table(f, true, B_FILE_FORMAT, 0x447EBF, 0x447EDA, B_FIXED_LINES, B_FIXED_SITES, 12, 0x44868B);
}
LIFTED_FUNCTION(0x447E7C, sub_00447E7C);

// 0x44869C uncalled_noop_routine: its prologue and epilogue alone.
void sub_0044869C() {
    LiftedFrame f = lifted_enter(0x44869C);
    if (stack_check_wide(f, 0x20)) return;
    paths_open_frame(4);
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x44869C, sub_0044869C);
