// Whole runs with --refine: the option in every output mode, real pictures, repeated runs.
#include "cli/cli.h"
#include "refine/refine.h"
#include "support/fixtures.h"
#include "tiles/tiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace vardel {
namespace {

int run(std::vector<std::string> args) {
    std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out;
    return run_vardel(views, out);
}

// Black and white tiles beside tiles of two close grays, all of the same mean color: the
// converter alone gives them one palette; refined, each family gets its own and every pixel
// shows its own 5-bit color.
test::picture two_families_picture() {
    return test::make_picture(32, 16, [](int x, int y) {
        const bool checker = (x + y) % 2 == 0;
        const std::uint8_t level = x < 16 ? (checker ? 0 : 255) : (checker ? 112 : 136);
        return test::rgb8{level, level, level};
    });
}

std::vector<std::uint32_t> colors_5bit(const test::picture& p) {
    std::vector<std::uint32_t> colors;
    for (const test::rgb8& c : p.pixels)
        colors.push_back(static_cast<std::uint32_t>(c.blue >> 3) << 10 |
                         static_cast<std::uint32_t>(c.green >> 3) << 5 |
                         static_cast<std::uint32_t>(c.red >> 3));
    return colors;
}

TEST(run_vardel, refines_in_every_output_mode) {
    test::temp_dir dir;
    const test::picture picture = two_families_picture();
    test::write_file(dir / "in.bmp", test::encode_bmp24(picture));
    const std::vector<std::uint32_t> exact = colors_5bit(picture);
    // In 2 palettes of 3 slots the GBA shows 2 colors of each beside the backdrop, which both
    // hold in slot 0: the preview shows the same.
    for (const char* pal_size : {"3", "0"}) {
        SCOPED_TRACE(pal_size);
        const int pal_slots = slots_for_pal_size(std::stoi(pal_size));
        ASSERT_EQ(run({"--refine", "2", pal_size, dir / "in.bmp", dir / "out"}), 0);
        ASSERT_EQ(run({"-r", "2", pal_size, "--refine", dir / "in.bmp", dir / "out"}), 0);
        ASSERT_EQ(run({"-d", "2", pal_size, dir / "in.bmp", dir / "dedup", "--refine"}), 0);
        const test::decoded_output bmp =
            test::decode_output_bmp(test::read_file(dir / "out.bmp"), pal_slots);
        const test::decoded_output raw = test::decode_output_raw(
            test::read_file(dir / "out.gfx"), test::read_file(dir / "out.map"),
            test::read_file(dir / "out.pal"), 4, 2, pal_slots);
        const test::decoded_output dedup = test::decode_output_deduplicated(
            test::read_file(dir / "dedup.gfx"), test::read_file(dir / "dedup.map"),
            test::read_file(dir / "dedup.pal"), 4, 2, pal_slots);
        EXPECT_EQ(bmp.colors, exact);
        EXPECT_EQ(raw.colors, exact);
        EXPECT_EQ(dedup.colors, exact);
    }
    // Two colors for all four grays cannot show them.
    ASSERT_EQ(run({"2", "2", dir / "in.bmp", dir / "unrefined"}), 0);
    EXPECT_NE(test::decode_output_bmp(test::read_file(dir / "unrefined.bmp"), 2).colors, exact);
}

struct converted {
    std::vector<tile_pixels> tile_set;
    converted_picture unrefined, refined;
    std::uint64_t unrefined_error = 0, refined_error = 0;
    double unrefined_similarity = 0, refined_similarity = 0;
};

converted convert_both(const test::picture& p, int pal_cnt, int pal_size) {
    const test::read_outcome r = test::read_bytes(test::encode_bmp24(p));
    converted c;
    c.tile_set = cut_tiles(r.image.pixels, r.image.info_header, r.image.color_table);
    c.unrefined = convert_picture(bitmap(r.image), pal_cnt, pal_size);
    c.refined = convert_picture(bitmap(r.image), pal_cnt, pal_size, {.refine = true});
    c.unrefined_error = measure_dithered_error({c.tile_set, {}}, c.unrefined.tiles.groups,
                                               c.unrefined.tiles.index_tiles);
    c.refined_error = measure_dithered_error({c.tile_set, {}}, c.refined.tiles.groups,
                                             c.refined.tiles.index_tiles);
    const tiled_picture picture{c.tile_set, {}, c.refined.tiles_x, c.refined.tiles_y};
    c.unrefined_similarity =
        measure_similarity(picture, c.unrefined.tiles.groups, c.unrefined.tiles.index_tiles);
    c.refined_similarity =
        measure_similarity(picture, c.refined.tiles.groups, c.refined.tiles.index_tiles);
    return c;
}

// The middle 64x48 pixels (48 tiles) of a bundled picture: real picture content, small enough
// for every refinement step to run in good time under the sanitizers.
test::picture middle_of(const std::string& name) {
    return test::middle_of_picture(std::string(VARDEL_IMAGES_DIR) + "/" + name + ".bmp", 64, 48);
}

// The refined result replaces the converter's own only where it shows the picture better, with
// less error and more similarity: the tile map's colors already fit one palette of 256
// exactly, which nothing improves.
TEST(convert_picture, refines_real_pictures_only_where_that_shows_them_better) {
    const std::tuple<const char*, int, int, bool> cases[] = {{"screen24", 16, 0, true},
                                                             {"odd_size", 4, 16, true},
                                                             {"screen8", 1, 64, true},
                                                             {"pixelart8", 16, 0, true},
                                                             {"pixelart8", 1, 256, false}};
    for (const auto& [name, pal_cnt, pal_size, improves] : cases) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(pal_cnt));
        const converted c = convert_both(middle_of(name), pal_cnt, pal_size);
        if (improves) {
            EXPECT_LT(c.refined_error, c.unrefined_error);
            EXPECT_GT(c.refined_similarity, c.unrefined_similarity);
        } else {
            EXPECT_EQ(c.refined_error, c.unrefined_error);
            EXPECT_TRUE(c.refined.tiles.groups.tile_groups == c.unrefined.tiles.groups.tile_groups);
            EXPECT_TRUE(c.refined.tiles.groups.palette_set == c.unrefined.tiles.groups.palette_set);
            EXPECT_TRUE(c.refined.tiles.index_tiles == c.unrefined.tiles.index_tiles);
        }
        // Photographs gain at least 3 dB with 16 palettes of 15 colors.
        if (std::string_view(name) == "screen24") {
            EXPECT_LT(c.refined_error * 2, c.unrefined_error);
        }
    }
}

// The GBA shows slot 0 of every 4-bit palette as the backdrop, the first palette's slot 0:
// refined, such palettes show the picture there with less error than unrefined ones, not only
// on the preview, which shows slot 0's own colors. Every refined palette holds the backdrop in
// slot 0, so that the preview shows what the GBA shows: through the k-means, the polish of the
// diffusion, and the fit of nearest colors.
TEST(convert_picture, refines_palettes_with_a_color_in_slot_0_for_what_the_gba_shows) {
    const auto error_on_the_gba = [](const converted& c, const converted_picture& d) {
        std::vector<palette> shown = d.tiles.groups.palette_set;
        for (palette& p : shown) p[0] = shown[0][0];
        return measure_dithered_error({c.tile_set, {}}, {d.tiles.groups.tile_groups, shown},
                                      d.tiles.index_tiles);
    };
    const std::tuple<const char*, int, int, dither_method> cases[] = {
        {"screen24", 4, 16, dither_method::diffusion},
        {"odd_size", 4, 16, dither_method::none},
        {"screen8", 8, 16, dither_method::diffusion},
        {"screen24", 16, 4, dither_method::none},
        {"photo512", 8, 16, dither_method::ordered}};
    for (const auto& [name, pal_cnt, pal_size, method] : cases) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(pal_cnt) + " " +
                     std::to_string(pal_size));
        const test::read_outcome r = test::read_bytes(test::encode_bmp24(middle_of(name)));
        converted c;
        c.tile_set = cut_tiles(r.image.pixels, r.image.info_header, r.image.color_table);
        c.unrefined = convert_picture(bitmap(r.image), pal_cnt, pal_size, {.dither = method});
        c.refined =
            convert_picture(bitmap(r.image), pal_cnt, pal_size, {.refine = true, .dither = method});
        EXPECT_LT(error_on_the_gba(c, c.refined), error_on_the_gba(c, c.unrefined));
        const std::vector<palette>& refined = c.refined.tiles.groups.palette_set;
        for (const palette& p : refined) EXPECT_EQ(p[0], refined[0][0]);
    }
}

// Pixel art of 64 colors, which fit 8 palettes of 15 beside one backdrop, each texture's:
// shown exactly on the GBA (the emulator's frame too, in tests/gba), dithered or not.
TEST(convert_picture, shows_pixel_art_exactly_on_the_gba_beside_one_backdrop) {
    const test::read_outcome r =
        test::read_bytes(test::read_file(std::string(VARDEL_IMAGES_DIR) + "/pixelart8.bmp"));
    const std::vector<tile_pixels> tile_set =
        cut_tiles(r.image.pixels, r.image.info_header, r.image.color_table);
    for (const auto& [pal_cnt, pal_size] : {std::pair{8, 16}, std::pair{16, 16}})
        for (const dither_method method : {dither_method::diffusion, dither_method::none}) {
            SCOPED_TRACE(std::to_string(pal_cnt) + " " + std::to_string(pal_size));
            const converted_picture d = convert_picture(bitmap(r.image), pal_cnt, pal_size,
                                                        {.refine = true, .dither = method});
            EXPECT_EQ(measure_error_on_the_gba({tile_set, {}}, d.tiles.groups, d.tiles.index_tiles,
                                               pal_size),
                      0u);
        }
}

// A small picture that still keeps two threads busy polishing 16 palettes (48 tiles).
test::picture gradient_picture() {
    return test::make_picture(64, 48, [](int x, int y) {
        return test::rgb8{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5),
                          static_cast<std::uint8_t>((x * y) % 256)};
    });
}

// Separate processes, each with its own threads, write the same bytes as a run in this one.
TEST(vardel_executable, writes_the_same_refined_output_on_every_run) {
    test::temp_dir dir;
    test::write_file(dir / "in.bmp", test::encode_bmp24(gradient_picture()));
    ASSERT_EQ(run({"--refine", "-r", "16", "0", dir / "in.bmp", dir / "in_process"}), 0);
    for (const char* name : {"first", "second"}) {
        const std::string command = std::string("'") + VARDEL_EXECUTABLE + "' --refine -r 16 0 '" +
                                    (dir / "in.bmp") + "' '" + (dir / name) + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (const char* extension : {".gfx", ".map", ".pal"})
            EXPECT_EQ(test::read_file(dir / (std::string(name) + extension)),
                      test::read_file(dir / (std::string("in_process") + extension)))
                << name << extension;
    }
}

// The bytes that this version writes, so that a change of them on some machine, compiler or
// build (the sanitizers' too) is seen. They come from this program itself; the tests above check
// what the refinement must do.
TEST(run_vardel, writes_the_pinned_refined_bytes) {
    test::temp_dir dir;
    test::write_file(dir / "screen24.bmp", test::encode_bmp24(middle_of("screen24")));
    test::write_file(dir / "pixelart8.bmp", test::encode_bmp24(middle_of("pixelart8")));
    test::write_file(dir / "odd_size.bmp", test::encode_bmp24(middle_of("odd_size")));
    const std::tuple<std::string, const char*, const char*, std::uint64_t> cases[] = {
        {dir / "screen24.bmp", "16", "0", 0xb42d04959dc00109ull},
        {dir / "pixelart8.bmp", "4", "16", 0x7868c1e76c732264ull}, // exact
        {dir / "odd_size.bmp", "1", "256", 0xe0abf82c772864e6ull}};
    for (const auto& [file, pal_cnt, pal_size, hash] : cases) {
        ASSERT_EQ(run({"--refine", pal_cnt, pal_size, file, dir / "out"}), 0);
        test::expect_pinned(std::filesystem::path(file).filename().string(),
                            test::fnv1a(test::read_file(dir / "out.bmp")), hash);
    }
}

// Whether a shell under a limit of one process for its user is refused a child: the superuser
// (and a user with the capability to pass resource limits) is not. 7 says the child ran.
bool process_limit_binds(const std::string& as_user) {
    const std::string command =
        as_user + "prlimit --nproc=1:1 sh -c '(true) && exit 7; exit 0' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return !WIFEXITED(status) || WEXITSTATUS(status) != 7;
}

// Where the system gives no threads (here a process limit) the work runs on the one thread
// there is, with the same result: the refinement's threads, and the rows of a large picture
// walked side by side. The limit does not bind the superuser, who runs the program as nobody.
// (The leak checker of sanitizer builds needs a thread of its own at exit, so it is off there.)
TEST(vardel_executable, works_on_one_thread_when_the_system_gives_no_more) {
    if (std::system("command -v prlimit >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no prlimit: it sets the process limit (util-linux)";
    std::string as_user;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "no setpriv: it runs the program as nobody (util-linux)";
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    if (!process_limit_binds(as_user))
        GTEST_SKIP() << "the process limit does not bind this user, who may pass resource limits";
    test::temp_dir dir;
    std::filesystem::permissions(dir.path, std::filesystem::perms::all); // for nobody's outputs
    test::write_file(dir / "in.bmp", test::encode_bmp24(gradient_picture()));
    const std::string photo = std::string(VARDEL_IMAGES_DIR) + "/photo512.bmp";
    const std::vector<std::string> cases[] = {{"--refine", "16", "0", dir / "in.bmp"},
                                              {"16", "0", photo}};
    for (const std::vector<std::string>& args : cases) {
        std::vector<std::string> in_process = args;
        in_process.push_back(dir / "in_process");
        ASSERT_EQ(run(in_process), 0);
        std::string command = "ASAN_OPTIONS=detect_leaks=0 " + as_user + "prlimit --nproc=1:1 '" +
                              std::string(VARDEL_EXECUTABLE) + "'";
        for (const std::string& a : args) command += " '" + a + "'";
        command += " '" + (dir / "limited") + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << args.front();
        EXPECT_EQ(test::read_file(dir / "limited.bmp"), test::read_file(dir / "in_process.bmp"))
            << args.front();
    }
}

} // namespace
} // namespace vardel
