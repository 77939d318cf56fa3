/*
 * Copies the game's fog settings and palette records from guest memory into the renderer front.
 * For fog, update_gpu_fog takes a snapshot of the project record, fog_from_guest picks colour and
 * density from it, and set_fog_state rebuilds the 64-entry table that pack_fog_table can turn into
 * words. For palettes, update_dos_palette keeps one converted colour page per key and refreshes
 * the lighting parameters beside it on each call that finds a readable actor.
 */
#include "gpu/ops/fog_palette.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gpu/front/renderer_front.h"
#include "gpu/ops/op_submit.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/scene.h"

namespace {

constexpr uint32_t PROJECT_VA = 0x661E04;
constexpr uint32_t FRAME_DELTA_VA = 0x5E5388;
constexpr uint32_t MOTION_MODE_VA = 0x4FBAAC;
constexpr uint32_t PALETTE_LEVEL_VA = 0x4A0FD4;
constexpr uint32_t STREAM_ARCHIVE_VA = 0x5DF49C;
constexpr uint32_t FADE_LEVEL_VA = 0x5E5480;
constexpr uint32_t LINKED_SCALE_VA = 0x6262E8;
constexpr uint32_t PLAIN_SCALE_VA = 0x626300;
// The last field fog_from_guest reads starts at 0x1CC and ends at byte 464, so a field further on
// needs a larger snapshot.
constexpr uint32_t PROJECT_BYTES = 464;
// A 0x20-byte head and the 1024 bytes of data that follow it.
constexpr uint32_t ACTOR_BYTES = 1056;

int32_t field(const uint8_t* bytes, uint32_t offset) {
    int32_t v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

// Table index to depth: the power in double rounded to f32, the division in f32.
float fog_depth(int i) { return float(std::pow(2.0, 3 + (i >> 2))) / float(8 - (i & 3)); }

}  // namespace

// Reports failure to the caller instead of stopping, so each use decides whether unmapped memory
// is fatal.
bool try_read_guest(uint32_t address, void* buffer, uint64_t length) {
    return read_guest_memory(0, address, buffer, length);
}

// Fills the table with 1 - exp(-density * depth), scaled so that the deepest entry comes out at
// about 1 before it is stretched to 255. Depth grows from 8 / 8 = 1 at index 0, through 8 / 5 =
// 1.6 at index 3 and 16 / 8 = 2 at index 4, to 262144 / 5 = 52428.8 at index 63.
void build_fog_table(uint8_t table[64], float density) {
    const float scale = 1.0f / (1.0f - expf(-(density * fog_depth(63))));
    for (int i = 0; i < 64; ++i) {
        float f = (1.0f - expf(-(density * fog_depth(i)))) * scale;
        if (f > 1.0f)
            f = 1.0f;
        else if (f < 0.0f)
            f = 0.0f;
        const float v = 255.0f * f;
        // Density 0 makes the scale infinite and f = 0 * infinity, a NaN that passes both clamps.
        // Storing 0 for it gives a table without fog and avoids converting a NaN to an integer.
        table[i] = std::isnan(v) ? 0 : uint8_t(int32_t(v) & 0xFF);
    }
}

// Each word holds two neighbouring entries, each with four times the step to the next entry, cut
// to eight bits. Entries 10, 12, 15 give 0x0C0C0A08: value 12 with step 12, then value 10 with
// step 8. The last entry has no successor, so its step is 0.
void pack_fog_table(uint32_t out[32], const uint8_t t[64]) {
    for (int i = 0; i < 32; ++i) {
        const uint32_t a = t[2 * i], b = t[2 * i + 1], c = i == 31 ? b : t[2 * i + 2];
        out[i] = b << 24 | (((c - b) << 2) & 0xFF) << 16 | a << 8 | (((b - a) << 2) & 0xFF);
    }
}

void set_fog_state(FogState& state, uint32_t colour, float density) {
    state.on = 1;
    state.colour = colour;
    state.density = density;
    build_fog_table(state.table, density);
}

// The first case that applies wins: a density set in the project, then the moving fog, then none.
// The phase advances only in the moving case and otherwise keeps its value for later.
void fog_from_guest(FogState& state, float& phase, const uint8_t* project, double frame_delta, int32_t motion_mode) {
    const int32_t d = field(project, 0x1CC);
    if (d != 0) {
        // The fields are i32; summed in u32 as the game's wrapping adds.
        const uint32_t colour = (uint32_t(field(project, 0x1C0)) << 16) + (uint32_t(field(project, 0x1C4)) << 8) +
                                uint32_t(field(project, 0x1C8));
        // A field value of 32 gives a density of 0.0002.
        set_fog_state(state, colour, float(double(d) * 6.25e-6));
        return;
    }
    if (field(project, 0xD4) != 0 && motion_mode == 2) {
        const double t = frame_delta * 0.02 + double(phase);
        phase = float(t);
        // The sine is about 0 at both ends of the range, so the jump from pi to -pi does not show
        // in the density, which swings between 1.4e-4 and 2.2e-4.
        if (t > 3.1415926535897) phase = -3.1415927f;
        set_fog_state(state, 0x006080, float(std::sin(double(phase)) * 4e-5 + 1.8e-4));
        return;
    }
    // The state stays on, but density 0 yields an all-zero table.
    set_fog_state(state, 0, 0.0f);
}

void update_gpu_fog() {
    CommitCacheScope cache;
    RendererFront& front = renderer_front();
    const uint32_t project = read_renderer_control(PROJECT_VA);
    uint8_t bytes[PROJECT_BYTES];
    if (!read_guest_memory(0, project, bytes, sizeof bytes)) fatal("unmapped fog project");
    double delta = 0.0;
    if (!read_guest_memory(0, FRAME_DELTA_VA, &delta, sizeof delta)) fatal("unmapped fog delta");
    const int32_t mode = int32_t(read_renderer_control(MOTION_MODE_VA));
    fog_from_guest(front.fog, front.fog_phase, bytes, delta, mode);
    front.fog_updates += 1;
    std::fprintf(stderr, "[direct] fog_update=%llu colour=%06x density=%.9g phase=%.9g mode=%d\n",
                 (unsigned long long)front.fog_updates, front.fog.colour, double(front.fog.density),
                 double(front.fog_phase), mode);
}

void update_dos_palette(uint32_t actor, uint32_t key, uint32_t edx, uint32_t ebx, uint32_t ecx) {
    CommitCacheScope cache;
    RendererFront& front = renderer_front();
    // The page lies in the 0x8000 bytes below key, and a smaller key would wrap the subtraction.
    if (key < 0x8000) return;
    std::vector<uint8_t> record(ACTOR_BYTES);
    // An unreadable actor or page skips the update quietly, while the reads further down are
    // fatal.
    if (!try_read_guest(actor, record.data(), ACTOR_BYTES)) return;
    // A page is converted once and then served from the map, so later guest writes to it go unseen
    // while its entry exists.
    auto page = front.dos_palette_pages.find(key);
    if (page == front.dos_palette_pages.end()) {
        std::vector<uint32_t> words(8192);
        if (!try_read_guest(key - 0x8000, words.data(), 0x8000)) return;
        DosPalettePage fresh;
        fresh.colours.resize(8192);
        // Only the upper half of each 32-bit word is kept: 0x12345678 becomes 0x1234.
        for (size_t i = 0; i < 8192; ++i) fresh.colours[i] = uint16_t(words[i] >> 16);
        page = front.dos_palette_pages.emplace(key, std::move(fresh)).first;
    }
    LitPaletteParams params{};
    params.offset[0] = int32_t(edx);
    params.offset[1] = int32_t(ebx);
    params.offset[2] = int32_t(ecx);
    // This flag decides whether the pointer at 0x1C is followed for the tint, and later which of
    // the two scales is read.
    const bool linked = (record[0x18] & 0x10) != 0;
    if (linked) {
        uint32_t object = 0;
        std::memcpy(&object, &record[0x1C], 4);
        if (!try_read_guest(object + 0x98, params.tint, 12)) fatal("unmapped palette actor");
    }
    uint32_t level = 0, project = 0, archive = 0;
    float fade = 0.0f;
    if (!try_read_guest(PALETTE_LEVEL_VA, &level, 4) || !try_read_guest(PROJECT_VA, &project, 4) ||
        !try_read_guest(STREAM_ARCHIVE_VA, &archive, 4) || !try_read_guest(FADE_LEVEL_VA, &fade, 4))
        fatal("unmapped palette state");
    // A null project is allowed and leaves both scales and the lit flag at zero.
    if (project != 0) {
        int32_t lit = 0;
        if (!try_read_guest(project + 0xC0, &params.actor_scale, 4) || !try_read_guest(project + 0xC4, &params.scale, 4) ||
            !try_read_guest(project + 0xC8, &lit, 4))
            fatal("unmapped palette project");
        params.lit_project = lit != 0;
    }
    params.level = int32_t(level);
    params.tinted = linked;
    params.effect_light = 0;
    params.animating = archive != 0 || fade > 0.0f;
    build_lit_palette(&params, record.data() + 0x20, page->second.colours.data());
    DosPalette& palette = front.dos_palettes[key];
    palette.params = params;
    std::memcpy(palette.data, record.data() + 0x20, sizeof palette.data);
    if (!try_read_guest(linked ? LINKED_SCALE_VA : PLAIN_SCALE_VA, &palette.scale, 4)) fatal("unmapped palette scale");
    front.dos_palette_updates += 1;
    if (front.dos_palette_updates == 1 || front.dos_palette_updates % 5000 == 0)
        std::fprintf(stderr,
                     "[direct] dos_palette updates=%llu pages=%zu scale=%d actor_scale=%d lit_project=%d "
                     "effect_light=%d\n",
                     (unsigned long long)front.dos_palette_updates, front.dos_palette_pages.size(), params.scale,
                     params.actor_scale, params.lit_project, params.effect_light);
}
