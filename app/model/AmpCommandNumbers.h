#pragma once
// The numbers of the amplifier commands in the vocabulary (CLunetAmpCmds)
// that the built-in default key commands of both models use.
#include <cstdint>

namespace orvo::model::amp {

enum : std::int32_t {
    Pwr = 0,
    TogglePwr = 1,
    VolUp = 3,
    VolDwn = 4,
    BalUp = 6,
    BalDwn = 7,
    TrebUp = 9,
    TrebDwn = 10,
    BassUp = 12,
    BassDwn = 13,
    SelectSource = 14,
    Mute = 15,
    ToggleMute = 16,
    BalRestore = 18,
    TrebRestore = 19,
    BassRestore = 20,
    StrtZAdj = 21,
    SetMaxVol = 22,
    AdjustDone = 23,
    StrtTrimAdj = 24,
    SetMaxOnVol = 26,
};

} // namespace orvo::model::amp
