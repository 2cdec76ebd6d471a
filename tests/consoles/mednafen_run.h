// A ROM run headless on mednafen, its frame taken from the QuickTime recording that mednafen
// makes while it runs (-qtrecord, uncompressed RGB): mednafen has no other way to hand out a
// frame without a window. Its SDL window goes to SDL's dummy video driver.
#pragma once

#include "support/fixtures.h"

#include <filesystem>
#include <string>

namespace vardel::test {

// The mednafen program on PATH or in /usr/games, where Debian puts it; empty when there is none.
std::filesystem::path find_mednafen();

// Runs `rom` until mednafen has recorded at least `frames` frames, and returns the last of them
// as mednafen scales it for the recording (each console pixel repeated over a block); settings,
// the log and the recording go in `work`. An empty picture, with the reason in `error`, when
// the run or the recording fails.
picture record_last_frame(const std::filesystem::path& mednafen, const std::filesystem::path& rom,
                          const std::filesystem::path& work, int frames, std::string& error);

} // namespace vardel::test
