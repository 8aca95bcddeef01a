// The seeded round the end-to-end tests play through the program itself
// (with --seed 1 on the 375 x 667 point screen): the title, a play with
// turns and chest taps, the result, the title again and the ranking.
#pragma once

#include <cstdint>

namespace gametest {

// Times in ms after the first frame.
constexpr char kSeededRound[] =
    "800 tap 187 375\n"      // GAME START
    "4200 tap 187 600\n"     // turns keep the player on the stage
    "5000 tap 187 600\n"
    "5800 tap 187 600\n"
    "6000 tap 208 221\n"     // the chest
    "6600 tap 187 600\n"
    "7000 tap 208 221\n"
    "7400 tap 187 600\n"
    "8200 tap 187 600\n"     // the last turn: the player walks off
    "13500 tap 187 625\n"    // Main Menu on the result screen
    "14500 tap 52 528\n"     // the ranking button on the title
    "16000 terminate\n";

// The seeded round brings $11.83, and no medal.
constexpr int64_t kSeededRoundDollars = 11;
constexpr uint32_t kSeededRoundCents = 83;

}  // namespace gametest
