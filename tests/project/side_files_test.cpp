// Side files read as a picture's entry: butano's NAME.json and grit's NAME.grit.
#include "project/project_steps.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

// Options as text, one "key=value" a key, sorted: what a row expects.
std::string describe(const option_table& options) {
    std::string text;
    // Nothing is sorted here: the order is the one the table yields, so the rows must list their
    // keys alphabetically to match.
    for (const auto& [key, value] : options) {
        text += (text.empty() ? "" : " ") + key + "=";
        // A value holds one type at a time, so at most one of these three checks appends. A bool
        // comes out as a word and an integer as digits, which keeps refine=true apart from a
        // stored 1.
        if (const auto* b = std::get_if<bool>(&value)) text += *b ? "true" : "false";
        if (const auto* n = std::get_if<std::int64_t>(&value)) text += std::to_string(*n);
        if (const auto* s = std::get_if<std::string>(&value)) text += *s;
    }
    return text;
}

// Rows fill the fields by position and may stop early. The first four go to read_butano_entry, the
// rest is what must come back.
struct butano_case {
    std::string json;
    int width, height, colors;
    std::string options; // or "skip", or the message
    // Left out, the row demands an empty group. The direct_bitmap row spells out "" only to reach
    // the count after it.
    std::string group = {};
    int notes = 0;
};

// The picture fills in what the JSON leaves out: 16x64 with height 16 gives sprites=16x16, while
// sprite_tiles without a height takes the full 32x32. A stated mode outweighs the color count: 256
// colors with bpp_4 give 16 palettes at pal_size 0, not one of 256.
const std::vector<butano_case> butano_cases = {
    {R"({"type": "sprite", "height": 16})", 16, 64, 16,
     "deduplicate=false kind=sprites pal_cnt=1 pal_size=0 refine=true sprites=16x16 "
     "transparent=FF00FF"},
    {R"({"type": "sprite", "height": 32, "bpp_mode": "bpp_8", "compression": "lz77"})", 32, 64, 256,
     "compress=tiles:lz77,pal:lz77 deduplicate=false kind=sprites pal_cnt=1 pal_size=256 "
     "refine=true sprites=32x32 transparent=FF00FF"},
    // More than 16 colors without a mode: 8 bits, as butano decides.
    {R"({"type": "sprite_tiles"})", 32, 32, 256,
     "deduplicate=false kind=sprites pal_cnt=1 pal_size=256 refine=true sprites=32x32 "
     "transparent=FF00FF"},
    {R"({"type": "regular_bg"})", 256, 256, 16,
     "kind=background map=screenblocks pal_cnt=1 pal_size=0 refine=true transparent=FF00FF"},
    // Butano's own quantizer into banks is vardel's job: 16 palettes of 15 colors.
    {R"({"type": "regular_bg", "bpp_mode": "bpp_4_auto", "compression": "auto"})", 512, 256, 256,
     "compress=tiles:lz77,map:lz77,pal:lz77 kind=background map=screenblocks pal_cnt=16 "
     "pal_size=0 refine=true transparent=FF00FF"},
    // A big background is streamed by its program, its map in rows.
    {R"({"type": "regular_bg", "bpp_mode": "bpp_8"})", 1024, 1024, 256,
     "kind=background map=rows pal_cnt=1 pal_size=256 refine=true transparent=FF00FF"},
    {R"({"type": "regular_bg", "palette_item": "level_palette", "bpp_mode": "bpp_4"})", 256, 256,
     256, "kind=background map=screenblocks pal_cnt=16 pal_size=0 refine=true transparent=FF00FF",
     "level_palette"},
    {R"({"type": "regular_bg", "repeated_tiles_reduction": false, "tiles_compression": "huffman"})",
     256, 256, 16,
     "compress=tiles:huffman deduplicate=false kind=background map=screenblocks pal_cnt=1 "
     "pal_size=0 refine=true transparent=FF00FF"},
    {R"({"type": "affine_bg"})", 256, 256, 256,
     "kind=affine pal_cnt=1 pal_size=256 refine=true transparent=FF00FF"},
    // True color: no first color to make transparent.
    {R"({"type": "direct_bitmap"})", 240, 160, 0, "kind=bitmap pal_cnt=1 pal_size=256 refine=true",
     "", 1},
    {R"({"type": "sprite_palette"})", 16, 16, 16, "skip"},
    {R"({"type": "bg_palette", "bpp_mode": "bpp_8"})", 16, 16, 256, "skip"},
    {R"({"type": "tiles"})", 16, 16, 16, "unknown type \"tiles\""},
    {R"([1, 2])", 16, 16, 16, "not a JSON object"},
};

TEST(read_butano_entry, makes_each_type_the_options_butano_means) {
    for (const butano_case& c : butano_cases) {
        SCOPED_TRACE(c.json);
        // The last argument is the color that rows expect back as transparent=FF00FF.
        const side_entry e = read_butano_entry(c.json, c.width, c.height, c.colors, 0xFF00FF);
        if (c.options == "skip") {
            EXPECT_TRUE(e.skip);
            continue;
        }
        // A message is matched by its start, so more text may follow the expected words. A row
        // that expects options fails here if a message comes, and a row that expects a message but
        // gets none fails at the options below.
        if (!e.message.empty()) {
            EXPECT_TRUE(e.message.starts_with(c.options)) << e.message;
            continue;
        }
        EXPECT_EQ(describe(e.options), c.options);
        EXPECT_EQ(e.group, c.group);
        EXPECT_EQ(e.notes.size(), static_cast<std::size_t>(c.notes));
    }
}

// Rows carry no size or group, because read_grit_entry works from the text alone. For example,
// -Mw2 -Mh2 counts in 8-pixel tiles and gives sprites=16x16, and -pn 64 with -gB4 gives 64 / 16 =
// 4 palettes.
struct grit_case {
    std::string text;
    std::string options; // or the message
    int notes = 0;
};

// From tonc's .grit files (see tests/grit), and a few made up, read as vardel grit reads them.
const std::vector<grit_case> grit_cases = {
    {"-gt -gB4 -mR4 -mLs",
     "deduplicate=true kind=background map=screenblocks pal_cnt=1 pal_size=0 refine=true"},
    {"# brin\n-gt\n-gB4 -mR4\n  -mLs   # screen blocks\n",
     "deduplicate=true kind=background map=screenblocks pal_cnt=1 pal_size=0 refine=true"},
    {"-gB4 -Mw2 -Mh2",
     "deduplicate=false kind=sprites pal_cnt=1 pal_size=0 refine=true sprites=16x16"},
    {"-gB8 -mRa -mLa -p! -Zl",
     "compress=lz77 deduplicate=true kind=affine pal_cnt=1 pal_size=256 refine=true", 1},
    {"-gt -gB4 -pn16 -gT6BADBD", "deduplicate=false kind=sprites pal_cnt=1 pal_size=0 refine=true "
                                 "sprites=8x8 transparent=6BADBD"},
    {"-gt -gB4 -pn 64 -m -mLf -ftc",
     "deduplicate=true format=c kind=background map=rows pal_cnt=4 pal_size=0 refine=true"},
    {"-gB4 -mR! -mLf -gzr",
     "compress=tiles:rle deduplicate=false kind=background map=rows pal_cnt=1 pal_size=0 "
     "refine=true"},
    {"# nothing but a comment\n", "holds no options"},
    {"-gB4 -qq", "Not an option of grit's that vardel takes: -qq (see vardel grit --help)"},
};

TEST(read_grit_entry, takes_what_the_picture_is_and_notes_the_rest) {
    for (const grit_case& c : grit_cases) {
        SCOPED_TRACE(c.text);
        // Declared inside the loop because the reader answers through both, so nothing from the
        // row before can reach the comparison.
        option_table options;
        std::vector<std::string> notes;
        const std::string message = read_grit_entry(c.text, options, notes);
        // An empty message means the text was accepted. Otherwise the whole message must match,
        // unlike in the butano test, and the notes go unchecked.
        if (!message.empty()) {
            EXPECT_EQ(message, c.options);
            continue;
        }
        EXPECT_EQ(describe(options), c.options);
        EXPECT_EQ(notes.size(), static_cast<std::size_t>(c.notes));
    }
}

} // namespace
} // namespace vardel
