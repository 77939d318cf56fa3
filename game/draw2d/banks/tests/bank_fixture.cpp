/*
 * Builds sprite and sound bank files as byte vectors, and prepares guest memory so that lifted
 * bank code can run in tests. SetUp must come before a load, since it plants the name marker and
 * the message texts the loader reads. After a call, tests check the screen through pixel or a
 * fatal exit through ended.
 */
#include "game/draw2d/banks/tests/bank_fixture.h"

#include <cstring>

#include "game/platform/platform.h"

namespace {
// Grows the vector with zeros when the word reaches past its end, so callers can append by passing
// the current size.
void put32(std::vector<uint8_t>& v, uint32_t at, uint32_t x) {
    if (v.size() < at + 4) v.resize(at + 4);
    std::memcpy(v.data() + at, &x, 4);
}
}  // namespace

std::vector<uint8_t> BankFile::bytes() {
    std::vector<uint8_t> out(512);
    std::memcpy(out.data(), palette.data(), 512);
    for (Record& r : records) {
        if (!r.image) continue;
        // The offset is taken before the append: with a 16-byte first image, the positions are 512
        // and 528. No image can get 0, which marks a record without one.
        r.position = static_cast<uint32_t>(out.size());
        out.insert(out.end(), r.pixels.begin(), r.pixels.end());
    }
    // The directory goes last because the loaders find it by counting 7172 bytes back from the
    // end.
    const uint32_t dir = static_cast<uint32_t>(out.size());
    out.resize(dir + 7168 + 4);
    for (uint32_t i = 0; i < 256; ++i) {
        const Record& r = records[i];
        const uint32_t at = dir + 28 * i;
        const uint32_t fields[7] = {r.palette, uint32_t(r.width), uint32_t(r.height), uint32_t(r.x_origin),
                                    uint32_t(r.y_origin), r.reserved, r.image ? r.position : 0u};
        for (uint32_t k = 0; k < 7; ++k) put32(out, at + 4 * k, fields[k]);
    }
    put32(out, dir + 7168, trailer);
    return out;
}

std::vector<uint8_t> sound_bank_file(const char* signature, uint32_t count, const std::vector<uint32_t>& sizes,
                                     const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(12);
    // A short signature stays zero-padded; a longer one is cut at 12 bytes, without a terminator.
    std::memcpy(out.data(), signature, std::min<size_t>(12, std::strlen(signature)));
    put32(out, 12, count);
    for (uint32_t s : sizes) put32(out, static_cast<uint32_t>(out.size()), s);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

void BankTest::SetUp() {
    SystemTest::SetUp();
    put_guest_string(0x4C54FC, "Morvane");
    // Each text carries its own address in decimal, such as "message 4999734" for 0x4C4A36, so
    // ended can tell which message was shown.
    for (uint32_t text : {0x4C4990u, 0x4C49B8u, 0x4C49E0u, 0x4C4A08u, 0x4C4A36u, 0x4C4A47u, 0x4C4B6Cu, 0x4C4A60u,
                          0x4C4ADDu, 0x4C4B22u})
        put_guest_string(text, "message " + std::to_string(text));
    put_guest_string(0x4C4A31, "@2");  // the two-byte marker
    video_use_gdi.set(1);
    small_screen();
}

void BankTest::small_screen(uint32_t width, uint32_t height) {
    screen_width.set(width);
    screen_height.set(height);
    current_draw_target.set(SCREEN);
    pixel_format_flag.set(0);
    std::memset(guest_ptr(SCREEN), 0, 2 * width * height);
}

uint16_t BankTest::pixel(uint32_t x, uint32_t y) const { return read_u16(SCREEN + 2 * (screen_width.get() * y + x)); }

void BankTest::load_bank(const char* name, uint32_t slot) {
    put_guest_string(TEST_NAME, name);
    GuestCall c{.eax = TEST_NAME, .edx = slot};
    call_lifted(0x425254, c);
}

bool BankTest::ended(uint32_t code, const char* text) const {
    // Exactly one exit and one box are required, so a second report also fails the check.
    return fake.exits == std::vector<uint32_t>{code} && fake.boxes.size() == 1 && fake.boxes[0].text == text;
}
