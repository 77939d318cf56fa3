// The game's own start-up, run by the program itself: a synthetic image
// whose entry is the C runtime's WinMain call, or an address where nothing
// is lifted (as the real image's start-up code), with the guest data that
// the top level reads planted, run headless until a scripted Alt+X leaves
// play.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "game/crt/crt.h"
#include "runtime/cpu/dispatch.h"
#include "tests/pe_builder.h"
#include "tests/program_run.h"

namespace {

constexpr uint32_t IMAGE = 0x400000, SECTION = 0x401000;
constexpr uint32_t RAW_SIZE = 0xC6000;              // through the texts at 0x4C....
constexpr uint32_t SPAN_END = 0x6C0000;             // past the last global the start-up and the world frame touch
constexpr uint32_t UNLIFTED_ENTRY = 0x4863F0;        // no lifted function starts here
constexpr uint32_t BOOT_FACE_KIND = 5;              // the boot model's one block

struct ImageData {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(RAW_SIZE, 0);
    void u32(uint32_t va, uint32_t v) { std::memcpy(&bytes[va - SECTION], &v, 4); }
    void u8(uint32_t va, uint8_t v) { bytes[va - SECTION] = v; }
    void f32(uint32_t va, float v) { std::memcpy(&bytes[va - SECTION], &v, 4); }
    void f64(uint32_t va, double v) { std::memcpy(&bytes[va - SECTION], &v, 8); }
    void text(uint32_t va, const char* s) { std::memcpy(&bytes[va - SECTION], s, std::strlen(s) + 1); }
};

std::string boot_image(uint32_t entry_va) {
    ImageData d;
    static const uint32_t requests[39] = {
        0x43A34F, 0x43A364, 0x43A370, 0x43A381, 0x43A39B, 0x43A3AC, 0x43A3BD, 0x43A3D7, 0x43A3E8, 0x43A3F8,
        0x43A402, 0x43A417, 0x43A423, 0x43A437, 0x43A44B, 0x43A47C, 0x43A494, 0x43A4A0, 0x43A4AC, 0x43A4C1,
        0x43A4E4, 0x43A517, 0x43A63A, 0x43A63A, 0x43A528, 0x43A547, 0x43A5AD, 0x43A5C1, 0x43A587, 0x43A59A,
        0x43A561, 0x43A574, 0x43A5CF, 0x43A5D9, 0x43A5E5, 0x43A5EA, 0x43A5FC, 0x43A608, 0x43A614,
    };
    for (uint32_t i = 0; i < 39; ++i) d.u32(0x43A26A + 4 * i, requests[i]);
    static const uint32_t events[13] = {0x416DE7, 0x416DFC, 0x416E71, 0x416E93, 0x416E87, 0x416EA4, 0x416F47,
                                        0x416F91, 0x416FD7, 0x416FD7, 0x416FD7, 0x416EB0, 0x416ED1};
    for (uint32_t i = 0; i < 13; ++i) d.u32(0x416D77 + 4 * i, events[i]);
    // The control reading blocks by control_mode: keys, pointer, centred
    // and signed axes, idle, key event.
    static const uint32_t readings[6] = {0x40DD1C, 0x40DE08, 0x40DF5E, 0x40E0A5, 0x40E1EC, 0x40E1F1};
    for (uint32_t i = 0; i < 6; ++i) d.u32(0x40DCCC + 4 * i, readings[i]);
    // The front end's input handler's bodies by event code 0x33 + i, and the
    // title's jump tables, as the image holds them.
    static const uint32_t front_end_events[13] = {0x40E7F9, 0x40E863, 0x40E837, 0x40E84D, 0x40E80B, 0x40E821, 0x40E8CC,
                                                  0x40E940, 0x40EA2A, 0x40EA50, 0x40EA50, 0x40E9B2, 0x40E9D6};
    for (uint32_t i = 0; i < 13; ++i) d.u32(0x40E798 + 4 * i, front_end_events[i]);
    static const uint32_t title_tables[3][4] = {{0x436142, 0x43616A, 0x436187, 0x436198},
                                                {0x4361F9, 0x436205, 0x436211, 0x43621D},
                                                {0x436289, 0x436295, 0x4362A1, 0x4362AD}};
    static const uint32_t title_table_at[3] = {0x4360F3, 0x4361CF, 0x43625F};
    for (uint32_t t = 0; t < 3; ++t)
        for (uint32_t i = 0; i < 4; ++i) d.u32(title_table_at[t] + 4 * i, title_tables[t][i]);
    // The title panel's sprite names, and the UI sprite table naming them:
    // sprites 0..7 of UI bank 0.
    for (uint32_t k = 0; k < 4; ++k) {
        d.text(0x4C5338 + 7 * k, ("TITLE" + std::to_string(k)).c_str());
        d.text(0x4C5354 + 5 * k, ("SEL" + std::to_string(k)).c_str());
    }
    // The items' texts and their format, printed below the panel in font 0.
    d.text(0x4C5368, "%s");
    const char* const item_texts[4] = {"NEW GAME", "LOAD", "OPTIONS", "QUIT"};
    for (uint32_t i = 0; i < 4; ++i) {
        d.text(0x4C6F00 + 16 * i, item_texts[i]);
        d.u32(0x4A2ED5 + 4 * i, 0x4C6F00 + 16 * i);
    }
    for (uint32_t k = 0; k < 8; ++k) {
        d.text(0x49DB12 + 9 * k, ((k < 4 ? "TITLE" : "SEL") + std::to_string(k % 4)).c_str());
        d.u32(0x49DD9A + 8 * k, 0);
        d.u32(0x49DD9A + 8 * k + 4, k);
    }
    const uint32_t modes[6][2] = {{640, 480}, {320, 240}, {640, 400}, {320, 200}, {512, 384}, {400, 300}};
    for (uint32_t i = 0; i < 6; ++i) d.u32(0x49DA2C + 8 * i, modes[i][0]), d.u32(0x49DA30 + 8 * i, modes[i][1]);
    d.u8(0x4A2F8C, 1);  // pump_running
    // The statistics overlay's labels, printed over every in-game frame
    // after the world frame, so that the location's entry frame, which
    // draws no view, shows them too; its numbers are digits, which the
    // fonts have not.
    d.u32(0x49D5C0, 1);  // stats_overlay
    d.text(0x4C41EC, "FRAMES");
    d.text(0x4C41FD, "ARENA");
    d.text(0x4C4206, "FREE");
    // The C runtime's standard streams and digits.
    const uint32_t flags[3] = {0x0001, 0x0002, 0x0002 | 0x0400};
    for (uint32_t i = 0; i < 3; ++i) d.u32(0x4AA7AC + 26 * i + 12, flags[i]), d.u32(0x4AA7AC + 26 * i + 16, i);
    d.text(0x4AB718, "0123456789abcdefghijklmnopqrstuvwxyz");
    // The frame clock's constants.
    d.f32(0x4C41BC, 40.0f);
    d.f64(0x4C41C4, 200.0);
    d.f64(0x4C41CC, 30.0);
    d.f64(0x4C41D4, 4.0);
    d.f64(0x4C41DC, 0.25);
    d.f64(0x4C41E4, 30.0);
    // Texts.
    d.text(0x41564F, "MOVIES\\");
    d.text(0x4C3CC4, "[boot] application set up\n");
    d.text(0x4C3CE6, "[boot] no pool");
    d.text(0x4C3D17, "[boot] no stream");
    d.text(0x4C3DD5, "[boot] no speech");
    d.text(0x4C3E83, "[boot] no system");
    d.text(0x4C3EB7, "[boot] sound on\n");
    d.text(0x4C3EC5, "[boot] cd on\n");
    d.text(0x4C497A, "[boot] scene memory given back\n");
    d.text(0x4C3DFE, "%dx%d");
    // The end-of-game location's model name: not the zeroed project's.
    d.text(0x4C496C, "FINALE");
    // The scene pass's draw lists and its position factors (Q15 products
    // back to units).
    d.u32(0x4AC8CC, 0x473014);
    d.u32(0x4AC8D0, 0x4731B8);
    d.f64(0x4C6428, 1.0 / 32768.0);
    d.f64(0x4C6430, 1.0 / 32768.0);
    // The plain row renderer, which the scene set-up of an entry selects.
    d.u32(0x4AA708, 0x4768CC);
    // The row walk's span table: the terminator's exit, every kind skipped.
    for (int32_t kind = -15; kind <= 30; ++kind) d.u32(0x4C29B0 + 4 * static_cast<uint32_t>(kind), 0x48A640);
    d.u32(0x4C29AC, 0x486A09);
    // The row pass's stepping by span kind: the border nodes' chain fix only.
    for (uint32_t i = 0; i < 46; ++i) d.u32(0x476814 + 4 * i, 0x476ADC);
    // The one face kind the boot model uses, affinely textured with 100-byte
    // edges, through every switch; the others pass their blocks over.
    for (uint32_t i = 0; i < 46; ++i) {
        const bool model = i == BOOT_FACE_KIND + 15;
        d.u32(0x455648 + 4 * i, model ? 0x455727 : 0x4557DF);  // relocation: 68-byte faces
        d.u32(0x455B04 + 4 * i, model ? 0x455C7C : 0x455C26);  // 100-byte edges
        d.u32(0x455428 + 4 * i, model ? 0x455506 : 0x455542);  // the material by name
        d.u32(0x47B724 + 4 * i, 0x47B83F);                     // no lights
        d.u32(0x472F5C + 4 * i, model ? 0x473035 : 0x47303E);  // polygon_setup_a4
        d.u32(0x473100 + 4 * i, model ? 0x4731EC : 0x4731F3);  // edge_setup_b4
        if (model) d.u32(0x476814 + 4 * i, 0x476A6E);          // x, value, u, v
    }
    d.u32(0x4C29B0 + 4 * BOOT_FACE_KIND, 0x48A690);  // the affine textured span
    d.f32(0x4C2B60, 12582912.0f);
    // The vertex and face stages' factors and the set-up's.
    d.f64(0x4C6378, 1.0 / 32768.0);
    d.f64(0x4C6380, 1.0 / 32768.0);
    d.f64(0x4C6398, 1.0 / 32768.0);
    d.f32(0x4C63A4, 1.0f / 64.0f);
    d.f32(0x4C63A8, 256.0f);
    d.f32(0x4C6210, 4096.0f);
    d.f64(0x4C6218, 1.0);
    const double levels[6] = {40.0, 2.5, 10.0, 640.0, 160.0, 2560.0};
    for (uint32_t i = 0; i < 6; ++i) d.f64(0x4C6220 + 8 * i, levels[i]);
    d.text(0x4C5FCC, ".MAT");
    d.text(0x4C6170, ".TEX");
    d.text(0x4C5477, "[boot] bad request");
    d.text(0x4C54FC, "Morvane");
    // The banks the start-up loads: four fonts, the pointer bank, the sounds.
    d.text(0x4C3D48, "FONT0.BNK");
    d.text(0x4C3D5C, "FONT1.BNK");
    d.text(0x4C3D70, "FONT2.BNK");
    d.text(0x4C3D84, "POINTER.BNK");
    d.text(0x4C4A31, "@2");
    d.text(0x4C5464, "SOUNDS.BNK");
    d.text(0x4C4AD0, "BOOTSFXBANK");
    // The scene library's jump tables by file type: file moves, unloads
    // and scaling.
    const uint32_t moves[6] = {0x456573, 0x4566F3, 0x456786, 0x456718, 0x4566E0, 0x456750};
    const uint32_t unloads[6] = {0x456FAF, 0x456FDF, 0x456FDF, 0x456FDF, 0x45704E, 0x456FDF};
    const uint32_t scales[6] = {0x4570B5, 0x45720F, 0x45720F, 0x45722E, 0x45720F, 0x4572A8};
    for (uint32_t i = 0; i < 6; ++i)
        d.u32(0x4564CC + 4 * i, moves[i]), d.u32(0x456F50 + 4 * i, unloads[i]), d.u32(0x457068 + 4 * i, scales[i]);
    // The camera commands' and camera modes' jump tables.
    const uint32_t camera_commands[7] = {0x409A4B, 0x409A5C, 0x409A6D, 0x409A7E, 0x409A8F, 0x409AA0, 0x409AAE};
    for (uint32_t i = 0; i < 7; ++i) d.u32(0x409A02 + 4 * i, camera_commands[i]);
    const uint32_t camera_modes[8] = {0x409B66, 0x409B15, 0x409B6F, 0x409B76, 0x409B7D, 0x409B84, 0x409B8B, 0x409B92};
    for (uint32_t i = 0; i < 8; ++i) d.u32(0x409B2A + 4 * i, camera_modes[i]);
    // The follow camera: preset 0 (aim and eye distance ranges, the eye's
    // height band, its easing divisor), the speed term's divisors and the
    // heading scales, so the camera's points stay finite.
    const int32_t preset[7] = {400, 400, 1200, 1200, 300, 150, 4};
    for (uint32_t i = 0; i < 7; ++i) d.u32(0x49D1F8 + 4 * i, static_cast<uint32_t>(preset[i]));
    d.u32(0x49D1E0, 1);  // camera_speed_scale
    d.u32(0x49D1F0, 4);  // eye_smoothing
    d.u32(0x49D1F4, 4);  // aim_smoothing
    d.f32(0x4C3734, 10.0f);  // the eye height's speed span
    d.f64(0x4C36CC, 2.0 * M_PI / 4096.0);
    d.f64(0x4C36E4, M_PI);
    // The game events' jump table, by code 0x40..0x45.
    const uint32_t game_events[6] = {0x435BBD, 0x4359BA, 0x43590C, 0x435991, 0x435B56, 0x435B8C};
    for (uint32_t i = 0; i < 6; ++i) d.u32(0x4358C7 + 4 * i, game_events[i]);
    // The models every location entry loads: the ground records' two, the
    // effect slots', the particles', the items', the player's and its
    // accessories'; the ground materials are missing.
    d.text(0x4C5644, "[boot] no ground model");
    d.text(0x4C5674, "GROUNDA.3DC");
    d.text(0x4C5687, "GROUNDB.3DC");
    d.text(0x4C569B, "GMAT");
    d.text(0x4C56A1, "BOOTVIEW");
    d.text(0x4C5821, "EFFECT.3DC");
    d.text(0x4C576E, "[boot] no effect model");
    d.text(0x4C438E, "PARTICLE.3DC");
    d.text(0x4C448C, "HITFX.3DC");  // the hit effects' model
    d.text(0x4C4F8C, "ITEMA.3DC");
    d.text(0x4C4FB2, "ITEMB.3DC");
    d.text(0x4C4F9E, "[boot] no item");  // 20 bytes before the next name
    d.text(0x4C475D, "BOOTMAN.3DC");     // the player
    d.text(0x4C575C, "ACCA.3DC");        // the player's accessories A and B
    d.text(0x4C57DC, "ACCB.3DC");
    d.text(0x4C424C, "[boot] no particle model");
    // The view set-up's factors (aspect 4h / 3w, degrees to half-angle
    // radians, the focal scale), so the entry's field of view gives finite
    // focal lengths that the GPU path's scene capture accepts.
    d.f64(0x4C5FE0, 4.0);
    d.f64(0x4C5FE8, 3.0);
    d.f64(0x4C5FF8, 4.0);
    d.f64(0x4C6000, 3.0);
    d.f64(0x4C6008, 0.5);
    d.f64(0x4C6010, M_PI / 180.0);
    d.f64(0x4C6018, 0.5);
    d.f32(0x4C5FF0, 1.0f);  // the frustum slopes' focal factor
    d.f32(0x4C609C, 1.0f / 32768.0f);  // a direction's Q15 components in and its matrix out
    d.f32(0x4C60A0, 32768.0f);
    d.f64(0x4C60C4, 2.0);  // a vector's length: the square root of the squares
    // The speech track: name, path format, mode, magic and scale.
    d.text(0x4C3DC1, "SPEECH.TRK");
    d.text(0x4C3A40, "%s%s");
    d.text(0x4C3A45, "rb");
    d.text(0x4C3A48, "SPCH");
    d.f32(0x4C3A50, 15.0f);
    // The UI's file catalogue (its tag) and the five UI banks.
    d.text(0x4C5243, "BOOT.CAT");
    d.text(0x4C5511, "CTLG");
    for (uint32_t n = 0; n < 5; ++n) d.text(0x49DACC + 13 * n, ("UI" + std::to_string(n) + ".BNK").c_str());
    // The drive search: the disc probes, the install probe, their open mode
    // and the marker name, and both path buffers, whose drive letters the
    // search writes. The drive letter is dropped by the file layer, so
    // every later load reads from the data folder's root.
    d.text(0x427CD6, "Z:\\BOOT1.ID");
    d.text(0x427CE5, "Z:\\BOOT2.ID");
    d.text(0x427CF4, "C:\\BOOTINST.ID");
    d.text(0x4C4C55, "rb");
    d.text(0x4C4C58, "[boot] no disc");
    d.text(0x4C4C8E, "[boot] no install");
    d.text(0x4C4DE7, "FULL.ID");
    d.text(0x49FF2C, "?:\\");
    // The location database, which the start-up and the new game read.
    d.text(0x4478F3, "BOOTLOC.DAT");
    d.text(0x4A0030, "?:\\");

    PeImage image;
    image.entry_rva = entry_va - IMAGE;
    PeSection all;
    all.virtual_address = SECTION - IMAGE;
    all.virtual_size = SPAN_END - SECTION;
    all.data = d.bytes;
    image.sections = {all};
    return write_temp_file("boot-" + std::to_string(entry_va) + ".exe", build_pe(image));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The presents whose shown frames are snapshotted: each shows another
// picture than the present before it, so a show that does not reach the
// window fails at each. The set-up's two presents and the front end's first
// show the pages the game clears (nothing draws between them, so no picture
// can tell their shows apart) and are not taken; then
// 4: the front end's title panel;
// 5: the page cleared after it, for the new game;
// 6 (not taken): that page again, the first in-game frame's flip;
// 7: the location's entry frame, no view, the statistics labels;
// 8: the first view, the player drawn under the labels.
const std::vector<uint32_t> SNAPSHOTS = {4, 5, 7, 8};
constexpr uint32_t FRONT_END = 4, NEW_GAME_PAGE = 5, ENTRY_FRAME = 7, IN_GAME = 8;
// The software runs take the presents before them too.
const std::vector<uint32_t> WITH_PRESENTS_BEFORE = {3, 4, 5, 6, 7, 8};

struct Boot {
    int code;
    std::string log;
    std::map<uint32_t, std::vector<uint8_t>> snapshots;  // 640 x 480 RGB rows by present; others left out
    std::string terminal;                                // what reached the terminal beside the log
    const std::vector<uint8_t>& snapshot(uint32_t present) const {
        static const std::vector<uint8_t> none;
        const auto at = snapshots.find(present);
        return at == snapshots.end() ? none : at->second;
    }
};

// Under the Xvfb runner: the real X server, with lavapipe for the GPU path.
std::vector<std::string> direct_environment() {
    std::vector<std::string> env = {"TS_RENDERER=direct", "SDL_VIDEO_DRIVER=x11", "TS_SCALE=1"};
    if (const char* display = SDL_getenv("DISPLAY")) env.push_back(std::string("DISPLAY=") + display);
    const char* icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
    env.push_back(std::string("VK_ICD_FILENAMES=") + icd);
    env.push_back(std::string("VK_DRIVER_FILES=") + icd);
    return env;
}

// A snapshot's pixels as RGB rows.
std::vector<uint8_t> snapshot_rgb(const std::string& path, int* width, int* height) {
    SDL_Surface* loaded = path.size() > 4 && path.substr(path.size() - 4) == ".png" ? SDL_LoadPNG(path.c_str())
                                                                                      : SDL_LoadBMP(path.c_str());
    if (!loaded) return {};
    SDL_Surface* rgb = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGB24);
    SDL_DestroySurface(loaded);
    if (!rgb) return {};
    *width = rgb->w;
    *height = rgb->h;
    std::vector<uint8_t> out;
    for (int y = 0; y < rgb->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch;
        out.insert(out.end(), row, row + 3 * rgb->w);
    }
    SDL_DestroySurface(rgb);
    return out;
}

// A sprite bank: the 256-colour palette (RGB555), the pixel blocks, then
// the 256 records and the trailer word. Each sprite is w x h pixels of one
// byte (an index) or two ({index, weight}) as the bank's loader reads them.
struct BankSprite {
    uint32_t w, h;
    std::vector<uint8_t> pixels;
};
std::vector<char> sprite_bank(const std::vector<BankSprite>& sprites) {
    std::vector<char> file(512, 0);
    for (uint32_t i = 1; i < 256; ++i) {
        const uint16_t c = static_cast<uint16_t>((i * 7 % 32) << 10 | (i * 13 % 32) << 5 | (31 - i % 32));
        std::memcpy(&file[2 * i], &c, 2);
    }
    std::vector<char> records(256 * 28, 0);
    for (size_t k = 0; k < sprites.size(); ++k) {
        if (sprites[k].pixels.empty()) continue;  // no image
        const uint32_t at = static_cast<uint32_t>(file.size());
        file.insert(file.end(), sprites[k].pixels.begin(), sprites[k].pixels.end());
        std::memcpy(&records[28 * k + 4], &sprites[k].w, 4);
        std::memcpy(&records[28 * k + 8], &sprites[k].h, 4);
        std::memcpy(&records[28 * k + 0x18], &at, 4);
    }
    file.insert(file.end(), records.begin(), records.end());
    file.insert(file.end(), 4, 0);
    return file;
}

// The title panel's eight sprites: a 48 x 40 frame of colour 10 + k round
// a diagonal pattern, its inner ring half blended, the selected ones
// brighter; two-byte pixels as the UI banks hold them.
std::vector<BankSprite> panel_sprites() {
    std::vector<BankSprite> out;
    for (uint32_t k = 0; k < 8; ++k) {
        BankSprite s{48, 40, {}};
        for (uint32_t y = 0; y < s.h; ++y)
            for (uint32_t x = 0; x < s.w; ++x) {
                const bool edge = x < 2 || y < 2 || x >= s.w - 2 || y >= s.h - 2;
                const bool ring = !edge && (x < 5 || y < 5 || x >= s.w - 5 || y >= s.h - 5);
                const bool hole = (x + 2 * y + 3 * k) % 11 == 0;
                const uint8_t index = hole ? 0 : static_cast<uint8_t>(edge ? 10 + k : 40 + (x + y + 5 * k) % 90);
                s.pixels.push_back(index);
                s.pixels.push_back(static_cast<uint8_t>(ring ? 32 : k < 4 ? 64 : 70));
            }
        out.push_back(std::move(s));
    }
    return out;
}

// A font: one-byte glyphs of 7 x 11 pixels for the capitals and the space,
// each its own pattern of colours first_colour and up.
std::vector<BankSprite> font_glyphs(uint32_t first_colour = 100) {
    std::vector<BankSprite> out(91);
    for (uint32_t c = 'A'; c <= 'Z'; ++c) {
        BankSprite& s = out[c];
        s = {7, 11, {}};
        for (uint32_t y = 0; y < s.h; ++y)
            for (uint32_t x = 0; x < s.w; ++x)
                s.pixels.push_back((x * c + y * 5 + c) % 4 == 0 ? 0
                                                                : static_cast<uint8_t>(first_colour + (c + x + y) % 60));
    }
    out[' '] = {5, 1, std::vector<uint8_t>(5, 0)};
    return out;
}

// The player's model after the loader's 8-byte file header: one node, a
// box of 128 x 80 x 80 units about its origin, its twelve faces one
// affinely textured block with three edges each, and the material SKIN.
// Stored addresses are offsets from the node plus one.
std::vector<char> boot_model() {
    std::vector<uint8_t> m(8, 0);
    const auto take = [&](uint32_t n) {
        const uint32_t at = static_cast<uint32_t>(m.size()) - 8;
        m.insert(m.end(), n, 0);
        return at;
    };
    const auto put = [&](uint32_t at, uint32_t v) { std::memcpy(&m[8 + at], &v, 4); };
    const auto text = [&](uint32_t at, const char* t) { std::memcpy(&m[8 + at], t, std::strlen(t)); };
    take(0x20 + 44);
    put(0x08, 1);  // a model
    put(0x14, 1);
    put(0x1C, 1);  // one material
    text(0x20, "SKIN");
    text(0x20 + 16, "SKIN");
    const uint32_t node = take(220);
    put(0x18, node - 0x14);
    const auto stored = [&](uint32_t at) { return at - node + 1; };
    text(node, "N0");
    for (uint32_t k = 0; k < 3; ++k) put(node + 0x28 + 16 * k, 0x8000);  // unrotated
    const uint32_t vertices = take(8 * 40);
    for (uint32_t i = 0; i < 8; ++i)
        for (uint32_t a = 0; a < 3; ++a) put(vertices + 40 * i + 4 + 4 * a, static_cast<uint32_t>((i >> a & 1 ? 1 : -1) * (a == 0 ? 64 : 40)));
    put(node + 0x7C, 8);
    put(node + 0x80, stored(vertices));
    // Corners counter-clockwise seen from outside; u, v in 16.16 texels.
    static const uint32_t sides[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    const uint32_t uvs = take(4 * 8);
    const int32_t square[4][2] = {{2, 2}, {61, 2}, {61, 61}, {2, 61}};
    for (uint32_t k = 0; k < 4; ++k)
        put(uvs + 8 * k, static_cast<uint32_t>(square[k][0] << 16)), put(uvs + 8 * k + 4, static_cast<uint32_t>(square[k][1] << 16));
    put(node + 0x84, 4);
    put(node + 0x88, stored(uvs));
    const uint32_t normals = take(6 * 16);
    const int32_t outward[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (uint32_t k = 0; k < 6; ++k)
        for (uint32_t a = 0; a < 3; ++a) put(normals + 16 * k + 4 * a, static_cast<uint32_t>(outward[k][a] * 0x8000));
    put(node + 0x8C, 6);  // the corners' normals and the faces' planes
    put(node + 0x90, stored(normals));
    put(node + 0x94, 6);
    put(node + 0x98, stored(normals));
    put(node + 0xC0, 40);  // the vertex record's size
    put(node + 0xB0, 90);  // the bounding sphere about the origin
    const uint32_t block = take(52), faces = take(12 * 68);
    const uint32_t edge_block = take(24), edges = take(36 * 100);
    put(node + 0xA4, stored(block));
    put(node + 0xA8, stored(edge_block));
    put(block + 4, BOOT_FACE_KIND);
    text(block + 12, "SKIN");
    put(block + 28, 12);
    put(block + 32, stored(faces));
    put(block + 44, 68);
    put(block + 48, stored(edge_block));
    put(edge_block + 4, BOOT_FACE_KIND);
    put(edge_block + 8, 36);
    put(edge_block + 12, stored(edges));
    for (uint32_t i = 0; i < 12; ++i) {
        const uint32_t face = faces + 68 * i, side = i / 2;
        const uint32_t corner[3] = {0, i % 2 ? 2u : 1u, i % 2 ? 3u : 2u};
        put(face, 0x08);  // faced by the view-space test
        put(face + 4, i + 1 < 12 ? stored(face + 68) : 0);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t vertex = vertices + 40 * sides[side][corner[k]];
            const uint32_t next = vertices + 40 * sides[side][corner[(k + 1) % 3]];
            const uint32_t edge = edges + 100 * (3 * i + k);
            put(face + 8 + 12 * k, stored(vertex));
            put(face + 12 + 12 * k, stored(normals + 16 * side));
            put(face + 16 + 12 * k, stored(edge));
            put(face + 52 + 4 * k, stored(uvs + 8 * corner[k]));
            put(edge, 3 * i + k + 1 < 36 ? stored(edge + 100) : 0);
            put(edge + 28, stored(vertex));
            put(edge + 32, stored(next));
        }
        put(face + 44, stored(normals + 16 * side));
    }
    return std::vector<char>(m.begin(), m.end());
}

// Its material file: the colour table (32 rows of eight colours, RGB565 in
// both halves of each word) and a 256 x 256 texture page of 8 x 8 checks.
// The box's spans take row 15; every other row has the colours turned by
// one, so a draw from another row (16, row 15 not turned over) shows in
// every check.
constexpr uint32_t BOOT_SPAN_ROW = 15;
std::vector<char> boot_material() {
    std::vector<uint8_t> m(8 + 0x8014 + 0x10000, 0);
    m[8 + 0x08] = 3;
    static const uint16_t colours[8] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0xF81F, 0x07FF, 0xFD20, 0x8410};
    for (uint32_t n = 0; n < 0x2000; ++n) {
        const uint16_t colour = colours[(n + (n / 256 != BOOT_SPAN_ROW)) % 8];
        const uint32_t word = uint32_t{colour} << 16 | colour;
        std::memcpy(&m[8 + 0x14 + 4 * n], &word, 4);
    }
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) m[8 + 0x8014 + 256 * y + x] = static_cast<uint8_t>((x / 8 + 3 * (y / 8)) % 8);
    return std::vector<char>(m.begin(), m.end());
}

// Runs the image to the end of play; `extra` replaces the renderer settings.
Boot run_boot(uint32_t entry_va,
              const std::vector<std::string>& extra = {"TS_RENDERER=software", "SDL_VIDEO_DRIVER=offscreen"},
              ProgramWindow window = ProgramWindow::hidden,
              const std::vector<uint32_t>& snapshots = WITH_PRESENTS_BEFORE) {
    namespace fs = std::filesystem;
    const fs::path data =
        fs::temp_directory_path() / ("morvane-boot-" + std::to_string(::getpid()) + "-" + std::to_string(entry_va));
    fs::remove_all(data);
    fs::create_directories(data);
    const std::string exe = boot_image(entry_va);
    // UI bank 0 holds the title panel, fonts 0 and 1 the capitals; the others
    // are banks without images (palette, directory, trailer); a sound bank
    // of one empty sound image.
    {
        const std::vector<char> ui = sprite_bank(panel_sprites());
        std::ofstream(data / "UI0.BNK", std::ios::binary).write(ui.data(), static_cast<std::streamsize>(ui.size()));
        const std::vector<char> font = sprite_bank(font_glyphs());
        std::ofstream(data / "FONT0.BNK", std::ios::binary).write(font.data(), static_cast<std::streamsize>(font.size()));
        const std::vector<char> labels = sprite_bank(font_glyphs(170));
        std::ofstream(data / "FONT1.BNK", std::ios::binary)
            .write(labels.data(), static_cast<std::streamsize>(labels.size()));
    }
    for (const char* name : {"FONT2.BNK", "POINTER.BNK", "UI1.BNK", "UI2.BNK",
                             "UI3.BNK", "UI4.BNK"}) {
        std::ofstream bank(data / name, std::ios::binary);
        const std::vector<char> zeros(512 + 7168 + 4, 0);
        bank.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    // The probes that the drive search opens.
    for (const char* name : {"BOOT1.ID", "BOOTINST.ID"}) std::ofstream(data / name) << "probe";
    {
        std::vector<char> sounds(12 + 4 + 4 + 44, 0);
        std::memcpy(sounds.data(), "BOOTSFXBANK", 12);
        const uint32_t count = 1, size = 44;
        std::memcpy(sounds.data() + 12, &count, 4);
        std::memcpy(sounds.data() + 16, &size, 4);
        std::memcpy(sounds.data() + 20 + 4, &size, 4);  // the image's length field: no samples
        std::ofstream(data / "SOUNDS.BNK", std::ios::binary).write(sounds.data(), static_cast<std::streamsize>(sounds.size()));
    }
    {
        const std::vector<char> man = boot_model();
        std::ofstream(data / "BOOTMAN.3DC", std::ios::binary).write(man.data(), static_cast<std::streamsize>(man.size()));
        const std::vector<char> skin = boot_material();
        std::ofstream(data / "SKIN.MAT", std::ios::binary).write(skin.data(), static_cast<std::streamsize>(skin.size()));
    }
    // One-node models after the loader's 8-byte file header: the image's
    // header, the node table, no materials, the node.
    for (const char* name : {"GROUNDA.3DC", "GROUNDB.3DC", "EFFECT.3DC", "PARTICLE.3DC", "HITFX.3DC", "ITEMA.3DC", "ITEMB.3DC",
                             "ACCA.3DC", "ACCB.3DC"}) {
        std::vector<char> model(8 + 0x20 + 220, 0);
        const uint32_t type = 1, nodes = 1, node_offset = 0x20 - 0x14;
        std::memcpy(model.data() + 8 + 0x08, &type, 4);
        std::memcpy(model.data() + 8 + 0x14, &nodes, 4);
        std::memcpy(model.data() + 8 + 0x18, &node_offset, 4);
        std::memcpy(model.data() + 8 + 0x20, "N0", 2);
        std::ofstream(data / name, std::ios::binary).write(model.data(), static_cast<std::streamsize>(model.size()));
    }
    {
        // A track without entries: the header, then a table block of length 5.
        std::vector<char> track(16 + 5, 0);
        std::memcpy(track.data(), "SPCH", 4);
        const uint32_t buffer = 64, table = 5;
        std::memcpy(track.data() + 12, &buffer, 4);
        std::memcpy(track.data() + 17, &table, 4);
        std::ofstream(data / "SPEECH.TRK", std::ios::binary).write(track.data(), static_cast<std::streamsize>(track.size()));
        // A catalogue of no entries: its tag, the table's offset and count.
        std::vector<char> catalog(16, 0);
        std::memcpy(catalog.data(), "CTLG", 4);
        const uint32_t offset = 16;
        std::memcpy(catalog.data() + 8, &offset, 4);
        std::ofstream(data / "BOOT.CAT", std::ios::binary).write(catalog.data(), static_cast<std::streamsize>(catalog.size()));
    }
    {
        // A database of one location: the offsets (record 0 of 78 bytes,
        // the rest empty), then record 0 packed: its name, the linked
        // palette actors' level step (the scene set-up's default, which the
        // GPU path's palette copy reads from the record alone) and zeros.
        std::vector<uint8_t> file(0x400, 0);
        const char name[] = "BOOTLOC";
        std::vector<uint8_t> record(0x2200, 0);
        std::memcpy(record.data(), name, sizeof name - 1);
        record[0xC0] = 8;
        std::vector<uint8_t> packed;
        for (size_t i = 0; i < record.size();) {
            if (record[i]) {
                packed.push_back(record[i++]);
                continue;
            }
            size_t n = 0;
            while (i < record.size() && record[i] == 0 && n < 255) ++i, ++n;
            packed.push_back(0);
            packed.push_back(static_cast<uint8_t>(n));
        }
        const uint32_t end = static_cast<uint32_t>(packed.size());
        for (uint32_t i = 1; i <= 150; ++i) std::memcpy(&file[4 * i], &end, 4);
        file.insert(file.end(), packed.begin(), packed.end());
        std::ofstream(data / "BOOTLOC.DAT", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    // Snapshots go to the program's current folder: the test's own.
    const fs::path previous = fs::current_path();
    fs::current_path(data);
    std::string snaps;
    for (const uint32_t n : snapshots) snaps += (snaps.empty() ? "" : ",") + std::to_string(n);
    std::vector<std::string> env = {"SDL_AUDIO_DRIVER=dummy", "TS_DATA_DIR=" + data.string(), "TS_SNAP=" + snaps,
                                    "TS_KEYS=300:SPACE,800:SPACE,2500:ALT,2500:X,4000:ALT,4000:X"};
    env.insert(env.end(), extra.begin(), extra.end());
    const ProgramRun r = run_program({exe, "--run"}, env, window);
    fs::current_path(previous);
    const std::string log = file_text((data / "log.txt").string());
    Boot boot{r.code, log, {}, r.err};
    for (const auto& e : fs::directory_iterator(data)) {
        const std::string name = e.path().filename().string();
        for (const uint32_t n : snapshots) {
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "snap_%05u_", n);
            if (name.rfind(prefix, 0) != 0) continue;
            int width = 0, height = 0;
            std::vector<uint8_t> rgb = snapshot_rgb(e.path().string(), &width, &height);
            if (width == 640 && height == 480) boot.snapshots[n] = std::move(rgb);
        }
    }
    fs::remove_all(data);
    return boot;
}

// The pixels of an RGB picture that are not black.
size_t lit_pixels(const std::vector<uint8_t>& rgb) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0;
    return n;
}

// What every boot shows: the window, the set-up, the snapshots' pictures,
// and the ordered shutdown.
void expect_boot_path(const Boot& boot) {
    const std::string& log = boot.log;
    EXPECT_EQ(boot.code, 0) << log;
    EXPECT_TRUE(contains(log, "[*] entering the program at 0x0048646D\n")) << log;
    // The platform made the window and its 640 x 480 section.
    EXPECT_TRUE(contains(log, "641x481) -> SDL window 640x480")) << log;
    EXPECT_TRUE(contains(log, "[gdi] CreateDIBSection 640x-480 16 bpp")) << log;
    // The application's set-up printed its line; the shutdown gave the scene
    // memory back after it, so the run left play through the ordered exits.
    const size_t set_up = log.find("[boot] application set up");
    const size_t shut_down = log.find("[boot] scene memory given back");
    EXPECT_NE(set_up, std::string::npos) << log;
    EXPECT_NE(shut_down, std::string::npos) << log;
    EXPECT_LT(set_up, shut_down) << log;
    // Two pages at the set-up, three in the front end (Space leaves the
    // intro, Space again starts a new game), then one per in-game frame. The
    // snapshots: the panel, the page cleared after it, the labels, and the
    // player added under them.
    for (const uint32_t n : SNAPSHOTS) EXPECT_EQ(boot.snapshot(n).size(), 640u * 480u * 3u) << n << "\n" << log;
    EXPECT_GT(lit_pixels(boot.snapshot(FRONT_END)), 5000u);
    EXPECT_EQ(lit_pixels(boot.snapshot(NEW_GAME_PAGE)), 0u);
    EXPECT_GT(lit_pixels(boot.snapshot(ENTRY_FRAME)), 1000u);
    EXPECT_GT(lit_pixels(boot.snapshot(IN_GAME)), lit_pixels(boot.snapshot(ENTRY_FRAME)) + 800);
    EXPECT_FALSE(contains(log, "[boot] no ")) << log;
    // The location database was read at start-up and again for the new game.
    size_t database_reads = 0;
    for (size_t at = log.find("open R \"BOOTLOC.DAT\" -> "); at != std::string::npos;
         at = log.find("open R \"BOOTLOC.DAT\" -> ", at + 1))
        ++database_reads;
    EXPECT_EQ(database_reads, 2u) << log;
    EXPECT_FALSE(contains(log, "BOOTLOC.DAT (FAILED)")) << log;
    EXPECT_FALSE(contains(log, "ICALL")) << log;
    EXPECT_FALSE(contains(log, "ITAIL")) << log;
    // The follow camera, the view's frustum and the scene's transforms work
    // on finite numbers, which a 3D view needs: the only values out of range
    // are a silent channel's attenuation and the frame rate of two frames
    // that read one clock tick (an infinite rate, as the game itself has on
    // a fast or unevenly scheduled machine).
    for (size_t at = log.find("integer indefinite"); at != std::string::npos;
         at = log.find("integer indefinite", at + 1)) {
        const bool attenuation = log.compare(at - 12, 12, "0x0044772D: ") == 0;
        const std::string rate = "fistp m32 of inf at 0x00416D45: ";
        const bool frame_rate = at >= rate.size() && log.compare(at - rate.size(), rate.size(), rate) == 0;
        EXPECT_TRUE(attenuation || frame_rate) << log.substr(log.rfind('\n', at) + 1, 80);
    }
}

// The software run's pictures of the snapshotted presents and of the
// presents before them: each snapshot's picture is another.
void expect_each_snapshot_changes_the_picture(const Boot& software) {
    for (const uint32_t n : SNAPSHOTS) {
        ASSERT_EQ(software.snapshot(n - 1).size(), 640u * 480u * 3u) << n - 1 << "\n" << software.log;
        ASSERT_EQ(software.snapshot(n).size(), 640u * 480u * 3u) << n << "\n" << software.log;
        EXPECT_NE(software.snapshot(n), software.snapshot(n - 1)) << n;
    }
}

// The pixels that differ between two RGB pictures of one size; `same`
// compares one byte pair.
template <class Same>
size_t differing_pixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, Same same) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        n += !(same(a[i], b[i]) && same(a[i + 1], b[i + 1]) && same(a[i + 2], b[i + 2]));
    return n;
}

// The output gamma of a channel value.
int after_output_gamma(int v) { return static_cast<int>(std::lround(255.0 * std::pow(v / 255.0, 1.25))); }

// The GPU pixels of which a channel lies more than 1 outside the range of
// the software's 5 x 5 neighbourhood, each software channel taken both as
// the snapshot widened it (the high bits replicated) and as the texture
// expansion does (shifted: red and blue keep their top 5 bits, green 6),
// after the output gamma.
size_t outside_neighbourhood(const std::vector<uint8_t>& software, const std::vector<uint8_t>& gpu, int width,
                             int height) {
    const int kept[3] = {0xF8, 0xFC, 0xF8};
    size_t n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool inside = true;
            for (int c = 0; c < 3 && inside; ++c) {
                int low = 255, high = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int sx = std::clamp(x + dx, 0, width - 1), sy = std::clamp(y + dy, 0, height - 1);
                        const int v = software[3 * (size_t(sy) * width + sx) + c];
                        low = std::min(low, after_output_gamma(v & kept[c]));
                        high = std::max(high, after_output_gamma(v));
                    }
                const int d = gpu[3 * (size_t(y) * width + x) + c];
                inside = d >= low - 1 && d <= high + 1;
            }
            n += !inside;
        }
    return n;
}

// The front end draws the title panel's sprites of UI bank 0 and the first
// item's text in font 0 through the game's own routines: exactly the
// checked-in picture.
void expect_front_end_picture(const Boot& boot) {
    int width = 0, height = 0;
    const std::vector<uint8_t> expected = snapshot_rgb(MORVANE_BOOT_FRONT_END_PICTURE, &width, &height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    ASSERT_EQ(boot.snapshot(FRONT_END).size(), expected.size()) << boot.log;
    const size_t lit = differing_pixels(expected, std::vector<uint8_t>(expected.size(), 0),
                                        [](uint8_t x, uint8_t y) { return x == y; });
    EXPECT_GT(lit, 5000u);  // the picture shows the panel
    EXPECT_EQ(differing_pixels(boot.snapshot(FRONT_END), expected, [](uint8_t x, uint8_t y) { return x == y; }), 0u);
}

// The eighth present shows the player's textured box, drawn through the
// game's scene pass, polygon and edge set-ups, row pass and span routine,
// under the statistics labels: exactly the checked-in picture.
void expect_in_game_picture(const Boot& boot) {
    int width = 0, height = 0;
    const std::vector<uint8_t> expected = snapshot_rgb(MORVANE_BOOT_IN_GAME_PICTURE, &width, &height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    ASSERT_EQ(boot.snapshot(IN_GAME).size(), expected.size()) << boot.log;
    const size_t lit = differing_pixels(expected, std::vector<uint8_t>(expected.size(), 0),
                                        [](uint8_t x, uint8_t y) { return x == y; });
    EXPECT_GT(lit, 800u);  // the picture shows the box
    const size_t wrong =
        differing_pixels(boot.snapshot(IN_GAME), expected, [](uint8_t x, uint8_t y) { return x == y; });
    std::printf("in-game frame: %zu pixels lit, %zu differ from the expected picture\n", lit, wrong);
    EXPECT_EQ(wrong, 0u);
}

TEST(Boot, FromWinMainThroughPlayToTheOrderedShutdown) {
    const Boot boot = run_boot(CRT_CALL_WINMAIN);
    expect_boot_path(boot);
    EXPECT_FALSE(contains(boot.log, "the C runtime's start-up")) << boot.log;
    expect_each_snapshot_changes_the_picture(boot);
    expect_front_end_picture(boot);
    expect_in_game_picture(boot);
}

// A real image's entry point is its start-up code, which is not lifted: the
// program enters the WinMain call in its place and runs the same path.
TEST(Boot, FromAnUnliftedEntryPointThroughTheWinMainCall) {
    ASSERT_TRUE(lifted_table_finalize());
    ASSERT_EQ(lookup_lifted_function(UNLIFTED_ENTRY), nullptr);
    const Boot boot = run_boot(UNLIFTED_ENTRY);
    EXPECT_TRUE(contains(boot.log, "[*] entry point 0x004863F0 is the C runtime's start-up; entering its WinMain "
                                   "call at 0x0048646D\n"))
        << boot.log;
    expect_boot_path(boot);
}

// The GPU path draws the same frames: the title panel, the cleared page and
// the labels are the software run's after the output gamma, the in-game
// frame's scene theirs within the texture expansion's widening and
// filtering. Each snapshot is what the window shows, so a present whose
// show does not reach the window fails at its snapshot.
TEST(BootDirect, DrawsThe2DAndTheSceneOnTheGpu) {
    if (!SDL_getenv("MORVANE_XVFB")) GTEST_SKIP() << "runs under the Xvfb runner";
    const Boot software = run_boot(CRT_CALL_WINMAIN);
    // The window is shown, and each snapshot is what it shows: the drawn
    // frame once the X server holds it.
    std::vector<std::string> shown = direct_environment();
    shown.push_back("TS_SNAP_SHOWN=1");
    const Boot direct = run_boot(CRT_CALL_WINMAIN, shown, ProgramWindow::shown, SNAPSHOTS);
    expect_boot_path(direct);
    EXPECT_FALSE(contains(direct.log, "TS_HEADLESS")) << direct.log;
    for (const uint32_t n : SNAPSHOTS) {
        char frame[16];
        std::snprintf(frame, sizeof frame, "snap_%05u_", n);
        const size_t at = direct.log.find(std::string("[direct] shown frame capture: ") + frame);
        ASSERT_NE(at, std::string::npos) << frame << "\n" << direct.log;
        const size_t end = direct.log.find('\n', at);
        EXPECT_EQ(direct.log.compare(end - 4, 4, ".png"), 0) << direct.log.substr(at, end - at);
    }
    EXPECT_TRUE(contains(direct.log, "[direct] shared renderer ready at 640x480\n")) << direct.log;
    EXPECT_TRUE(contains(direct.log, "[direct] frames=1 scenes=0")) << direct.log;
    expect_front_end_picture(software);
    // The 2D presents: the software page after the output gamma.
    const auto after_gamma = [](uint8_t s, uint8_t d) {
        return std::abs(long(d) - std::lround(255.0 * std::pow(s / 255.0, 1.25))) <= 1;
    };
    for (const auto& [name, n] : {std::tuple{"front end", FRONT_END}, std::tuple{"new game page", NEW_GAME_PAGE},
                                  std::tuple{"entry frame", ENTRY_FRAME}}) {
        const std::vector<uint8_t>& soft = software.snapshot(n);
        const std::vector<uint8_t>& gpu = direct.snapshot(n);
        ASSERT_EQ(soft.size(), 640u * 480u * 3u) << name << "\n" << software.log;
        ASSERT_EQ(gpu.size(), soft.size()) << name << "\n" << direct.log;
        const size_t wrong = differing_pixels(soft, gpu, after_gamma);
        std::printf("%s: %zu of %u pixels differ after the output gamma\n", name, wrong, 640u * 480u);
        EXPECT_EQ(wrong, 0u) << name;
    }
    // The in-game frame: the GPU path draws the scene from the guest's tree
    // itself, with the span routine's palette row, but widens the texels by
    // shifting (the snapshot replicates the high bits), filters them
    // linearly and steps u and v in perspective where the span steps them
    // affinely along its rows, which moves a check's edge by up to two
    // pixels. Each channel then lies within 1 of the range that the software
    // pixel's 5 x 5 neighbourhood spans, both widenings taken, after the
    // output gamma: a blend of neighbouring texels, or an edge two pixels
    // over, stays inside; another palette row's colour does not.
    const std::vector<uint8_t>& soft = software.snapshot(IN_GAME);
    const std::vector<uint8_t>& gpu = direct.snapshot(IN_GAME);
    ASSERT_EQ(soft.size(), 640u * 480u * 3u) << software.log;
    ASSERT_EQ(gpu.size(), soft.size()) << direct.log;
    const size_t near = differing_pixels(soft, gpu, after_gamma);
    const size_t outside = outside_neighbourhood(soft, gpu, 640, 480);
    std::printf("in-game frame: %zu of %u pixels differ by more than 1 after the output gamma, %zu outside "
                "the software neighbourhood's range\n",
                near, 640u * 480u, outside);
    EXPECT_EQ(outside, 0u);
}

// A video driver SDL does not have: the game cannot make its window and
// ends through its own exit, which still reports a failure, on the terminal
// (the log has taken stderr) and in the exit status.
TEST(Boot, AWindowThatCannotBeMadeEndsTheRunAsAFailure) {
    const Boot boot = run_boot(CRT_CALL_WINMAIN, {"TS_RENDERER=software", "SDL_VIDEO_DRIVER=nonexistent"});
    const std::string line = "FATAL: cannot open the game's window: nonexistent not available; "
                             "SDL_VIDEO_DRIVER=nonexistent names no video driver of this build, which has ";
    EXPECT_EQ(boot.code, 1) << boot.log;
    EXPECT_TRUE(contains(boot.log, "[user] SDL video: nonexistent not available\n")) << boot.log;
    EXPECT_TRUE(contains(boot.log, line)) << boot.log;
    EXPECT_EQ(boot.terminal.rfind(line, 0), 0u) << boot.terminal;
    EXPECT_FALSE(contains(boot.log, "[boot] application set up")) << boot.log;
}

// Without a Vulkan device the window cannot be made: the one fatal line
// names the software path.
TEST(BootDirect, StopsWhenThereIsNoVulkanDevice) {
    if (!SDL_getenv("MORVANE_XVFB")) GTEST_SKIP() << "runs under the Xvfb runner";
    std::vector<std::string> env = direct_environment();
    for (std::string& e : env)
        if (e.rfind("VK_ICD_FILENAMES=", 0) == 0 || e.rfind("VK_DRIVER_FILES=", 0) == 0)
            e = e.substr(0, e.find('=') + 1) + "/nonexistent/icd.json";
    const Boot boot = run_boot(CRT_CALL_WINMAIN, env);
    EXPECT_NE(boot.code, 0);
    EXPECT_TRUE(contains(boot.log, "TS_RENDERER=software")) << boot.log;
    EXPECT_FALSE(contains(boot.log, "[boot] application set up")) << boot.log;
}

}  // namespace
