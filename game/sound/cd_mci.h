// What the CD-audio wrappers share: the device's MCI id and track count,
// the MCI commands and flags they send, and one send through the import.
#pragma once

#include <cstdint>

#include "game/sound/sound.h"
#include "runtime/cpu/import_slots.h"

inline constexpr GuestGlobal<uint32_t> cd_device_id{0x49D1B0};  // 0: never opened
inline constexpr GuestGlobal<uint32_t> cd_track_count{0x4F7724};

inline constexpr uint32_t MCI_OPEN = 0x803;
inline constexpr uint32_t MCI_CLOSE = 0x804;
inline constexpr uint32_t MCI_PLAY = 0x806;
inline constexpr uint32_t MCI_STOP = 0x808;
inline constexpr uint32_t MCI_PAUSE = 0x809;
inline constexpr uint32_t MCI_SET = 0x80D;
inline constexpr uint32_t MCI_STATUS = 0x814;
inline constexpr uint32_t MCI_WAIT = 0x2;
inline constexpr uint32_t MCI_FROM = 0x4;
inline constexpr uint32_t MCI_TO = 0x8;
inline constexpr uint32_t MCI_STATUS_ITEM = 0x100;
inline constexpr uint32_t MCI_SET_DOOR_OPEN = 0x100;
inline constexpr uint32_t MCI_SET_DOOR_CLOSED = 0x200;
inline constexpr uint32_t MCI_SET_TIME_FORMAT = 0x400;
inline constexpr uint32_t MCI_OPEN_TYPE = 0x2000;
inline constexpr uint32_t MCI_FORMAT_TMSF = 10;
inline constexpr uint32_t MCI_STATUS_NUMBER_OF_TRACKS = 3;
inline constexpr uint32_t MCI_STATUS_MODE = 4;

// Parameter blocks, built in each routine's frame.
inline constexpr uint32_t OPEN_DEVICE_ID = 4;  // MCI_OPEN_PARMS
inline constexpr uint32_t OPEN_DEVICE_TYPE = 8;
inline constexpr uint32_t SET_TIME_FORMAT = 4;  // MCI_SET_PARMS
inline constexpr uint32_t STATUS_RETURN = 4;    // MCI_STATUS_PARMS
inline constexpr uint32_t STATUS_ITEM = 8;
inline constexpr uint32_t PLAY_FROM = 4;  // MCI_PLAY_PARMS
inline constexpr uint32_t PLAY_TO = 8;

// mciSendCommandA(device, command, flags, params) through the import slot;
// true when the frame was lost (return at once). eax = the MCI result.
[[nodiscard]] inline bool mci_send(LiftedFrame& f, ReturnVa return_va, uint32_t device, uint32_t command,
                                   uint32_t flags, uint32_t params) {
    guest_push32(params);
    guest_push32(flags);
    guest_push32(command);
    guest_push32(device);
    return call_indirect(f, return_va, read_u32(SLOT_mciSendCommandA));
}
