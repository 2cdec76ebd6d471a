/*
 * Checks how command-line arguments become a scan_result, and the two texts that explain them to
 * the user. Most tests are tables of argument lists run through one helper, and an empty message
 * stands for an accepted line. Together they fix an order of precedence: --help and --version
 * answer before anything is counted, a wrong number of positional arguments gives the usage text,
 * and only with four of them is an unknown option named. Number reading, the help listing and the
 * exact usage wording have tests of their own.
 */
#include "cli/cli.h"
#include "cli/long_options.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace vardel {
namespace {

// Takes the vector by value so that a test can pass a braced list directly. The views in it point
// at string literals, which live as long as the program, so their characters remain readable after
// args is gone.
scan_result scan(std::vector<std::string_view> args) { return scan_arguments(args); }

// Leading blanks and a sign are accepted and reading stops at the first character that is no
// digit, so "16x" gives 16. Text without digits gives 0 and not nullopt, which is kept for numbers
// outside 32 bits.
TEST(parse_decimal, reads_numbers_as_the_standard_conversion_does) {
    // The smallest value is written as -2147483647 - 1 because the minus is an operator, and
    // 2147483648 by itself does not fit a 32-bit int. "0009" shows that leading zeros do not
    // switch to octal, where 9 is no digit.
    const std::pair<const char*, std::int32_t> cases[] = {{"16", 16},
                                                          {"16x", 16},
                                                          {"  +7", 7},
                                                          {" -5", -5},
                                                          {"\t12", 12},
                                                          {"abc", 0},
                                                          {"", 0},
                                                          {"2147483647", 2147483647},
                                                          {" -2147483648", -2147483647 - 1},
                                                          {"0009", 9}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(parse_decimal(text), value) << '"' << text << '"';
    // One past each end of the range, then a number too long even for 64 bits, so an overflow
    // inside the conversion must be noticed as well.
    for (const char* text : {"2147483648", " -2147483649", "99999999999999999999999"})
        EXPECT_EQ(parse_decimal(text), std::nullopt) << text;
}

TEST(scan_arguments, takes_the_option_anywhere_and_the_last_one_wins) {
    // The first row has no option and so fixes bitmap as the default. In the fifth, -r comes first
    // and -b last, and the result is bitmap again.
    const std::pair<std::vector<std::string_view>, output_kind> cases[] = {
        {{"4", "16", "in.bmp", "out"}, output_kind::bitmap},
        {{"-r", "4", "16", "in.bmp", "out"}, output_kind::raw},
        {{"4", "16", "-r", "in.bmp", "out"}, output_kind::raw},
        {{"4", "16", "in.bmp", "out", "-r"}, output_kind::raw},
        {{"-r", "4", "16", "in.bmp", "out", "-b"}, output_kind::bitmap},
        {{"-d", "4", "16", "in.bmp", "out"}, output_kind::deduplicated},
        {{"-rd", "4", "16", "in.bmp", "out"}, output_kind::raw}, // the letter after the dash
    };
    for (const auto& [args, mode] : cases) {
        const scan_result r = scan(args);
        EXPECT_EQ(r.message, "");
        EXPECT_EQ(r.settings.output, mode);
        // The same four values are expected of each row, so an option that was counted as
        // positional would show up here as a shifted value.
        EXPECT_EQ(r.settings.pal_cnt, 4);
        EXPECT_EQ(r.settings.pal_size, 16);
        EXPECT_EQ(r.settings.in_file, "in.bmp");
        EXPECT_EQ(r.settings.out_file, "out");
    }
}

// "--refine" is neither positional nor an output mode; a single dash before its name makes it
// the option letter r, as always.
TEST(scan_arguments, takes_refine_anywhere_without_counting_it) {
    // The fifth row gives --refine twice and still expects true: repeating it does not switch it
    // off. The sixth shows that the output mode is decided between -r and -b alone, whatever
    // stands between them.
    const std::tuple<std::vector<std::string_view>, bool, output_kind> cases[] = {
        {{"--refine", "4", "16", "in.bmp", "out"}, true, output_kind::bitmap},
        {{"4", "16", "--refine", "in.bmp", "out"}, true, output_kind::bitmap},
        {{"4", "16", "in.bmp", "out", "--refine"}, true, output_kind::bitmap},
        {{"-r", "4", "--refine", "16", "in.bmp", "out"}, true, output_kind::raw},
        {{"--refine", "-d", "4", "16", "in.bmp", "out", "--refine"},
         true,
         output_kind::deduplicated},
        {{"-r", "4", "16", "in.bmp", "out", "--refine", "-b"}, true, output_kind::bitmap},
        {{"-refine", "4", "16", "in.bmp", "out"}, false, output_kind::raw},
    };
    for (const auto& [args, refine, mode] : cases) {
        const scan_result r = scan(args);
        EXPECT_EQ(r.message, "");
        EXPECT_EQ(r.settings.choices.refine, refine) << args.front();
        EXPECT_EQ(r.settings.output, mode) << args.front();
        EXPECT_EQ(r.settings.pal_cnt, 4);
        EXPECT_EQ(r.settings.pal_size, 16);
        EXPECT_EQ(r.settings.in_file, "in.bmp");
        EXPECT_EQ(r.settings.out_file, "out");
    }
    // It fills no positional place, so three positional arguments are still too few.
    EXPECT_EQ(scan({"--refine", "4", "16", "in.bmp"}).message, usage_text());
    // Five positional arguments besides --refine, so the count fails on the high side too.
    EXPECT_EQ(scan({"--refine", "4", "16", "in.bmp", "out", "more"}).message, usage_text());
    EXPECT_FALSE(scan({"4", "16", "in.bmp", "out"}).settings.choices.refine);
}

TEST(scan_arguments, prints_the_usage_unless_there_are_four_positional_arguments) {
    // The "-5" row has four arguments but only three positional ones, because a leading dash keeps
    // "-5" out of the count. The answer is then the usage text and not a complaint about "-5".
    const std::vector<std::string_view> cases[] = {{},
                                                   {"4", "16", "in.bmp"},
                                                   {"4", "16", "in.bmp", "out", "more"},
                                                   {"-5", "0", "in.bmp", "out"},
                                                   {"-r", "-r"}};
    // No args.front() is printed here as in other tests: the first row is empty, and front() of an
    // empty vector is undefined.
    for (const auto& args : cases) EXPECT_EQ(scan(args).message, usage_text());
    // An empty argument is positional too.
    EXPECT_EQ(scan({"", "0", "in.bmp", "out"}).message, "");
}

// --help and --version stand alone: the rest of the command line is not checked.
TEST(scan_arguments, asks_for_the_help_or_the_version_whatever_else_stands_there) {
    const std::pair<std::vector<std::string_view>, run_request> cases[] = {
        {{"--help"}, run_request::help},
        {{"4", "16", "--help"}, run_request::help},
        {{"99", "99", "in.bmp", "out", "--version"}, run_request::version},
        {{"--version"}, run_request::version},
        {{"4", "16", "in.bmp", "out"}, run_request::convert},
    };
    for (const auto& [args, request] : cases) {
        const scan_result r = scan(args);
        EXPECT_EQ(r.settings.request, request) << args.front();
        // The row with "4", "16" and "--help" has just two positional arguments, which would
        // otherwise give the usage text; the empty message proves that the count was skipped.
        if (request != run_request::convert) {
            EXPECT_EQ(r.message, "");
        }
    }
    // An option without a value matches only as it is.
    const scan_result given_a_value = scan({"--help=me", "4", "16", "in.bmp", "out"});
    // The request remains convert although the line is refused, so a caller has to look at the
    // message too before it starts a conversion.
    EXPECT_EQ(given_a_value.settings.request, run_request::convert);
    EXPECT_EQ(given_a_value.message, "\nUnknown option --help=me: --help takes no value (vardel "
                                     "--help lists the options)");
}

// Any argument that begins with a dash and is no option ends the run, naming it, once the count
// of positional arguments is right; the usage text still answers a wrong count.
TEST(scan_arguments, refuses_an_unknown_option_with_the_one_it_most_likely_meant) {
    // The second column is what stands between "Unknown option " and the closing hint. A name is
    // compared without its value and without regard to case: "--dithr=none" leads to --dither and
    // "--Refine" to --refine. A correct name with an unwanted value gets its own wording, and "-x"
    // or "--zzz", close to nothing, gets no suggestion.
    const std::pair<std::vector<std::string_view>, std::string_view> cases[] = {
        {{"--refin", "16", "0", "in.png", "out"}, "--refin: did you mean --refine?"},
        {{"16", "0", "in.png", "out", "--Refine"}, "--Refine: did you mean --refine?"},
        {{"--refinex", "16", "0", "in.png", "out"}, "--refinex: did you mean --refine?"},
        {{"--refine=yes", "16", "0", "in.png", "out"}, "--refine=yes: --refine takes no value"},
        {{"--dithr=none", "16", "0", "in.png", "out"}, "--dithr=none: did you mean --dither?"},
        {{"--maxtiles=9", "16", "0", "in.png", "out"}, "--maxtiles=9: did you mean --max-tiles?"},
        {{"--sprite=8x8", "16", "0", "in.png", "out"}, "--sprite=8x8: did you mean --sprites?"},
        {{"--compression=lz77", "16", "0", "in.png", "out"},
         "--compression=lz77: did you mean --compress?"},
        {{"--first_tile=5", "16", "0", "in.png", "out"},
         "--first_tile=5: did you mean --first-tile?"},
        {{"-R", "16", "0", "in.png", "out"}, "-R: did you mean -r?"},
        {{"16", "-D", "0", "in.png", "out"}, "-D: did you mean -d?"},
        {{"-Refine", "16", "0", "in.png", "out"}, "-Refine: did you mean --refine?"},
        {{"-h", "16", "0", "in.png", "out"}, "-h: did you mean --help?"},
        {{"-V", "16", "0", "in.png", "out"}, "-V: did you mean --version?"},
        {{"-x", "16", "0", "in.png", "out"}, "-x"},
        {{"-5", "16", "0", "in.png", "out"}, "-5"},
        {{"--", "16", "0", "in.png", "out"}, "--"},
        {{"--zzz", "16", "0", "in.png", "out"}, "--zzz"},
        {{"16", "0", "in.png", "out", "-"},
         "-: vardel reads and writes named files, not standard input or output"},
        // The first one named, whichever option comes later.
        {{"-q", "-r", "--refin", "16", "0", "in.png", "out"}, "-q"},
    };
    for (const auto& [args, named] : cases)
        EXPECT_EQ(scan(args).message,
                  "\nUnknown option " + std::string(named) + " (vardel --help lists the options)")
            << args.front();
    // Three positional arguments here and five in the next check: both times the count is answered
    // before the unknown option.
    EXPECT_EQ(scan({"-x", "16", "0", "in.png"}).message, usage_text());
    EXPECT_EQ(scan({"--refin", "16", "0", "in.png", "out", "more"}).message, usage_text());
    // A known option's wrong value is named first, as before; --help answers even so.
    EXPECT_EQ(scan({"--refin", "--dither=x", "16", "0", "in.png", "out"}).message,
              "\n--dither takes diffusion, ordered or none");
    EXPECT_EQ(scan({"--refin", "--help"}).settings.request, run_request::help);
}

// The layer options, in both forms of a value, and what they store.
TEST(scan_arguments, takes_the_layer_options) {
    // "600", "bg.pal" and "b.png,b" are values standing apart from their options and must be
    // consumed with them. That leaves 4, 0, in.bmp and out; if the three were counted, there would
    // be seven positional arguments and the usage text.
    const scan_result r =
        scan({"-d", "--first-palette=12", "--first-tile", "600", "4", "0", "--transparent=#FF00FF",
              "--palettes", "bg.pal", "in.bmp", "out", "--picture=more,pictures.bmp,more",
              "--picture", "b.png,b", "--shared-tiles"});
    // Stops the test on a refused line, since the settings checked below would then mean little.
    ASSERT_EQ(r.message, "");
    const run_settings& s = r.settings;
    EXPECT_EQ(s.layers.first_palette, 12);
    EXPECT_EQ(s.layers.first_tile, 600);
    EXPECT_EQ(s.layers.transparent_key, 0xFF00FFu);
    EXPECT_TRUE(s.layers.transparency);
    EXPECT_EQ(s.palette_file, "bg.pal");
    // An assertion and not an expectation, because the lines below index both elements.
    ASSERT_EQ(s.more_pictures.size(), 2u);
    // An input name may therefore contain commas, while an output name may not.
    EXPECT_EQ(s.more_pictures[0].in_file, "more,pictures.bmp"); // the last comma parts them
    EXPECT_EQ(s.more_pictures[0].out_file, "more");
    EXPECT_EQ(s.more_pictures[1].in_file, "b.png");
    EXPECT_TRUE(s.shared_tiles);
    // The positional pair is kept apart from the --picture pairs, which is why more_pictures holds
    // two entries and not three.
    EXPECT_EQ(s.in_file, "in.bmp");
    EXPECT_EQ(s.out_file, "out");
    // None of them given: the plain settings.
    const run_settings plain = scan({"4", "0", "in.bmp", "out"}).settings;
    EXPECT_EQ(plain.layers.first_palette, 0);
    EXPECT_FALSE(plain.layers.transparency);
    EXPECT_TRUE(plain.more_pictures.empty());
}

TEST(help_text, lists_every_option_on_a_line_of_its_own) {
    const std::string help = help_text();
    // The newline and two blanks tie the letter to the start of a line, so a mention inside
    // another option's description does not count.
    for (const char* letter : {"\n  -b ", "\n  -r ", "\n  -d "})
        EXPECT_NE(help.find(letter), std::string::npos) << letter;
    // Walks the program's own option list, so a long option added there without a help line fails
    // here.
    for (const long_option& o : list_long_options()) {
        // Builds the expected start of the line, such as "\n  --refine " for an option without a
        // value. The closing blank or "=" keeps a name from matching a longer one that begins
        // alike.
        std::string form = "\n  --";
        form.append(o.name);
        if (o.value_name.empty())
            form.append(" ");
        else
            form.append("=").append(o.value_name);
        EXPECT_NE(help.find(form), std::string::npos) << o.name;
    }
    // The help ends its own last line, unlike the error messages above, which begin with a newline
    // and end without one.
    EXPECT_EQ(help.back(), '\n');
}

// Compares the whole text, spelling, blank lines and leading spaces included: nine lines with
// words and two empty ones. The other tests compare against usage_text() itself, so only this one
// notices a changed wording.
TEST(usage_text, is_the_nine_documented_lines) {
    EXPECT_EQ(usage_text(), "vardel v1.2\n"
                            "Useage: vardel (-r) pal_cnt pal_size in_file.bmp out_file\n"
                            "-r to output raw binary data, otherwise output a bitmap\n"
                            "pal_size = 0 for 15 color + 1 transparent (GBA 16-color)\n"
                            "\n"
                            "Example: vardel -r 16 0 in.bmp out\n"
                            " use 16 palettes, 15 color + 1 transparent each\n"
                            " write raw data to out.gfx, out.map, out.pal\n"
                            "\n"
                            "-Notice the output file has no extension,\n"
                            " because it depends on the output type\n");
}

} // namespace
} // namespace vardel
