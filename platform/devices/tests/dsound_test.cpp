// The DirectSound objects through the guest COM calling convention.
#include <SDL3/SDL.h>

#include <cstring>

#include "platform/devices/dsound.h"
#include "platform/devices/sound_mixer.h"
#include "platform/devices/tests/sound_fixture.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"

namespace {

// Adds nothing to the sound fixture; it gives these tests a suite name of their own.
class ThreadedDsound : public SoundTest {};

// Both kinds of object start with the address of their method table, followed by a word that holds
// the mixer slot: -1 in the DirectSound object, 0 in the first buffer. The log is captured around
// the creations so that its lines can be matched with the addresses returned.
TEST_F(ThreadedDsound, CreatesObjectsWithMethodTablesAndLogsThem) {
    capture_stderr_begin();
    const uint32_t ds = create_direct_sound();
    const BufferFormat mono{1, 22050, 16};
    const uint32_t buffer = create_buffer(ds, 4000, &mono);
    // No format is passed here, yet the log reports 22050 Hz 16-bit stereo: those are the values
    // creation falls back on.
    const uint32_t primary = create_buffer(ds, 0, nullptr, DSBCAPS_PRIMARYBUFFER);
    const std::string log = capture_stderr_end();

    char line[64];
    SDL_snprintf(line, sizeof line, "[dsound] DirectSoundCreate -> 0x%08X\n", ds);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find("[dsound] CreateSoundBuffer #0 secondary 4000 bytes, 22050 Hz 16-bit mono\n"), std::string::npos);
    EXPECT_NE(log.find("[dsound] CreateSoundBuffer #1 primary 0 bytes, 22050 Hz 16-bit stereo\n"), std::string::npos);

    EXPECT_EQ(read_u32(ds), dsound_method_table());
    EXPECT_EQ(read_i32(ds + 4), -1);
    EXPECT_EQ(read_u32(buffer), dsound_buffer_method_table());
    EXPECT_EQ(read_i32(buffer + 4), 0);
    // The guest calls through these addresses, so an entry that resolves to no host function would
    // be a method that cannot be dispatched.
    for (uint32_t i = 0; i < IDIRECTSOUNDBUFFER_METHODS; ++i)
        EXPECT_NE(lookup_host_callback(read_u32(dsound_buffer_method_table() + 4 * i)), nullptr);
    // The three shared methods are the same host functions in both tables.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(lookup_host_callback(read_u32(dsound_method_table() + 4 * i)),
                  lookup_host_callback(read_u32(dsound_buffer_method_table() + 4 * i)));

    // GetFormat and GetCaps report what was created.
    std::memset(guest_ptr(RECORD), 0xAA, 32);
    // 18 is the size of WAVEFORMATEX with its cbSize field, and the same number comes back through
    // OUT_PTR. The 0xAA fill shows that the zero at offset 16 was written, not found there.
    ASSERT_EQ(call_method(buffer, GET_FORMAT, {RECORD, 18, OUT_PTR}).eax, DS_OK);
    EXPECT_EQ(read_u16(RECORD), 1);
    EXPECT_EQ(read_u16(RECORD + 2), 1);
    EXPECT_EQ(read_u32(RECORD + 4), 22050u);
    // A mono 16-bit frame takes 1 * 16 / 8 = 2 bytes, so 22050 frames a second are 44100 bytes.
    EXPECT_EQ(read_u32(RECORD + 8), 44100u);
    EXPECT_EQ(read_u16(RECORD + 12), 2);
    EXPECT_EQ(read_u16(RECORD + 14), 16);
    EXPECT_EQ(read_u16(RECORD + 16), 0);
    EXPECT_EQ(read_u32(OUT_PTR), 18u);
    ASSERT_EQ(call_method(buffer, GET_CAPS, {RECORD}).eax, DS_OK);
    EXPECT_EQ(read_u32(RECORD + 8), 4000u);
    // The primary buffer was made with 0 bytes, so even a lock of the entire buffer is refused.
    EXPECT_EQ(call_method(primary, LOCK, {0, 0, OUT_PTR, OUT_PTR2, 0, 0, DSBLOCK_ENTIREBUFFER}).eax,
              DSERR_INVALIDCALL);
}

TEST_F(ThreadedDsound, NoSoundRefusesOnlyWhenNonEmpty) {
    SDL_setenv_unsafe("TS_NOSOUND", "1", 1);
    write_u32(OUT_PTR, 0x1234);
    capture_stderr_begin();
    // The 0x1234 put in OUT_PTR shows that a refusal clears it. DirectSoundCreate is stdcall, so
    // the arguments must come off the guest stack on this path too; left there, they would shift
    // the caller's stack.
    const ImportResult refused = call_import("DirectSoundCreate", {0, OUT_PTR, 0});
    const std::string log = capture_stderr_end();
    EXPECT_EQ(refused.eax, DSERR_NODRIVER);
    EXPECT_TRUE(refused.frame_removed);
    EXPECT_EQ(read_u32(OUT_PTR), 0u);
    EXPECT_EQ(log, "[dsound] TS_NOSOUND: DirectSoundCreate -> DSERR_NODRIVER\n");
    // A variable that is set but empty does not refuse. It is removed at the end because the
    // environment belongs to the whole process and would reach later tests.
    SDL_setenv_unsafe("TS_NOSOUND", "", 1);
    EXPECT_NE(create_direct_sound(), 0u);
    SDL_unsetenv_unsafe("TS_NOSOUND");
}

TEST_F(ThreadedDsound, DirectSoundMethodsAnswerAsFixed) {
    const uint32_t ds = create_direct_sound();
    write_u32(OUT_PTR, 0x1234);
    EXPECT_EQ(call_method(ds, QUERY_INTERFACE, {RECORD, OUT_PTR}).eax, E_NOINTERFACE);
    EXPECT_EQ(read_u32(OUT_PTR), 0u);
    // These counts are fixed answers: after Release has returned 0 the object still takes the
    // calls below, unlike a buffer, whose last Release ends it.
    EXPECT_EQ(call_method(ds, ADD_REF, {}).eax, 1u);
    EXPECT_EQ(call_method(ds, RELEASE, {}).eax, 0u);
    EXPECT_EQ(call_method(ds, DUPLICATE, {RECORD, OUT_PTR}).eax, DSERR_INVALIDCALL);
    EXPECT_EQ(call_method(ds, SET_COOPERATIVE_LEVEL, {0x1234, 2}).eax, DS_OK);
    EXPECT_EQ(call_method(ds, GET_SPEAKER_CONFIG, {OUT_PTR}).eax, DS_OK);
    EXPECT_EQ(read_u32(OUT_PTR), DSSPEAKER_STEREO);
    EXPECT_EQ(call_method(ds, DS_INITIALIZE, {0}).eax, DSERR_ALREADYINITIALIZED);
    // GetCaps zeroes what dwSize names, but never past the record.
    std::memset(guest_ptr(RECORD), 0xAA, 200);
    // 96 bytes is the whole DSCAPS record, so the word at 92 is the last one cleared and the byte
    // at 96 must keep its fill.
    write_u32(RECORD, 96);
    EXPECT_EQ(call_method(ds, DS_GET_CAPS, {RECORD}).eax, DS_OK);
    EXPECT_EQ(read_u32(RECORD + 92), 0u);
    EXPECT_EQ(read_u8(RECORD + 96), 0xAA);
    // This dwSize is cut down to 96; taken as it stands it would clear far beyond the record. The
    // refill starts at RECORD + 4 to leave dwSize in place.
    write_u32(RECORD, 0x7FFFFFFF);
    std::memset(guest_ptr(RECORD + 4), 0xAA, 196);
    EXPECT_EQ(call_method(ds, DS_GET_CAPS, {RECORD}).eax, DS_OK);
    EXPECT_EQ(read_u8(RECORD + 95), 0);
    EXPECT_EQ(read_u8(RECORD + 96), 0xAA);
    // Every call makes a new object.
    EXPECT_NE(create_direct_sound(), ds);
}

TEST_F(ThreadedDsound, SlotsFillUpAndAFreedSlotIsReused) {
    const uint32_t ds = create_direct_sound();
    const BufferFormat fmt;
    uint32_t buffers[MIXER_SLOTS];
    capture_stderr_begin();
    // Takes every mixer slot, so the next creation has nowhere to go: it gives no object, answers
    // DSERR_INVALIDCALL and logs nothing.
    for (uint32_t& b : buffers) b = create_buffer(ds, 256, &fmt);
    uint32_t result = 0;
    const std::string before = capture_stderr_end();
    capture_stderr_begin();
    EXPECT_EQ(create_buffer(ds, 256, &fmt, 0, &result), 0u);
    EXPECT_EQ(result, DSERR_INVALIDCALL);
    EXPECT_EQ(capture_stderr_end(), "");

    // AddRef and Release count; the last Release frees the memory and the slot.
    const uint32_t first = buffers[0];
    const uint32_t memory = samples_of(first);
    EXPECT_GE(vm_find_region(memory), 0);
    // Creation leaves a count of 1, so AddRef answers 2 and it takes two Releases to reach 0.
    EXPECT_EQ(call_method(first, ADD_REF, {}).eax, 2u);
    EXPECT_EQ(call_method(first, RELEASE, {}).eax, 1u);
    EXPECT_EQ(call_method(first, RELEASE, {}).eax, 0u);
    EXPECT_EQ(vm_find_region(memory), -1);
    // The guest can still hold the pointer after the last Release. Methods that act on the slot
    // refuse it from then on.
    EXPECT_EQ(call_method(first, PLAY, {0, 0, 0}).eax, DSERR_INVALIDCALL);
    EXPECT_EQ(call_method(first, SET_VOLUME, {0}).eax, DSERR_INVALIDCALL);
    // Results that do not depend on the slot.
    EXPECT_EQ(call_method(first, UNLOCK, {0, 0, 0, 0}).eax, DS_OK);
    EXPECT_EQ(call_method(first, RESTORE, {}).eax, DS_OK);
    EXPECT_EQ(call_method(first, INITIALIZE, {ds, DESC}).eax, DSERR_ALREADYINITIALIZED);

    // Slot 0 is the one free slot, so the new buffer gets it, but its object lies at another
    // address. That difference lets a stale pointer be told from the slot's present owner.
    const uint32_t again = create_buffer(ds, 256, &fmt);
    ASSERT_NE(again, 0u);
    EXPECT_NE(again, first);
    EXPECT_EQ(read_i32(again + 4), 0);
    // The old object still names slot 0, but not the object now in it.
    EXPECT_EQ(call_method(first, GET_STATUS, {OUT_PTR}).eax, DSERR_INVALIDCALL);
    EXPECT_EQ(call_method(again, GET_STATUS, {OUT_PTR}).eax, DS_OK);
}

TEST_F(ThreadedDsound, LockGivesViewsOfTheSampleMemory) {
    const uint32_t ds = create_direct_sound();
    const BufferFormat fmt;
    const uint32_t buffer = create_buffer(ds, 4000, &fmt);
    const uint32_t base = samples_of(buffer);
    struct Case {
        uint32_t offset, bytes, flags;
        // first_at counts from the start of the buffer, while second_at is a full guest address,
        // or 0 when the region does not wrap.
        uint32_t first_at, first, second_at, second;
    } cases[] = {
        {3000, 2000, 0, 3000, 1000, base, 1000},
        {0, 0, DSBLOCK_ENTIREBUFFER, 0, 4000, 0, 0},
        {4100, 100, 0, 100, 100, 0, 0},           // offset taken mod size
        {1000, 9000, 0, 1000, 3000, base, 1000},  // at most the whole buffer
    };
    // For 2000 bytes at offset 3000 of a 4000-byte buffer, 1000 reach the end and the other 1000
    // start again at base. For 9000 bytes at 1000 the length first drops to 4000, then splits into
    // 3000 and 1000.
    for (const Case& c : cases) {
        ASSERT_EQ(call_method(buffer, LOCK, {c.offset, c.bytes, OUT_PTR, OUT_PTR2, OUT_PTR3, OUT_PTR4, c.flags}).eax,
                  DS_OK);
        EXPECT_EQ(read_u32(OUT_PTR), base + c.first_at) << c.offset;
        EXPECT_EQ(read_u32(OUT_PTR2), c.first) << c.offset;
        EXPECT_EQ(read_u32(OUT_PTR3), c.second_at) << c.offset;
        EXPECT_EQ(read_u32(OUT_PTR4), c.second) << c.offset;
    }
    // From the "write cursor" means from the play cursor.
    EXPECT_EQ(call_method(buffer, SET_CURRENT_POSITION, {1002}).eax, DS_OK);
    // The position set as 1002 counts as 1000 here, rounded down. Null is accepted for the second
    // pointer and length.
    ASSERT_EQ(call_method(buffer, LOCK, {0, 100, OUT_PTR, OUT_PTR2, 0, 0, DSBLOCK_FROMWRITECURSOR}).eax, DS_OK);
    EXPECT_EQ(read_u32(OUT_PTR), base + 1000);
}

TEST_F(ThreadedDsound, SettersRefuseValuesOutOfRange) {
    const uint32_t ds = create_direct_sound();
    const BufferFormat fmt{2, 22050, 16};
    const uint32_t buffer = create_buffer(ds, 400, &fmt);
    // The rows run in order on one buffer, so a refused row reads what an earlier row left: volume
    // 1 is refused and -10000 still reads back. Moving a row can change the values expected after
    // it.
    struct Case {
        uint32_t set, get;
        int32_t value;
        uint32_t result;
        int32_t reads;
    } cases[] = {
        {SET_VOLUME, GET_VOLUME, -10000, DS_OK, -10000}, {SET_VOLUME, GET_VOLUME, 1, E_INVALIDARG, -10000},
        {SET_VOLUME, GET_VOLUME, -10001, E_INVALIDARG, -10000}, {SET_VOLUME, GET_VOLUME, 0, DS_OK, 0},
        {SET_PAN, GET_PAN, 10000, DS_OK, 10000},         {SET_PAN, GET_PAN, 10001, E_INVALIDARG, 10000},
        {SET_PAN, GET_PAN, -10001, E_INVALIDARG, 10000}, {SET_PAN, GET_PAN, -10000, DS_OK, -10000},
        {SET_FREQUENCY, GET_FREQUENCY, 100, DS_OK, 100}, {SET_FREQUENCY, GET_FREQUENCY, 99, E_INVALIDARG, 100},
        {SET_FREQUENCY, GET_FREQUENCY, 100001, E_INVALIDARG, 100},
        {SET_FREQUENCY, GET_FREQUENCY, 100000, DS_OK, 100000},
        {SET_FREQUENCY, GET_FREQUENCY, 0, DS_OK, 22050},  // back to the format rate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call_method(buffer, c.set, {static_cast<uint32_t>(c.value)}).eax, c.result) << c.value;
        ASSERT_EQ(call_method(buffer, c.get, {OUT_PTR}).eax, DS_OK);
        EXPECT_EQ(read_i32(OUT_PTR), c.reads) << c.value;
    }
}

// A format the mixer cannot play is refused, at creation and by SetFormat;
// a 0 Hz one-shot would otherwise report "playing" for ever.
TEST_F(ThreadedDsound, FormatsTheMixerCannotPlayAreRefused) {
    const uint32_t ds = create_direct_sound();
    const BufferFormat bad[] = {{2, 0, 16}, {2, 99, 16}, {2, 100001, 16}, {3, 22050, 16},
                                {2, 22050, 24}, {1, 22050, 4}, {65535, 0xFFFFFFFF, 65535}};
    // The last row has its fields at their maximum, where the bytes per second no longer fit 32
    // bits; it must be refused and not wrap to a small number.
    for (const BufferFormat& f : bad) {
        uint32_t result = 0;
        EXPECT_EQ(create_buffer(ds, 400, &f, 0, &result), 0u) << f.channels << " " << f.rate << " " << f.bits;
        EXPECT_EQ(result, DSERR_INVALIDPARAM);
    }
    // The refused creations left no slot taken.
    const BufferFormat edges[] = {{0, 100, 0}, {1, 100000, 8}, {2, 44100, 16}};
    uint32_t buffers[3];
    // Rates of 100 and 100000 are both inside the limits, and 0 channels with 0 bits is accepted
    // although a rate of 0 is not.
    for (int i = 0; i < 3; ++i) {
        buffers[i] = create_buffer(ds, 400, &edges[i]);
        EXPECT_EQ(read_i32(buffers[i] + 4), i);
    }

    // SetFormat keeps the old format when it refuses the new one.
    write_u16(WFX, 1);
    // Two channels of 16 bits would be playable, so the rate of 0 alone causes the first refusal.
    write_u16(WFX + 2, 2);
    write_u32(WFX + 4, 0);
    write_u16(WFX + 14, 16);
    EXPECT_EQ(call_method(buffers[2], SET_FORMAT, {WFX}).eax, DSERR_INVALIDPARAM);
    ASSERT_EQ(call_method(buffers[2], GET_FREQUENCY, {OUT_PTR}).eax, DS_OK);
    EXPECT_EQ(read_u32(OUT_PTR), 44100u);
    // Only the rate changes for the second try, and GetFrequency then follows the new format.
    write_u32(WFX + 4, 11025);
    EXPECT_EQ(call_method(buffers[2], SET_FORMAT, {WFX}).eax, DS_OK);
    ASSERT_EQ(call_method(buffers[2], GET_FREQUENCY, {OUT_PTR}).eax, DS_OK);
    EXPECT_EQ(read_u32(OUT_PTR), 11025u);
}

TEST_F(ThreadedDsound, EightBitBuffersStartSilentAndStreamFillSilencesTheUnfilledTail) {
    const uint32_t ds = create_direct_sound();
    const BufferFormat fmt{1, 22050, 8};
    const uint32_t buffer = create_buffer(ds, 1000, &fmt);
    const uint32_t base = samples_of(buffer);
    // 8-bit samples are unsigned, so silence is the midpoint 128; zeroed memory would be full
    // negative swing.
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(read_u8(base + i), 128) << i;
    std::memset(guest_ptr(base), 7, 1000);

    // The game's streaming routine unlocks a wrapped region of 300 + 200
    // bytes having filled 350 of them: the rest is silenced, nothing else.
    GuestContext& g = guest();
    // Unlock finds the filled count in a local of its caller, through the guest's ebp. The test
    // builds such a frame in scratch memory and must put the register back at the end.
    const uint32_t saved_ebp = g.ebp;
    g.ebp = TEST_SCRATCH + 0x800;
    write_u32(g.ebp - STREAM_FILL_FILLED_LOCAL, 350);
    // The last argument is the return address the call seems to come from, which is how the
    // streaming routine is recognised. The 350 filled bytes cover 700 to 999 and then 0 to 49,
    // which leaves 50 to 199 of the second part to silence.
    EXPECT_EQ(call_method(buffer, UNLOCK, {base + 700, 300, base, 200}, STREAM_FILL_UNLOCK_RETURN).eax, DS_OK);
    for (uint32_t i = 0; i < 1000; ++i) {
        const bool silenced = i >= 50 && i < 200;
        ASSERT_EQ(read_u8(base + i), silenced ? 128 : 7) << i;
    }
    // Lengths past the buffer's end silence only up to the end.
    std::memset(guest_ptr(base), 7, 1000);
    // With nothing filled, the whole region counts as unfilled: 900 to 999 turn silent, and the 9
    // just past the end shows that the length of 5000 was clipped.
    write_u32(g.ebp - STREAM_FILL_FILLED_LOCAL, 0);
    write_u8(base + 1000, 9);
    EXPECT_EQ(call_method(buffer, UNLOCK, {base + 900, 5000, 0, 0}, STREAM_FILL_UNLOCK_RETURN).eax, DS_OK);
    EXPECT_EQ(read_u8(base + 899), 7);
    EXPECT_EQ(read_u8(base + 999), 128);
    EXPECT_EQ(read_u8(base + 1000), 9);
    // From any other caller Unlock writes nothing.
    std::memset(guest_ptr(base), 7, 1000);
    EXPECT_EQ(call_method(buffer, UNLOCK, {base, 1000, 0, 0}).eax, DS_OK);
    EXPECT_EQ(read_u8(base), 7);
    g.ebp = saved_ebp;
}

}  // namespace
