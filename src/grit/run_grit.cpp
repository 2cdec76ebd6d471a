// The driver of grit's command line: gather the options, convert every source, save the files.
#include "grit/grit_steps.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>
#include <ostream>

namespace vardel {
namespace {

// The text is a literal on its own: nothing here derives it from the options that are parsed, so a
// changed option has to be changed here by hand too.
std::string grit_help_text() {
    return "Usage: vardel grit SOURCE... [grit options]\n"
           "Converts BMP or PNG pictures as grit does, reading the options of NAME.grit beside\n"
           "the first source too. Indexed pictures keep their indices; true-color ones are\n"
           "reduced by vardel into the layout the options ask for.\n"
           "  -g | -g!      graphics or none      -gt | -gb     tiles or a bitmap\n"
           "  -gB{1,2,4,8,16}  bits per pixel     -gT{RRGGBB}   transparent color (-gT! alpha "
           "bit)\n"
           "  -ga{n} -gA{n} pixel offset          -gu{8,16,32}  element type\n"
           "  -gz{!,0,l,r,h} compression (none, header, LZ77, RLE, Huffman); -gS shared tiles\n"
           "  -m | -m!      map or none           -mR{t,f,p,4,8,a,!}  tile reduction\n"
           "  -mL{f,s,a}    flat, screen blocks, affine          -ma{n} -mp{n}  entry offset, "
           "bank\n"
           "  -mu{8,16,32}  -mz{...}              -Mw{n} -Mh{n} meta tiles, in tiles\n"
           "  -p | -p!      palette or none       -ps{n} -pe{n} -pn{n}  range: start, end, count\n"
           "  -pT{n}        transparent index     -pu{...} -pz{...}  -pS shared palette\n"
           "  -al -at -ar -ab -aw -ah {n}         area: left, top, right, bottom, width, height\n"
           "  -tc           tiles column by column\n"
           "  -Z{...}       compression of all    -ft{c,s,b,!}  C, GNU assembly, binary, nothing\n"
           "  -fh | -fh!    header or none        -fa  append    -ff{file}  option file\n"
           "  -o{name} -s{name}  output, symbol   -O{name} -S{name}  shared output, symbol\n"
           "  -W{1,2,3}     messages: errors, warnings, status   -q  (taken, as grit takes it)\n";
}

// The text of a file, or nothing when it cannot be opened.
std::optional<std::string> read_text(const std::string& path) {
    // Binary mode keeps line ends as they are on disk, so text taken in for -fa comes through
    // without translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file gives an empty string, not nullopt, so callers can still tell it from one that
    // could not be opened.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What every run of the arguments rules out, whatever the sources.
std::string refuse_run(const grit_args& a, std::size_t sources) {
    // The first rule broken gives the message, and an empty result lets the run go on. This check
    // also assures the later steps of at least one source, which convert_shared needs for
    // sources[0].
    if (sources == 0) return "\nNo source files.";
    if (std::string message = refuse_grit_args(a); !message.empty()) return message;
    // Under one -o name the files of several sources can share paths, and add_files would then
    // keep only the last source's. With -fa each source takes in the text made before it.
    if (sources > 1 && has_option(a, "-o") && !has_option(a, "-fa"))
        return "\nIllegal option: multifile run with -o but no -fa";
    // Unlike the rule for -o, this one holds with -fa too.
    if (sources > 1 && has_option(a, "-s")) return "\nIllegal option: multifile run with -s";
    return {};
}

// The notices of a source's conversion.
void print_notices(const grit_settings& s, const grit_output& out, const std::string& source,
                   std::ostream& messages) {
    // Blocks larger than one tile are counted as objects: a meta size of 2x1 gives 2 > 1 and so "
    // objects", while 1x1 gives " tiles".
    if (out.mixed_units > 0)
        messages << "\n"
                 << source << ": " << out.mixed_units
                 << (s.meta_width * s.meta_height > 1 ? " objects" : " tiles")
                 << " mix palette banks: given one bank each, " << out.nearest_pixels
                 << " pixels shown with the nearest color there";
    // This runs for each source converted, so three sources without -gt or -gb give the line three
    // times at level 2 or above.
    if (!s.mode_given && s.log_level >= 2) messages << "\nNo main mode specified (-gt/-gb).";
}

// The current texts of a source's files for -fa: as made by an earlier source of the run, or
// as on disk.
std::vector<existing_text> find_existing(const grit_settings& s, const grit_names& names,
                                         const std::vector<output_file>& files) {
    std::vector<existing_text> existing;
    // Without -fa the list stays empty, and whatever the paths hold on disk is not even read.
    if (!s.append) return existing;
    for (const std::string& path : {names.header_path, names.data_path}) {
        // Files made in this run are looked up before the disk, because run_sources saves only at
        // its end: until then the disk lacks the blocks of the earlier sources.
        const auto made = std::find_if(files.begin(), files.end(),
                                       [&](const output_file& f) { return f.path == path; });
        if (made != files.end())
            existing.push_back({path, std::string(made->bytes.begin(), made->bytes.end())});
        else if (std::optional<std::string> text = read_text(path))
            existing.push_back({path, std::move(*text)});
    }
    // A path found neither in the run nor on disk has no entry here, so the list holds zero to two
    // texts.
    return existing;
}

// Writes a source's records after the files made so far (a later file of the same path
// replaces the earlier one, which -fa has taken in).
void add_files(const grit_settings& s, const grit_names& names, const grit_output& out,
               std::vector<output_file>& files) {
    // The range is evaluated once, before the loop changes the list, so find_existing sees the
    // files just as the earlier sources left them.
    for (output_file& f : write_grit_files(s, names, out, find_existing(s, names, files))) {
        const auto same = std::find_if(files.begin(), files.end(),
                                       [&](const output_file& g) { return g.path == f.path; });
        // Replacing in place keeps one entry for each path, so the lookup in find_existing meets
        // the newest text.
        if (same != files.end())
            *same = std::move(f);
        else
            files.push_back(std::move(f));
    }
}

// Returns an empty string on success. The picture is filled only then, so callers must check the
// message before they use it.
std::string read_source(const std::string& source, grit_source& picture, std::ostream& messages) {
    picture_file file;
    if (read_picture_file(source, file, messages) != 0) return "\n" + source + " can't be read.";
    picture = read_grit_source(std::move(file));
    return {};
}

// Each step hands back a message that ends the run when it isn't empty, and the next step relies
// on that check: a refused prepared_work comes back without its pixels filled in. The source's
// files join the list only after every step has succeeded.
std::string convert_source(const grit_settings& s, const std::string& source,
                           std::vector<output_file>& files, std::ostream& messages) {
    grit_source picture;
    if (std::string message = read_source(source, picture, messages); !message.empty())
        return message;
    const prepared_work prepared = prepare_grit_work(s, picture);
    if (!prepared.message.empty()) return prepared.message;
    const grit_output out = make_grit_records(s, prepared.work);
    if (!out.message.empty()) return out.message;
    print_notices(s, out, source, messages);
    add_files(s, name_grit_outputs(s, source), out, files);
    return {};
}

// Where the shared arrays go, as grit names them: -O and -S; with -O alone the output's own
// symbol; with -S alone the output (else -S) as the file; with neither, the first source's
// output with "Shared" after its title, appended.
grit_names name_shared_outputs(const grit_settings& s, const std::string& first_source,
                               grit_settings& shared) {
    // Starting from a full copy lets the shared block follow the run's other options; the branches
    // below change only path, symbol and append.
    shared = s;
    if (!s.shared_path.empty()) {
        shared.out_path = s.shared_path;
        shared.symbol = !s.shared_symbol.empty() ? s.shared_symbol : s.symbol;
    } else if (!s.shared_symbol.empty()) {
        shared.symbol = s.shared_symbol;
        // A given -o stays in force through the copy above; only without one does the -S name
        // serve as the path too.
        if (s.out_path.empty()) shared.out_path = s.shared_symbol;
    } else {
        // The symbol is asked for with -s and -fa taken out, so that it comes from the output
        // path. Without -o there is no title to ask for, and the symbol is just "Shared".
        grit_settings plain = s;
        plain.symbol.clear();
        plain.append = false;
        shared.symbol =
            (s.out_path.empty() ? std::string{} : name_grit_outputs(plain, s.out_path).symbol) +
            "Shared";
        // Append is set even without -fa, so that find_existing hands over what the sources' own
        // files at the same path already hold and the shared block does not replace them.
        shared.append = true;
    }
    return name_grit_outputs(shared, first_source);
}

// -gS, -pS: the sources converted together, each file without the shared arrays, and these in
// a block of their own.
std::string convert_shared(const grit_settings& s, const std::vector<std::string>& sources,
                           std::vector<output_file>& files, std::ostream& messages) {
    // Only -gS needs the map; -pS alone passes here with bitmaps or without a map.
    if (s.shared_gfx && (!s.map || s.bitmap))
        return "\n-gS shares one tile set between the maps of the sources: give a map (-m)";
    // All pictures are read before any is converted, since the shared palette depends on every one
    // of them. They are therefore all in memory at once.
    std::vector<grit_source> pictures(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (std::string message = read_source(sources[i], pictures[i], messages); !message.empty())
            return message;
    const prepared_works prepared = prepare_shared_works(s, pictures);
    if (!prepared.message.empty()) return prepared.message;
    grit_output shared;
    const std::vector<grit_output> outputs = make_shared_records(s, prepared, shared);
    if (!shared.message.empty()) return shared.message;
    // outputs runs parallel to sources, and the shared block is added after this loop, so that
    // when it appends it finds the files of every source in the list.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        print_notices(s, outputs[i], sources[i], messages);
        add_files(s, name_grit_outputs(s, sources[i]), outputs[i], files);
    }
    grit_settings shared_settings;
    const grit_names names = name_shared_outputs(s, sources[0], shared_settings);
    add_files(shared_settings, names, shared, files);
    return {};
}

int run_sources(std::span<const std::string_view> args, std::ostream& out) {
    grit_file_tokens file;
    // A missing option file is no error: the tokens stay empty and the arguments alone decide.
    if (std::optional<std::string> text = read_text(grit_file_for(args)))
        file = split_grit_file(*text);
    const grit_args a = gather_grit_args(args, file);
    const std::vector<std::string> sources = list_grit_sources(a);
    if (std::string message = refuse_run(a, sources.size()); !message.empty()) {
        out << message;
        return 1;
    }
    const parsed_settings parsed = parse_grit_settings(a);
    if (!parsed.message.empty()) {
        out << parsed.message;
        return 1;
    }
    // This notice and the next only inform; the run goes on and can still return 0.
    if (has_option(a, "-U"))
        out << "\n-U changes nothing, as in grit: -gu, -mu and -pu set the types";
    if (parsed.settings.append && parsed.settings.file_type == grit_file_type::binary)
        out << "\n-fa appends to C and assembly files: binary files are written anew";
    // Every output is gathered here and saved once all sources are converted, so a failure at the
    // third source leaves the first two unwritten as well.
    std::vector<output_file> files;
    const grit_settings& s = parsed.settings;
    if (s.shared_gfx || s.shared_pal) {
        if (std::string message = convert_shared(s, sources, files, out); !message.empty()) {
            out << message;
            return 1;
        }
    } else {
        for (const std::string& source : sources)
            if (std::string message = convert_source(s, source, files, out); !message.empty()) {
                out << message;
                return 1;
            }
    }
    const save_status saved = save_files(files);
    if (!saved.ok) {
        out << "\nCannot write " << saved.failed_path;
        return 1;
    }
    return 0;
}

} // namespace

// Returns 0 after the help or a full run and 1 after any message that ended it. Help is shown only
// when it is the first argument; the test for no arguments must come first, as it guards args[0].
int run_grit(std::span<const std::string_view> args, std::ostream& out) {
    if (args.empty() || args[0] == "-?" || args[0] == "--help") {
        out << grit_help_text();
        return 0;
    }
    try {
        // Only a failed allocation becomes a message here; any other exception passes on to the
        // caller.
        return run_sources(args, out);
    } catch (const std::bad_alloc&) {
        out << "\nOut of memory";
        return 1;
    }
}

} // namespace vardel
