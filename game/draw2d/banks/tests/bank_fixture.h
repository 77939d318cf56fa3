// Bank files and sound-bank files built in the test, and the fixture that
// serves them as the one file of the system fixture (SCENE.DAT).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/draw2d/draw2d.h"
#include "game/system/tests/system_fixture.h"

// A sprite bank file: palette, pixel blocks (placed right after the
// palette, in record order), the 256-record directory and the trailer.
struct BankFile {
    struct Record {
        uint32_t palette = 0;  // the file's four bytes (kept only without an image)
        int32_t width = 0, height = 0, x_origin = 0, y_origin = 0;
        uint32_t reserved = 0;
        bool image = false;          // the pixels field points at `pixels`
        std::vector<uint8_t> pixels;  // written at that position
        uint32_t position = 0;        // filled in by bytes(): where they lie
    };
    std::array<uint16_t, 256> palette{};
    std::array<Record, 256> records{};
    uint32_t trailer = 0;
    std::vector<uint8_t> bytes();
};

// A sound bank file: signature, count, sizes, data.
std::vector<uint8_t> sound_bank_file(const char* signature, uint32_t count, const std::vector<uint32_t>& sizes,
                                     const std::vector<uint8_t>& data);

inline constexpr uint32_t TEST_NAME = TEST_SCRATCH + 0xF0000;  // a writable copy of the file's name
inline constexpr uint32_t SCREEN = TEST_SCRATCH + 0x80000;  // 640 x 32 pixels

class BankTest : public SystemTest {
  protected:
    void SetUp() override;
    // The file the runtime opens under any name the tests pass.
    void serve(std::vector<uint8_t> bytes) { fake.file = std::move(bytes); }
    // A 640 x 32 draw target of colour 0 on the GDI path (no locks).
    void small_screen(uint32_t width = 640, uint32_t height = 32);
    uint16_t pixel(uint32_t x, uint32_t y) const;
    // load_sprite_bank(name, slot) with the name copied to TEST_NAME; the
    // file is SCENE.DAT under any case.
    void load_bank(const char* name, uint32_t slot);
    uint32_t record(uint32_t slot, uint32_t i) const {
        return read_u32(SPRITE_BANK_RECORDS + 4 * slot) + SPRITE_RECORD_SIZE * i;
    }
    bool ended(uint32_t code, const char* text) const;
};
