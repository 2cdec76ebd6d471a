// Every refusal of a run: one message, status 1, and nothing written.
#include "cli/cli.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <regex>

namespace vardel {
namespace {

namespace fs = std::filesystem;

// A std::string and not the bare macro, so that + can join a file name to it: two string literals
// cannot be added.
const std::string images = VARDEL_IMAGES_DIR;

// The pictures and files that the cases name, made once in a folder of their own; the outputs
// go to a folder that each case finds empty and must leave so.
struct refusal_files {
    // Holds the files that the constructor writes. The paths in names lead into it, so the object
    // has to live as long as the runs that use them.
    test::temp_dir dir;
    // The keys carry their braces, as in {wide.bmp}, so fill_in can search for them just as the
    // cases spell them. A path must not contain its own key, or the replacing in fill_in would not
    // end.
    std::map<std::string, std::string> names;

    refusal_files() {
        // Writes a file and registers its placeholder in one step, so that a case cannot name a
        // file of this folder that was forgotten. The one exception is {missing.bmp}, which is
        // registered by hand below.
        const auto add = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
            test::write_file(dir / name, bytes);
            names["{" + name + "}"] = dir / name;
        };
        // 520 pixels are 65 tiles, one tile wider than the 512 pixels of a text background, while
        // the height is a single tile: only the width can be refused. The cast wraps the blue
        // channel at 256, so x 300 gives 44.
        add("wide.bmp", test::encode_bmp24(test::make_picture(520, 8, [](int x, int) {
                return test::rgb8{0, 0, static_cast<std::uint8_t>(x)};
            })));
        // 1032 pixels are 129 tiles, one more than the 1024 pixels of an affine background hold.
        // The size alone matters here, so all pixels are the same.
        add("huge.bmp",
            test::encode_bmp24(test::make_picture(8, 1032, [](int, int) { return test::rgb8{}; })));
        // 41 * 25 = 1025 tiles, all different, are one more than a text map can number. At 328x200
        // pixels the picture is well within the background's size, so the tile count is what gets
        // refused.
        add("1025.bmp", test::encode_bmp24(test::numbered_tiles_picture(41, 25, 1)));
        // Opaque above the diagonal, transparent below it.
        const test::picture layer = test::make_picture(48, 32, [](int x, int y) {
            // The channels reach 5 * 47 = 235 and 7 * 31 = 217, so neither cast wraps and the
            // colors form a smooth ramp.
            return test::rgb8{static_cast<std::uint8_t>(5 * x), static_cast<std::uint8_t>(7 * y),
                              90};
        });
        std::vector<std::uint8_t> alpha;
        // Appends 48 * 32 = 1536 values row by row, x running fastest. The diagonal itself is
        // opaque: at x 12, y 8 both sides are 24 and the pixel stays, while y 9 gives 27 > 24 and
        // is transparent.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) alpha.push_back(3 * y > 2 * x ? 0 : 255);
        add("layer.bmp", test::encode_bmp32(layer, alpha));
        // At two bytes a color, 30 bytes are 15 colors, one short of the 16 that two palettes of 8
        // need.
        add("short.pal", std::vector<std::uint8_t>(30, 0));
        // A PNG signature and a header chunk whose checksum is wrong.
        add("broken.png",
            {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
             0,    0,   8,   0,   0,    0,    8,    8,    2, 0, 0, 0,  1,   2,   3,   4});
        // Smaller than a tile, so cropping to multiples of 8 leaves nothing. This is the picture
        // for the case where a C source would need an empty array.
        add("tiny.bmp", test::encode_bmp24(test::make_picture(4, 4, [](int, int) {
                return test::rgb8{1, 2, 3};
            })));
        // 128x32 pixels are wide enough for frames of 64x64 and 32x64 but only half as high as
        // they need, so not one whole frame fits.
        add("strip.bmp", test::encode_bmp24(test::make_picture(128, 32, [](int x, int y) {
                return test::rgb8{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9};
            })));
        // Registered but never written: opening it must fail. Cases also use it to show that a
        // check on the arguments comes before any reading.
        names["{missing.bmp}"] = dir / "missing.bmp";
        // 240x160 pixels, so 30 * 20 = 600 tiles. The cases count on that number: with the blank
        // tile it makes 601, and from tile 600 it ends at 1200, past the 1024 of a map.
        names["{screen}"] = images + "/screen24.bmp";
        // Its 4096 tiles are more than even the 2048 of the largest map tested can number, so it
        // is refused there whatever the first tile is.
        names["{photo}"] = images + "/photo512.bmp";
        // The cases take 512 tiles from it as frames of 64x64, which is eight frames of 64 tiles.
        names["{sheet}"] = images + "/sheet_photo.png";
    }
};

// One run and all that it may print. The message is compared whole, so it has to include the
// newline it starts with and any notice that comes before the refusal, such as the one about
// cropping.
struct refusal {
    std::vector<std::string> args; // {name} for the files above, {out} for the output folder
    std::string message;           // the same placeholders
};

// The rejected value is part of the text, so this constant fits only a case that passes 24x24.
const std::string bad_shape =
    "\nBad shape for --sprites: \"24x24\" (the GBA's objects: 8x8, 16x16, 32x32, 64x64, 16x8, "
    "32x8, 32x16, 64x32, 8x16, 8x32, 16x32, 32x64)";
// The range of the GBA's maps. The Game Boy Color has 512 in the place of 1024, and its case
// spells out its own message.
const std::string max_tiles_range = "\n--max-tiles takes a number from 1 to 1024";
// Shared by the cases of an unknown packer, of none for everything, of an unknown array name and
// of a list with too many entries: the message does not repeat the value, so one text serves them
// all.
const std::string bad_compress =
    "\n--compress takes lz77, rle or huffman (tiles and map), or each array's: tiles:, map: and "
    "pal: with lz77, rle, huffman or none";
// A function because the message quotes the value as it was typed, even when it could not be read
// as four numbers.
std::string bad_area(const std::string& value) {
    return "\nBad area for --area: \"" + value + "\" (give X,Y,W,H in pixels, e.g. 0,0,64,64)";
}
// With pal_size 1 the only slot is slot 0, which transparency takes, so nothing is left for a
// color. Sprites meet the same refusal without a transparent pixel in the arguments.
const std::string needs_slot_0 =
    "\nTransparent pixels need slot 0: pal_size 1 leaves no color beside it";

// A whole message also fixes which check speaks first: cases that name {missing.bmp} but expect
// another refusal show that it comes before the reading. The constants above are copied into this
// table and must stay above it, since objects of one file are initialized from top to bottom. Some
// numbers probe the parsing: 2147483648 is one more than a 32-bit int holds, and 4294967312 is
// 2^32 + 16, which would pass for 16 if cut to 32 bits. The backslash in ?\? keeps the three
// characters from being read as a trigraph.
const refusal refusals[] = {
    // The palettes must fit one color table.
    {{"17", "0", "{screen}", "{out}/o"}, "\nToo many colors"},
    {{"17", "16", "{screen}", "{out}/o"}, "\nToo many colors"},
    {{"2", "256", "{screen}", "{out}/o"}, "\nToo many colors"},
    {{"65536", "65536", "{screen}", "{out}/o"}, "\nToo many colors"},
    {{"17", "0", "{missing.bmp}", "{out}/o"}, "\nToo many colors"},
    {{"0", "16", "{screen}", "{out}/o"}, "\npal_cnt must be at least 1"},
    {{"", "0", "{screen}", "{out}/o"}, "\npal_cnt must be at least 1"},
    {{" -3", "16", "{screen}", "{out}/o"}, "\npal_cnt must be at least 1"},
    {{"4", " -1", "{screen}", "{out}/o"}, "\npal_size must not be negative"},
    {{"2147483648", "0", "{screen}", "{out}/o"}, "\npal_cnt is out of range"},
    {{"1", "4294967312", "{screen}", "{out}/o"}, "\npal_size is out of range"},
    // Options that do not exist, counted after the positional arguments.
    {{"--refin", "16", "0", "{screen}", "{out}/o"},
     "\nUnknown option --refin: did you mean --refine? (vardel --help lists the options)"},
    {{"-R", "16", "0", "{screen}", "{out}/o"},
     "\nUnknown option -R: did you mean -r? (vardel --help lists the options)"},
    {{"16", "0", "{screen}", "{out}/o", "-x"},
     "\nUnknown option -x (vardel --help lists the options)"},
    {{"16", "0", "-", "{screen}", "{out}/o"},
     "\nUnknown option -: vardel reads and writes named files, not standard input or output "
     "(vardel --help lists the options)"},
    // Option values.
    {{"--dither=floyd", "16", "0", "{missing.bmp}", "{out}/o"},
     "\n--dither takes diffusion, ordered or none"},
    {{"16", "0", "{missing.bmp}", "{out}/o", "--dither"}, "\n--dither needs a value"},
    {{"-d", "--max-tiles=0", "16", "0", "{missing.bmp}", "{out}/o"}, max_tiles_range},
    {{"-d", "--max-tiles", "1025", "16", "0", "{missing.bmp}", "{out}/o"}, max_tiles_range},
    {{"-d", "--max-tiles=99999999999999999999", "16", "0", "{missing.bmp}", "{out}/o"},
     max_tiles_range},
    {{"-d", "--max-tiles=12x", "16", "0", "{missing.bmp}", "{out}/o"}, max_tiles_range},
    {{"-d", "--max-tiles=", "16", "0", "{missing.bmp}", "{out}/o"}, max_tiles_range},
    {{"--format=pdf", "-r", "16", "0", "{screen}", "{out}/o"}, "\n--format takes c or asm"},
    {{"--compress", "zip", "-r", "16", "0", "{screen}", "{out}/o"}, bad_compress},
    {{"--compress=none", "-r", "16", "0", "{screen}", "{out}/o"}, bad_compress},
    {{"--compress=tiles:lz77,cels:rle", "-r", "16", "0", "{screen}", "{out}/o"}, bad_compress},
    {{"--compress=lz77,rle,rle,rle", "-r", "16", "0", "{screen}", "{out}/o"}, bad_compress},
    {{"--compress=map:rle", "--sprites=16x16", "-r", "16", "0", "{sheet}", "{out}/o"},
     "\n--compress: the frame table of sprites is never compressed (no map: with --sprites)"},
    // --area and --keep-indices.
    {{"--area=0,0,0,8", "-r", "16", "0", "{screen}", "{out}/o"}, bad_area("0,0,0,8")},
    {{"--area=0,0,8", "-r", "16", "0", "{screen}", "{out}/o"}, bad_area("0,0,8")},
    {{"--area=1,2,3,4,5", "-r", "16", "0", "{screen}", "{out}/o"}, bad_area("1,2,3,4,5")},
    {{"--area=-1,0,8,8", "-r", "16", "0", "{screen}", "{out}/o"}, bad_area("-1,0,8,8")},
    {{"--area=200,0,48,8", "-r", "16", "0", "{screen}", "{out}/o"},
     "\nThe area 200,0,48,8 lies outside the picture, 240x160"},
    {{"--keep-indices", "-r", "16", "0", "{screen}", "{out}/o"},
     "\n--keep-indices needs an indexed picture (a palette PNG, a BMP of 8 bits or fewer): "
     "{screen} holds colors"},
    {{"--keep-indices", "--refine", "-r", "16", "0", "{screen}", "{out}/o"},
     "\n--keep-indices keeps the picture's own palettes and slots: not with --refine"},
    {{"--keep-indices", "--sprites=16x16", "-r", "16", "0", "{sheet}", "{out}/o"},
     "\n--keep-indices keeps the picture's own palettes and slots: not with --sprites"},
    {{"--keep-indices", "--target=md", "-r", "4", "0", "{screen}", "{out}/o"},
     "\n--keep-indices keeps the picture's own palettes and slots: not with --target: the GBA's "
     "and the DS's 16 banks of 16 colors alone"},
    {{"--compress=tiles:rle", "--target=snes", "-r", "4", "0", "{screen}", "{out}/o"},
     "\n--compress packs for the BIOS of the GBA and the DS: the SNES has none in common, so its "
     "files stay raw"},
    {{"--map=rows", "-r", "16", "0", "{screen}", "{out}/o"},
     "\n--map takes screenblocks or affine"},
    {{"-r", "16", "0", "{screen}", "{out}/o", "--map"}, "\n--map needs a value"},
    {{"--first-palette=-1", "4", "0", "{screen}", "{out}/o"},
     "\nBad number for --first-palette: \"-1\""},
    {{"--first-palette=1x", "4", "0", "{screen}", "{out}/o"},
     "\nBad number for --first-palette: \"1x\""},
    {{"--first-tile=1024", "4", "0", "{screen}", "{out}/o"},
     "\nBad number for --first-tile: \"1024\" (0 to 1023)"},
    {{"--first-tile=", "4", "0", "{screen}", "{out}/o"},
     "\nBad number for --first-tile: \"\" (0 to 1023)"},
    {{"--transparent=FF00F", "4", "0", "{screen}", "{out}/o"},
     "\nBad color for --transparent: \"FF00F\" (give RRGGBB in hex, e.g. FF00FF)"},
    {{"--transparent=GG00FF", "4", "0", "{screen}", "{out}/o"},
     "\nBad color for --transparent: \"GG00FF\" (give RRGGBB in hex, e.g. FF00FF)"},
    {{"4", "0", "{screen}", "{out}/o", "--transparent"}, "\n--transparent needs a value"},
    {{"--palettes=", "4", "0", "{screen}", "{out}/o"}, "\n--palettes needs a file name"},
    {{"--picture=b.bmp", "4", "0", "{screen}", "{out}/o"},
     "\n--picture needs IN_FILE,OUT_FILE, not \"b.bmp\""},
    {{"--picture=b.bmp,", "4", "0", "{screen}", "{out}/o"},
     "\n--picture needs IN_FILE,OUT_FILE, not \"b.bmp,\""},
    {{"--sprites=24x24", "4", "0", "{sheet}", "{out}/o"}, bad_shape},
    {{"-r", "--backdrop=10203", "4", "0", "{screen}", "{out}/o"},
     "\nBad color for --backdrop: \"10203\" (give RRGGBB in hex, e.g. 000000)"},
    // Options that need others, or exclude them.
    {{"--format=c", "16", "0", "{screen}", "{out}/o"},
     "\n--format, --compress and --map need -r or -d"},
    {{"--compress=lz77", "-b", "16", "0", "{screen}", "{out}/o"},
     "\n--format, --compress and --map need -r or -d"},
    {{"-d", "--map=affine", "--max-tiles=257", "1", "256", "{missing.bmp}", "{out}/o"},
     "\n--max-tiles is at most 256 with --map affine"},
    {{"-r", "--shared-tiles", "4", "0", "{screen}", "{out}/o"}, "\n--shared-tiles needs -d"},
    {{"--backdrop=102030", "4", "0", "{screen}", "{out}/o"},
     "\n--backdrop sets a color of the .pal: it needs -r or -d"},
    {{"-r", "--backdrop=102030", "--first-palette=4", "4", "0", "{screen}", "{out}/o"},
     "\n--backdrop is color 0 of bank 0: not with --first-palette=4"},
    {{"-d", "--backdrop=102030", "--sprites=16x16", "4", "0", "{sheet}", "{out}/o"},
     "\n--backdrop is a color of the background palettes: not with --sprites"},
    // Slot 0 of a palette of 16 colors holds colors of an opaque picture, and is its backdrop.
    {{"-r", "--backdrop=102030", "4", "16", "{screen}", "{out}/o"},
     "\n--backdrop needs slot 0 free of the picture's colors: pal_size 16 without transparent "
     "pixels gives it colors (pal_size 0 or --transparent keeps it)"},
    {{"-d", "4", "0", "--shared-tiles", "--max-tiles=10", "{layer.bmp}", "{out}/x",
      "--picture={layer.bmp},{out}/y"},
     "\n--max-tiles counts one picture's tiles: not with --shared-tiles"},
    {{"-d", "--map=affine", "--shared-tiles", "4", "0", "{layer.bmp}", "{out}/x"},
     "\n--shared-tiles needs a text map: an affine one has no flip bits to share with"},
    {{"--picture={screen},{out}/o", "4", "0", "{screen}", "{out}/o"},
     "\nTwo pictures would be written to the same out_file: {out}/o"},
    {{"--picture={screen},{out}/x", "--picture={screen},{out}/x", "4", "0", "{screen}", "{out}/o"},
     "\nTwo pictures would be written to the same out_file: {out}/x"},
    // Sources: one identifier for each picture, a header name that an #include can hold.
    {{"-r", "--format=c", "4", "0", "{screen}", "{out}/a-b", "--picture={screen},{out}/a_b"},
     "\nTwo pictures' sources would define the same names: {out}/a-b and {out}/a_b both make "
     "a_bTiles"},
    {{"-d", "--format=asm", "4", "0", "{screen}", "{out}/lvl", "--picture={screen},{out}/sub/lvl"},
     "\nTwo pictures' sources would define the same names: {out}/lvl and {out}/sub/lvl both make "
     "lvlTiles"},
    {{"-r", "--format=c", "4", "0", "{screen}", "{out}/x\xc3\xa9",
      "--picture={screen},{out}/x\xc3\xa8"},
     "\nTwo pictures' sources would define the same names: {out}/x\xc3\xa9 and {out}/x\xc3\xa8 "
     "both "
     "make x__Tiles"},
    {{"-r", "--format=c", "4", "0", "{screen}", "{out}/q\"x"},
     "\nThe .c cannot #include q\"x.h: C takes no quote, apostrophe, backslash, question mark or "
     "control character in a header's name"},
    {{"-r", "--format=c", "4", "0", "{screen}", "{out}/line\nfeed"},
     "\nThe .c cannot #include line\nfeed.h: C takes no quote, apostrophe, backslash, question "
     "mark or control character in a header's name"},
    {{"-d", "--format=c", "4", "0", "{screen}", "{out}/a?\?=b"},
     "\nThe .c cannot #include a?\?=b.h: C takes no quote, apostrophe, backslash, question mark or "
     "control character in a header's name"},
    {{"-r", "--format=c", "4", "0", "{tiny.bmp}", "{out}/t"},
     "\nDimensions cropped to multiples of 8\nNo whole tile in {tiny.bmp}: a C source cannot hold "
     "an empty array (--format=asm can)"},
    // The palettes must fit the banks of a map, and the layers' palettes one color table.
    {{"-r", "--map=screenblocks", "32", "8", "{missing.bmp}", "{out}/o"},
     "\nToo many palettes for a GBA map: 32, at most 16"},
    {{"-d", "17", "8", "{screen}", "{out}/o"}, "\nToo many palettes for a GBA map: 17, at most 16"},
    {{"-d", "32", "1", "{missing.bmp}", "{out}/o"},
     "\nToo many palettes for a GBA map: 32, at most 16"},
    {{"--first-palette=13", "4", "0", "{screen}", "{out}/o"},
     "\nToo many palettes for a GBA map: 4 from bank 13, at most 16 banks"},
    {{"-r", "3", "8", "--first-palette=14", "{layer.bmp}", "{out}/x"},
     "\nToo many palettes for a GBA map: 3 from bank 14, at most 16 banks"},
    {{"--first-palette=1", "1", "256", "{screen}", "{out}/o"},
     "\nToo many colors from palette 1: 512 entries, at most 256"},
    {{"2", "100", "--first-palette=2", "{layer.bmp}", "{out}/x"},
     "\nToo many colors from palette 2: 400 entries, at most 256"},
    // Transparent pixels need slot 0.
    {{"--transparent=FF00FF", "4", "1", "{screen}", "{out}/o"}, needs_slot_0},
    {{"8", "1", "{layer.bmp}", "{out}/x"}, needs_slot_0},
    // What the backgrounds can hold.
    {{"-d", "--map=screenblocks", "16", "0", "{wide.bmp}", "{out}/o"},
     "\nToo large for a GBA text background: 520x8 pixels, at most 512x512"},
    {{"-r", "--map=affine", "1", "256", "{huge.bmp}", "{out}/o"},
     "\nToo large for an affine background: 8x1032 pixels, at most 1024x1024"},
    // ... each with what would make the tiles fit, of what the run has not tried.
    {{"-r", "--map=affine", "16", "0", "{screen}", "{out}/o"},
     "\nToo many tiles for an affine map: 601 tiles with the blank one, at most 256; -d stores "
     "each repeated tile once"},
    {{"-d", "--map=affine", "1", "256", "{screen}", "{out}/o"},
     "\nToo many tiles for an affine map: 601 distinct tiles with the blank one, at most 256; to "
     "fit, try --refine for art that repeats, --dither=none or --dither=ordered, or "
     "--max-tiles=256"},
    {{"-d", "1", "2", "{1025.bmp}", "{out}/o"},
     "\nToo many tiles for a GBA map: 1025 distinct tiles, at most 1024; to fit, try --refine "
     "for art that repeats, --dither=none or --dither=ordered, or --max-tiles=1024"},
    {{"-d", "--refine", "1", "2", "{1025.bmp}", "{out}/o"},
     "\nToo many tiles for a GBA map: 1025 distinct tiles, at most 1024; to fit, try "
     "--dither=none or --dither=ordered, or --max-tiles=1024"},
    {{"-d", "--dither=none", "--first-tile=24", "1", "2", "{1025.bmp}", "{out}/o"},
     "\nToo many tiles for a GBA map: 1025 distinct tiles from tile 24, at most 1024; to fit, try "
     "--max-tiles=1000"},
    {{"-r", "12", "0", "--first-tile=600", "{screen}", "{out}/x"},
     "\nToo many tiles for a GBA map: 600 tiles from tile 600, at most 1024; -d stores each "
     "repeated tile once"},
    // Files that cannot be written, and why.
    {{"-r", "4", "0", "{screen}", "{out}/missing/o"},
     "\nCannot write {out}/missing/o.gfx: the folder {out}/missing does not exist"},
    // Files that cannot be read.
    {{"-r", "2", "8", "--palettes", "{short.pal}", "{layer.bmp}", "{out}/x"},
     "\nPalette file {short.pal} holds 15 colors (GBA .pal), expected 2 palettes of 8 colors "
     "(16, or 32 with each padded to 16)"},
    {{"4", "0", "{layer.bmp}", "{out}/x", "--picture", "{missing.bmp},{out}/y"},
     "\nFile not found: {missing.bmp}"},
    {{"4", "0", "{missing.bmp}", "{out}/x", "--picture", "{layer.bmp},{out}/y"},
     "\nFile not found: {missing.bmp}"},
    {{"4", "0", "{layer.bmp}", "{out}/x", "--picture", "{broken.png},{out}/y"},
     "\nBroken PNG file: {broken.png}"},
    {{"-d", "--map=screenblocks", "4", "0", "{screen}", "{out}/x", "--picture={wide.bmp},{out}/y"},
     "\nToo large for a GBA text background: 520x8 pixels, at most 512x512: {wide.bmp}"},
    // What objects can show.
    {{"-d", "--sprites=8x8", "--map=screenblocks", "4", "0", "{sheet}", "{out}/o"},
     "\n--map lays out a background's map: not with --sprites"},
    {{"-d", "--sprites=8x8", "--max-tiles=100", "4", "0", "{sheet}", "{out}/o"},
     "\n--max-tiles merges a background's tiles: not with --sprites"},
    {{"--sprites=8x8", "--picture={sheet},{out}/q", "4", "0", "{sheet}", "{out}/o"},
     "\n--picture and --shared-tiles convert backgrounds: not with --sprites"},
    {{"--sprites=8x8", "2", "256", "{sheet}", "{out}/o"}, "\nToo many colors"},
    {{"--sprites=8x8", "2", "128", "{sheet}", "{out}/o"},
     "\nSprites of 256 colors share one palette: pal_cnt must be 1, not 2"},
    {{"--sprites=8x8", "--first-palette=1", "1", "200", "{sheet}", "{out}/o"},
     "\n--first-palette numbers banks of 16 colors: not with sprites of 256 colors"},
    {{"--sprites=8x8", "--first-tile=7", "1", "256", "{sheet}", "{out}/o"},
     "\n--first-tile must be even for sprites of 256 colors: 7"},
    {{"--sprites=8x8", "17", "8", "{sheet}", "{out}/o"},
     "\nToo many palettes for GBA objects: 17, at most 16"},
    {{"--sprites=8x8", "--first-palette=14", "3", "0", "{sheet}", "{out}/o"},
     "\nToo many palettes for GBA objects: 3 from bank 14, at most 16"},
    {{"--sprites=8x8", "4", "1", "{sheet}", "{out}/o"}, needs_slot_0},
    // A sheet must hold a whole frame.
    {{"-r", "--sprites=64x64", "4", "0", "{strip.bmp}", "{out}/o"},
     "\nNo whole frame of 64x64 fits the sheet: its whole tiles make 128x32 pixels"},
    {{"--sprites=32x64", "4", "0", "{strip.bmp}", "{out}/o"},
     "\nNo whole frame of 32x64 fits the sheet: its whole tiles make 128x32 pixels"},
    // 512 tiles of 8 bits take all 1024 tile numbers; from tile 2 they overflow.
    {{"-r", "--sprites=64x64", "--first-tile=2", "1", "256", "{sheet}", "{out}/o"},
     "\nToo many tiles for GBA objects: 512 tiles (1024 tile numbers) from tile 2, at most 1024; "
     "-d stores each repeated or mirrored frame once"},
    {{"-d", "--sprites=64x64", "--first-tile=600", "4", "0", "{sheet}", "{out}/o"},
     "\nToo many tiles for GBA objects: 512 tiles of distinct frames from tile 600, at most 1024"},
    // Other consoles: their palettes, their maps and the options of the GBA's alone.
    {{"--target=psx", "16", "0", "{screen}", "{out}/o"},
     "\nUnknown console for --target: \"psx\" (gba, nds, snes, gbc, pce, wsc or md)"},
    {{"--target", "gbc", "8", "0", "{screen}", "{out}/o"},
     "\nToo many colors per palette for the Game Boy Color: 16 (pal_size 0), at most 4"},
    {{"--target=pce", "2", "32", "{screen}", "{out}/o"},
     "\nToo many colors per palette for the PC Engine: 32, at most 16"},
    {{"--target=snes", "1", "300", "{screen}", "{out}/o"},
     "\nToo many colors per palette for the SNES: 300, at most 256"},
    {{"--target=md", "5", "16", "{screen}", "{out}/o"},
     "\nToo many palettes for the Mega Drive: 5 of 16 colors, at most 4"},
    {{"--target=snes", "9", "4", "{screen}", "{out}/o"},
     "\nToo many palettes for the SNES: 9 of 4 colors, at most 8"},
    {{"--target=snes", "2", "256", "{screen}", "{out}/o"},
     "\nToo many palettes for the SNES: 2 of 256 colors, at most 1"},
    {{"--target=wsc", "--first-palette=6", "11", "0", "{screen}", "{out}/o"},
     "\nToo many palettes for the WonderSwan Color: 11 from palette 6 of 16 colors, at most 16"},
    {{"--target=nds", "17", "256", "{screen}", "{out}/o"},
     "\nToo many palettes for the Nintendo DS: 17 of 256 colors, at most 16"},
    {{"--target=nds", "-r", "--map=affine", "2", "256", "{screen}", "{out}/o"},
     "\nToo many colors"},
    {{"-r", "--map=screenblocks", "--target=snes", "8", "0", "{screen}", "{out}/o"},
     "\n--map lays out the GBA's and the DS's backgrounds: not for the SNES"},
    {{"-r", "--compress=lz77", "--target=md", "4", "0", "{screen}", "{out}/o"},
     "\n--compress=lz77 is the BIOS format of the GBA and the DS: the Mega Drive has none in "
     "common, so its files stay raw"},
    {{"-r", "--format=asm", "--target=pce", "4", "0", "{screen}", "{out}/o"},
     "\n--format=asm is GNU assembler for the GBA and the DS: for the PC Engine, --format=c or the "
     "raw files"},
    {{"--target=wsc", "--sprites=8x8", "4", "0", "{sheet}", "{out}/o"},
     "\n--sprites makes the objects of the GBA and the DS: not for the WonderSwan Color"},
    {{"--target=gbc", "--transparent=FF00FF", "8", "4", "{screen}", "{out}/o"},
     "\nThe Game Boy Color draws slot 0 of every background palette: no pixel is transparent"},
    {{"--target=gbc", "8", "4", "{layer.bmp}", "{out}/x"},
     "\nThe Game Boy Color draws slot 0 of every background palette: the picture has transparent "
     "pixels"},
    {{"--target=gbc", "-r", "8", "4", "{screen}", "{out}/o"},
     "\nToo many tiles for a Game Boy Color map: 600 tiles, at most 512; -d stores each "
     "repeated tile once"},
    {{"--target=pce", "-r", "--first-tile=1500", "16", "0", "{screen}", "{out}/o"},
     "\nToo many tiles for a PC Engine map: 600 tiles from tile 1500, at most 2048; -d stores "
     "each repeated tile once"},
    {{"--target=pce", "-r", "16", "0", "{photo}", "{out}/o"},
     "\nToo many tiles for a PC Engine map: 4096 tiles from tile 256, at most 2048; -d stores "
     "each repeated tile once"},
    // Their numbers of tiles, whichever way the console is named.
    {{"--first-tile=1500", "--target=snes", "16", "0", "{screen}", "{out}/o"},
     "\nBad number for --first-tile: \"1500\" (0 to 1023)"},
    {{"--first-tile=2048", "--target", "md", "4", "0", "{screen}", "{out}/o"},
     "\nBad number for --first-tile: \"2048\" (0 to 2047)"},
    {{"-d", "--target=gbc", "--max-tiles=513", "8", "4", "{screen}", "{out}/o"},
     "\n--max-tiles takes a number from 1 to 512"},
    {{"-d", "--max-tiles=1100", "16", "0", "{screen}", "{out}/o", "--target=gba"}, max_tiles_range},
};

// Takes the text by value and edits that copy. It serves both the arguments and the expected
// message, so the two name the same paths: --picture={layer.bmp},{out}/y gets the full path of the
// bitmap and then the folder of the case.
std::string fill_in(std::string text, const refusal_files& files, const std::string& out) {
    // The inner loop searches again from the start after each replacement, until the name is gone,
    // so a text may hold a placeholder more than once. The order of the names does not matter, as
    // the closing brace keeps one key from being the start of another.
    for (const auto& [name, path] : files.names)
        for (std::size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, name.size(), path);
    // Kept apart from the names because the output folder changes with each case while the files
    // stay the same. Messages about two outputs hold {out} twice or more, hence the loop.
    for (std::size_t at; (at = text.find("{out}")) != std::string::npos;) text.replace(at, 5, out);
    return text;
}

// Runs the table row by row. The input files are built once, before the loop, and the runs only
// read them.
TEST(refusals, end_the_run_with_one_message_and_write_nothing) {
    const refusal_files files;
    for (const refusal& r : refusals) {
        // Declared inside the loop, so a file that one case wrongly writes cannot make the next
        // one fail.
        test::temp_dir out;
        std::vector<std::string> args;
        for (const std::string& a : r.args) args.push_back(fill_in(a, files, out.path));
        const std::string message = fill_in(r.message, files, out.path);
        // All rows share one loop, so the trace is what tells which of them failed.
        SCOPED_TRACE(message);
        const test::run_outcome run = test::run_in_process(args);
        // EXPECT and not ASSERT: a failing row still reports its status, its output and its files,
        // and the rows after it still run.
        EXPECT_EQ(run.status, 1);
        // Equality, not a search: a second message, a progress line or a missing newline at the
        // start fails too.
        EXPECT_EQ(run.output, message);
        // Also catches a file that was opened or partly written before the refusal and then left
        // behind.
        EXPECT_TRUE(fs::is_empty(out.path));
    }
}

// Many tiles to merge: the count depends on the dithering, the message's start does not.
TEST(refusals, name_the_tiles_that_a_map_cannot_address) {
    test::temp_dir out;
    // The photo's 4096 tiles under two palettes leave far more than 1024 distinct ones, by
    // whichever dithering.
    const test::run_outcome run =
        test::run_in_process({"-d", "2", "0", images + "/photo512.bmp", out / "o"});
    EXPECT_EQ(run.status, 1);
    // regex_match has to match the output from end to end, so the pattern is as strict as a
    // comparison except for the count.
    EXPECT_TRUE(std::regex_match(run.output, std::regex("\nToo many tiles for a GBA map: [0-9]+ "
                                                        "distinct tiles, at most 1024; to fit, "
                                                        "try --refine for art that repeats, "
                                                        "--dither=none or --dither=ordered, or "
                                                        "--max-tiles=1024")))
        << run.output;
    // The advice has to allow for the first tile: from tile 1000, a map that numbers 1024 has 1024
    // - 1000 = 24 left, and that is the value to be named for --max-tiles. The 600 tiles of the
    // screen are reduced by -d, but not to 24.
    const test::run_outcome from = test::run_in_process(
        {"-d", "12", "0", "--first-tile=1000", images + "/screen24.bmp", out / "o"});
    EXPECT_EQ(from.status, 1);
    EXPECT_TRUE(
        std::regex_match(from.output, std::regex("\nToo many tiles for a GBA map: [0-9]+ distinct "
                                                 "tiles from tile 1000, at most 1024; to fit, try "
                                                 "--refine for art that repeats, --dither=none "
                                                 "or --dither=ordered, or --max-tiles=24")))
        << from.output;
    // Both runs aimed at the same folder and name, so one check at the end covers them.
    EXPECT_TRUE(fs::is_empty(out.path));
}

// Outputs and inputs are compared as the files they are, whatever the paths that name them: a
// second name through "./", "..", a link to the folder or to the file, a hard link, or the
// palette file; a console's own outputs too. The folder is left as it was.
TEST(refusals, compare_outputs_and_inputs_as_the_files_they_are) {
    // Inputs and outputs share this folder, unlike in the table above, since an output can only
    // replace an input that lies where it would be written.
    test::temp_dir dir;
    const std::string d = dir.path.string();
    test::write_file(dir / "in.bmp", test::encode_bmp24(test::numbered_tiles_picture(2, 2, 1)));
    fs::create_directory(dir / "sub");
    // The target of a symbolic link is read from the folder that holds the link, so here leads
    // back to dir itself and here/o is the same file as o.
    fs::create_directory_symlink(".", dir / "here");
    test::write_file(dir / "old.gfx", {1});
    // The target is again relative to the link's own folder. Writing link.gfx would go through to
    // old.gfx, which exists beforehand so that the link leads to a real file.
    fs::create_symlink("old.gfx", dir / "link.gfx");
    test::write_file(dir / "old.map", {2});
    // Unlike for a symbolic link, the target is an ordinary path, so the folder has to be given.
    // Afterwards neither name points to the other: the two are equal names of one file, which
    // comparing resolved paths alone would not reveal.
    fs::create_hard_link(dir / "old.map", dir / "hard.map");
    // 32 bytes are 16 colors, just what the case with one palette of 16 asks for, so the size of
    // the file gives no reason of its own to refuse it.
    test::write_file(dir / "p.pal", std::vector<std::uint8_t>(32, 0));
    // A bitmap under a second name that ends in .atr, an ending the Game Boy Color run gives to
    // one of its outputs. Reading pic.atr and writing to pic therefore meet in one file.
    fs::create_hard_link(dir / "in.bmp", dir / "pic.atr");
    // Joined as text and not through a path, because the messages repeat the paths as they were
    // given, down to /./ and /sub/../.
    const std::string in = d + "/in.bmp";
    // Which ending clashes depends on the mode: .bmp without -r or -d, .gfx or .map with them. For
    // old and hard the .gfx names are different files, so only the .map can reveal the clash. When
    // an output replaces an input, the message adds "is" and the input's path only if the two are
    // spelled differently: in.bmp against itself has none, here/in.bmp has one.
    const refusal cases[] = {
        {{"-r", "4", "0", in, d + "/o", "--picture=" + in + "," + d + "/./o"},
         "\nTwo outputs would be one file: " + d + "/o.gfx and " + d + "/./o.gfx"},
        {{"-r", "4", "0", in, d + "/o", "--picture=" + in + "," + d + "/sub/../o"},
         "\nTwo outputs would be one file: " + d + "/o.gfx and " + d + "/sub/../o.gfx"},
        {{"4", "0", in, d + "/o", "--picture=" + in + "," + d + "/here/o"},
         "\nTwo outputs would be one file: " + d + "/o.bmp and " + d + "/here/o.bmp"},
        {{"-r", "4", "0", in, d + "/old", "--picture=" + in + "," + d + "/link"},
         "\nTwo outputs would be one file: " + d + "/old.gfx and " + d + "/link.gfx"},
        {{"-d", "4", "0", in, d + "/old", "--picture=" + in + "," + d + "/hard"},
         "\nTwo outputs would be one file: " + d + "/old.map and " + d + "/hard.map"},
        {{"4", "0", in, d + "/in"}, "\nAn output would replace an input: " + d + "/in.bmp"},
        {{"4", "0", in, d + "/here/in"},
         "\nAn output would replace an input: " + d + "/here/in.bmp is " + in},
        {{"-r", "--palettes=" + d + "/sub/../p.pal", "1", "16", in, d + "/p"},
         "\nAn output would replace an input: " + d + "/p.pal is " + d + "/sub/../p.pal"},
        {{"-r", "--target=gbc", "8", "4", d + "/pic.atr", d + "/pic"},
         "\nAn output would replace an input: " + d + "/pic.atr"},
    };
    // Lists the folder as pairs of path and size, so that a new, a removed or a resized file
    // shows. The victims old.gfx and old.map hold a single byte each, so real output written over
    // them would change their size.
    const auto listing = [&] {
        std::vector<std::pair<std::string, std::uintmax_t>> names;
        // The iterator does not enter linked folders by default, which matters here: the link
        // named here leads back to dir. Sizes are asked of regular files only, as that of a folder
        // is not well defined.
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path))
            names.push_back({e.path(), e.is_regular_file() ? e.file_size() : 0});
        // Two listings can be compared only in a fixed order, which the iteration does not
        // promise.
        std::sort(names.begin(), names.end());
        return names;
    };
    // Taken once, after the setup and before the first case. A change that one case makes
    // therefore shows in the later ones too, so the first failure is the one to look at.
    const auto before = listing();
    for (const refusal& r : cases) {
        SCOPED_TRACE(r.message);
        const test::run_outcome run = test::run_in_process(r.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, r.message);
        // Stands in for the check for an empty folder, which cannot be used where the inputs lie
        // beside the outputs.
        EXPECT_EQ(listing(), before);
    }
}

// Pixel art drawn within 16 palettes of 15 colors, 32 tiles repeated over 512x512 pixels: the
// diffusion of its unrefined palettes makes the repeats distinct, too many for a map, and the
// refusal names --refine, with which every repeat is one of the few tiles it is.
TEST(refusals, name_refine_for_art_that_fits_with_it) {
    const test::picture art = test::make_picture(512, 512, [](int x, int y) {
        // Numbers the design by tile, from 0 to 31. As 7 is odd, it shares no factor with 32, so
        // 32 tiles in a row show all the designs once. The pixel 9, 8 lies in tile 1, 1 and gets 7
        // + 3 = 10.
        const int design = (x / 8 * 7 + y / 8 * 3) % 32;
        // Depends only on the place within the tile, so a design looks the same wherever it is
        // repeated. Seven slots at most make two designs fit one palette of 15 colors, and 16
        // palettes hold all 32 designs. The pixel 9, 8 is at 1, 0 in its tile and gets slot 3.
        const int slot = (x % 8 * 3 + y % 8 * 5 + x % 8 * (y % 8)) % 7;
        // Gives multiples of 8 from 0 to 248, which 5 bits a channel hold without rounding. For
        // design 10 and slot 3, level(37, 71) is (370 + 213) % 32 * 8 = 7 * 8 = 56.
        const auto level = [&](int a, int b) {
            return static_cast<std::uint8_t>((design * a + slot * b) % 32 * 8);
        };
        return test::rgb8{level(37, 71), level(11, 113), level(53, 29)};
    });
    test::temp_dir dir;
    test::write_file(dir / "art.bmp", test::encode_bmp24(art));
    // No --refine here, and no --dither either: the refusal depends on the default dithering.
    const test::run_outcome plain =
        test::run_in_process({"-d", "16", "0", dir / "art.bmp", dir / "o"});
    EXPECT_EQ(plain.status, 1);
    // The count and the rest of the advice are left open. A dot does not match a line break, so
    // the message still has to end on the same line.
    EXPECT_TRUE(std::regex_match(plain.output, std::regex("\nToo many tiles for a GBA map: [0-9]+ "
                                                          "distinct tiles, at most 1024; to fit, "
                                                          "try --refine for art that repeats, .*")))
        << plain.output;
    // The folder already holds art.bmp and so is not empty; the output is looked for by name
    // instead. This has to come before the second run, which writes that very file.
    EXPECT_FALSE(fs::exists(dir / "o.gfx"));
    // The same arguments with --refine alone added, so the different outcome can be put down to
    // that option.
    const test::run_outcome refined =
        test::run_in_process({"-d", "--refine", "16", "0", dir / "art.bmp", dir / "o"});
    EXPECT_EQ(refined.status, 0) << refined.output;
    // A tile of 64 pixels at 4 bits takes 32 bytes, so 32 designs take at most 1024. A larger file
    // would mean that some repeats were still stored as tiles of their own.
    EXPECT_LE(fs::file_size(dir / "o.gfx"), 32u * 32);
}

} // namespace
} // namespace vardel
