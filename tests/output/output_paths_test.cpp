// The files that a run is known to write before it reads anything are the files it writes.
#include "cli/cli.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vardel {
namespace {

namespace fs = std::filesystem;

TEST(list_output_paths, names_the_files_that_the_run_writes) {
    test::temp_dir pictures;
    // The sheet is 4 by 4 tiles, 32x32 pixels, so that the cases with --sprites=16x16 find whole
    // frames in it.
    const std::string in = pictures / "in.bmp", sheet = pictures / "sheet.bmp";
    test::write_file(in, test::encode_bmp24(test::numbered_tiles_picture(3, 2, 1)));
    test::write_file(sheet, test::encode_bmp24(test::numbered_tiles_picture(4, 4, 1)));
    const std::vector<std::vector<std::string>> cases = {
        {"4", "0", in, "{out}/a"},
        {"4", "0", in, "{out}/a", "--picture=" + in + ",{out}/b"},
        {"-r", "4", "0", in, "{out}/a", "--picture=" + in + ",{out}/b"},
        {"-d", "--shared-tiles", "4", "0", in, "{out}/a", "--picture=" + in + ",{out}/b"},
        {"-d", "--format=c", "4", "0", in, "{out}/a", "--picture=" + in + ",{out}/b"},
        {"-r", "--format=asm", "4", "0", in, "{out}/a", "--picture=" + in + ",{out}/b"},
        {"-d", "--format=c", "--shared-tiles", "4", "0", in, "{out}/a",
         "--picture=" + in + ",{out}/b"},
        {"-r", "--sprites=16x16", "4", "0", sheet, "{out}/s"},
        {"--sprites=16x16", "4", "0", sheet, "{out}/s"},
    };
    for (const std::vector<std::string>& c : cases) {
        // A new folder for each case, so that what is found there afterwards was written by this
        // run alone.
        test::temp_dir out;
        std::vector<std::string> args;
        for (std::string a : c) {
            // Replaces the first {out} of an argument, which is enough as no argument above holds
            // two.
            if (const std::size_t at = a.find("{out}"); at != std::string::npos)
                a.replace(at, 5, out.path.string());
            args.push_back(a);
        }
        SCOPED_TRACE(args[args.size() - 1]);
        // The views point into the strings of args, so args must stay unchanged while they are in
        // use.
        const std::vector<std::string_view> views(args.begin(), args.end());
        const scan_result scan = scan_arguments(views);
        ASSERT_EQ(scan.message, "");
        // Asked before the run, so the list can rest only on the settings and not on files the run
        // has made.
        std::vector<std::string> listed = list_output_paths(scan.settings);
        ASSERT_EQ(test::run_in_process(args).status, 0);
        std::vector<std::string> written;
        for (const fs::directory_entry& e : fs::directory_iterator(out.path))
            written.push_back(e.path());
        // A directory is iterated in no particular order, so both lists are sorted. Comparing them
        // whole catches a file missing from either side, and a path listed twice.
        std::sort(listed.begin(), listed.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(listed, written);
    }
}

} // namespace
} // namespace vardel
