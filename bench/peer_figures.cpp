// The best figures of three other converters for the GBA's tiled palettes, measured once on
// the benchmark's pictures as the quality report measures vardel's: what the GBA shows of each
// output (an 8-bit bitmap of 16-entry palettes, every slot 0 shown as palette 0's slot 0, the
// backdrop), cut to 5-bit levels, against the picture over its whole tiles; PSNR at a step of 8
// to a peak of 255 and SSIM as scikit-image takes it by default.
//
// The peers and the settings tried, on 2027-01-02:
// - qualetize (github.com/Aikku93/qualetize, commit a6af88f, 2025-12-06): -npal:N -cols:16,
//   every color space of srgb, rgb-psy, ycbcr-psy, ycocg-psy and oklab, with color 0 kept
//   clear or used, each without dithering, Floyd-Steinberg or Atkinson diffusion at 0.25, 0.5,
//   0.75 and 1, and 4x4 and 8x8 ordered dithering at 0.5 and 1;
// - tilequant (github.com/Aikku93/tilequant, commit c435b26, 2024-05-12): -np:N -ps:16,
//   without dithering, Floyd-Steinberg at 0.25, 0.5, 0.75 and 1, 4x4 and 8x8 ordered at 0.25
//   and 0.5 (odd_size cropped to its whole tiles first, as it takes no other size);
// - tiledpalettequant (github.com/rilden/tiledpalettequant, commit e7658c2, 2024-02-11), its
//   page's quantizer run in Node.js with Math.random seeded: N palettes of 16 colors, 5 bits a
//   channel, a tenth of the pixels a pass, color 0 unique or shared (black), dithering off,
//   fast at 0.25, 0.5 and 0.75, and slow at 0.5 (not on photo1024 and photo2048, which it
//   would take hours on).
// In 16 0 the peers ran with 16 palettes of 16 colors; only qualetize's Atkinson diffusion is
// kept there, for the gradients' SSIM.
#include "bench.h"

#include <array>

namespace vardel::bench {
namespace {

constexpr peer_figure figures[] = {
    {"screen24", 0x7bc24929bce4a722u, 4, 16, true, true, 33.26, "qualetize srgb atkinson 0.25",
     0.8878, "qualetize srgb atkinson 0.25"},
    {"screen24", 0x7bc24929bce4a722u, 4, 16, false, true, 33.63,
     "tiledpalettequant shared color 0 off", 0.9003, "tiledpalettequant shared color 0 off"},
    {"screen24", 0x7bc24929bce4a722u, 8, 16, true, true, 33.93, "qualetize rgb-psy atkinson 0.25",
     0.8977, "qualetize rgb-psy atkinson 0.25"},
    {"screen24", 0x7bc24929bce4a722u, 8, 16, false, true, 34.31,
     "tiledpalettequant shared color 0 off", 0.9067, "tiledpalettequant shared color 0 off"},
    {"screen8", 0xfb6b0a2085095692u, 4, 16, true, true, 26.08,
     "tiledpalettequant shared color 0 fast 0.25", 0.8233, "qualetize ycocg-psy atkinson 0.25"},
    {"screen8", 0xfb6b0a2085095692u, 4, 16, false, true, 26.39,
     "tiledpalettequant shared color 0 off", 0.8400, "tiledpalettequant shared color 0 off"},
    {"screen8", 0xfb6b0a2085095692u, 8, 16, true, true, 27.77,
     "tiledpalettequant shared color 0 fast 0.25", 0.8649,
     "tiledpalettequant shared color 0 fast 0.25"},
    {"screen8", 0xfb6b0a2085095692u, 8, 16, false, true, 28.46,
     "tiledpalettequant shared color 0 off", 0.8883, "tiledpalettequant shared color 0 off"},
    {"pixelart8", 0xac785d63cfc78dd4u, 4, 16, true, true, 38.57,
     "tiledpalettequant shared color 0 fast 0.25", 0.9806,
     "tiledpalettequant shared color 0 fast 0.25"},
    {"pixelart8", 0xac785d63cfc78dd4u, 4, 16, false, true, 38.16,
     "tiledpalettequant shared color 0 off", 0.9773, "tiledpalettequant shared color 0 off"},
    {"pixelart8", 0xac785d63cfc78dd4u, 8, 16, true, true, 39.62,
     "tiledpalettequant shared color 0 fast 0.25", 0.9838,
     "tiledpalettequant shared color 0 fast 0.25"},
    {"pixelart8", 0xac785d63cfc78dd4u, 8, 16, false, true, 39.97,
     "tiledpalettequant shared color 0 off", 0.9855, "tiledpalettequant shared color 0 off"},
    {"odd_size", 0x0ed3d26eb25d9397u, 4, 16, true, true, 30.63,
     "tiledpalettequant shared color 0 fast 0.25", 0.8593, "qualetize srgb atkinson 0.25"},
    {"odd_size", 0x0ed3d26eb25d9397u, 4, 16, false, true, 31.09,
     "tiledpalettequant shared color 0 off", 0.8781, "tiledpalettequant shared color 0 off"},
    {"odd_size", 0x0ed3d26eb25d9397u, 8, 16, true, true, 31.55,
     "tiledpalettequant shared color 0 fast 0.25", 0.8783, "qualetize srgb atkinson 0.25"},
    {"odd_size", 0x0ed3d26eb25d9397u, 8, 16, false, true, 32.00,
     "tiledpalettequant shared color 0 off", 0.8942, "tiledpalettequant shared color 0 off"},
    {"photo512", 0x7581a1d408fc7945u, 4, 16, true, true, 32.09,
     "tiledpalettequant shared color 0 fast 0.25", 0.8319, "qualetize srgb atkinson 0.25"},
    {"photo512", 0x7581a1d408fc7945u, 4, 16, false, true, 32.29,
     "tiledpalettequant shared color 0 off", 0.8387, "tiledpalettequant shared color 0 off"},
    {"photo512", 0x7581a1d408fc7945u, 8, 16, true, true, 33.12,
     "tiledpalettequant shared color 0 fast 0.25", 0.8538, "qualetize srgb atkinson 0.25"},
    {"photo512", 0x7581a1d408fc7945u, 8, 16, false, true, 33.26,
     "tiledpalettequant shared color 0 off", 0.8596, "tiledpalettequant shared color 0 off"},
    {"photo1024", 0xcbf79fd4c700163fu, 4, 16, true, true, 32.32,
     "tiledpalettequant shared color 0 fast 0.25", 0.8241,
     "tiledpalettequant shared color 0 fast 0.25"},
    {"photo1024", 0xcbf79fd4c700163fu, 4, 16, false, true, 32.46,
     "tiledpalettequant shared color 0 off", 0.8327, "tiledpalettequant shared color 0 off"},
    {"photo1024", 0xcbf79fd4c700163fu, 8, 16, true, true, 33.28,
     "tiledpalettequant shared color 0 fast 0.25", 0.8409, "qualetize srgb atkinson 0.25"},
    {"photo1024", 0xcbf79fd4c700163fu, 8, 16, false, true, 33.43,
     "tiledpalettequant shared color 0 off", 0.8577, "tiledpalettequant shared color 0 off"},
    {"photo2048", 0x5709e58dadf5dea5u, 4, 16, true, true, 32.47,
     "tiledpalettequant shared color 0 fast 0.25", 0.8171, "qualetize srgb atkinson 0.25"},
    {"photo2048", 0x5709e58dadf5dea5u, 4, 16, false, true, 32.47,
     "tiledpalettequant shared color 0 off", 0.8348, "tiledpalettequant shared color 0 off"},
    {"photo2048", 0x5709e58dadf5dea5u, 8, 16, true, true, 33.44,
     "tiledpalettequant shared color 0 fast 0.25", 0.8343, "qualetize srgb atkinson 0.25"},
    {"photo2048", 0x5709e58dadf5dea5u, 8, 16, false, true, 33.58,
     "tiledpalettequant shared color 0 off", 0.8561, "tiledpalettequant shared color 0 off"},
    {"gradient_hue", 0x36f872593f5b35f2u, 4, 16, true, false, 26.52, "qualetize srgb atkinson 0.25",
     0.6351, "tilequant ord8 0.25"},
    {"gradient_hue", 0x36f872593f5b35f2u, 4, 16, false, false, 26.60, "qualetize srgb none", 0.6545,
     "tilequant none"},
    {"gradient_hue", 0x36f872593f5b35f2u, 8, 16, true, false, 28.88,
     "qualetize ycocg-psy atkinson 0.25", 0.7018, "qualetize ycocg-psy atkinson 0.25"},
    {"gradient_hue", 0x36f872593f5b35f2u, 8, 16, false, false, 28.97, "qualetize ycocg-psy none",
     0.7209, "tiledpalettequant shared color 0 off"},
    {"gradient_hue", 0x36f872593f5b35f2u, 16, 0, true, true, 0, nullptr, 0.7538,
     "qualetize ycocg-psy atkinson 0.25"},
    {"gradient_corners", 0xf8032bda9a247838u, 4, 16, true, false, 29.22,
     "qualetize ycocg-psy atkinson 0.25", 0.7260, "tilequant ord8 0.25"},
    {"gradient_corners", 0xf8032bda9a247838u, 4, 16, false, false, 29.35,
     "qualetize ycocg-psy none", 0.7413, "tilequant none"},
    {"gradient_corners", 0xf8032bda9a247838u, 8, 16, true, false, 31.52,
     "qualetize srgb atkinson 0.25", 0.7525, "qualetize ycocg-psy atkinson 0.25"},
    {"gradient_corners", 0xf8032bda9a247838u, 8, 16, false, false, 31.62, "qualetize srgb none",
     0.7667, "qualetize ycocg-psy none"},
    {"gradient_corners", 0xf8032bda9a247838u, 16, 0, true, true, 0, nullptr, 0.7940,
     "qualetize ycocg-psy atkinson 0.25"},
};

} // namespace

const char* const peers_measured_on = "2027-01-02";
const char* const peer_versions = "qualetize a6af88f, tilequant c435b26, tiledpalettequant e7658c2";

std::span<const peer_figure> list_peer_figures() { return figures; }

} // namespace vardel::bench
