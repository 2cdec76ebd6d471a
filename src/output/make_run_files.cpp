// A run's steps from reading to the encoded files.
#include "indexed/indexed.h"
#include "output/output_steps.h"

#include <ostream>
#include <sstream>

namespace vardel {
namespace {

// The reader's messages and notices for one picture of several, each naming the picture.
std::string name_picture(const std::string& text, const std::string& in_file) {
    std::string named;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = text.find('\n', at + 1);
        const std::size_t end = next == std::string::npos ? text.size() : next;
        named.append(text, at, end - at).append(": ").append(in_file);
        at = end;
    }
    return named;
}

void notice_crop(std::int32_t width, std::int32_t height, std::ostream& messages) {
    if (width % tile_size != 0 || height % tile_size != 0)
        messages << "\nDimensions cropped to multiples of 8";
}

// A picture as the run takes it: read whole and cut to the area where one is asked for. False
// after the reader's message, or with the area's refusal.
bool read_picture(const run_settings& s, const std::string& in_file, bitmap& image,
                  std::ostream& messages, std::string& refusal) {
    if (!s.area) return read_bitmap(in_file, image, messages) == 0;
    bitmap whole;
    if (read_whole_bitmap(in_file, whole, messages) != 0) return false;
    refusal = refuse_area(s, whole.info_header.biWidth, whole.info_header.biHeight);
    if (!refusal.empty()) return false;
    const picture_area& a = *s.area;
    image = crop_bitmap(whole, a.x, a.y, a.width, a.height);
    notice_crop(a.width, a.height, messages);
    return true;
}

// Every picture of the run, the main one first, cut into tiles. False after a reader's message,
// or with the message of a picture that the settings cannot write. With several pictures, each
// message names the picture it is about.
bool read_pictures(const run_settings& s, std::vector<cut_picture>& pictures,
                   std::ostream& messages, std::string& refusal) {
    const std::vector<picture_files> listed = list_pictures(s);
    const bool several = listed.size() > 1;
    for (const picture_files& picture : listed) {
        const std::string& in_file = picture.in_file;
        bitmap image;
        std::ostringstream said;
        const bool read = read_picture(s, in_file, image, several ? said : messages, refusal);
        if (several) messages << name_picture(said.str(), in_file);
        if (several && !refusal.empty()) refusal = name_picture(refusal, in_file);
        if (!read) return false;
        pictures.push_back(cut_bitmap(std::move(image), s.layers.transparent_key));
        refusal = refuse_picture(s, pictures.back());
        if (several && !refusal.empty()) refusal = name_picture(refusal, in_file);
        if (!refusal.empty()) return false;
    }
    return true;
}

// --keep-indices: the indexed picture's palettes and slots as they are, each tile in one palette.
// `shape` gets its size in tiles. False after the reader's message, or with the refusal.
bool keep_picture(const run_settings& s, cut_picture& shape, converted_picture& kept,
                  std::ostream& messages, std::string& refusal) {
    picture_file file;
    if (read_picture_file(s.in_file, file, messages) != 0) return false;
    if (!file.indexed) {
        refusal = refuse_colored_picture(s.in_file);
        return false;
    }
    indexed_bitmap picture = std::move(file.indexed_picture);
    if (s.area) {
        refusal = refuse_area(s, picture.width, picture.height);
        if (!refusal.empty()) return false;
        const picture_area& a = *s.area;
        picture = crop_indexed(picture, a.x, a.y, a.width, a.height);
    }
    notice_crop(picture.width, picture.height, messages);
    shape.tiles_x = picture.width / tile_size;
    shape.tiles_y = picture.height / tile_size;
    refusal = refuse_picture(s, shape);
    if (!refusal.empty()) return false;
    bank_counts counts;
    kept = {shape.tiles_x,
            shape.tiles_y,
            keep_picture_indices(picture, shape.tiles_x, shape.tiles_y, s.pal_cnt,
                                 palette_layout(s.pal_size), counts),
            {}};
    if (counts.mixed > 0)
        messages << "\n"
                 << counts.mixed << " tiles mix palettes: given one each, " << counts.nearest_pixels
                 << " pixels shown with the nearest color there";
    return true;
}

converted_run convert_kept_run(const run_settings& s, std::ostream& messages) {
    converted_run run;
    run.message = refuse_same_files(s);
    if (!run.message.empty()) return run;
    std::vector<cut_picture> shapes(1);
    run.pictures.resize(1);
    if (!keep_picture(s, shapes[0], run.pictures[0], messages, run.message)) return run;
    run.plan = plan_outputs(s, shapes, {});
    run.message = refuse_plan(run.plan);
    run.ok = run.message.empty();
    return run;
}

// How the console's .pal holds its colors, as its writer writes them (encode_console_data).
palette_format palette_format_for(console target, int pal_slots) {
    const int padded = palette_stride_for(rules_for(target), pal_slots);
    switch (target) {
    case console::gba:
        break;
    case console::nds:
        return {"DS .pal", 5, 0, 5, 10, false, padded};
    case console::snes:
        return {"SNES .pal", 5, 0, 5, 10, false, padded};
    case console::gbc:
        return {"Game Boy Color .pal", 5, 0, 5, 10, false, padded};
    case console::pce: // 0000 000g ggrr rbbb
        return {"PC Engine .pal", 3, 3, 6, 0, false, padded};
    case console::wsc: // 0000 rrrr gggg bbbb
        return {"WonderSwan Color .pal", 4, 8, 4, 0, false, padded};
    case console::md: // 0000 bbb0 ggg0 rrr0, big-endian
        return {"Mega Drive .pal", 3, 1, 5, 9, true, padded};
    }
    return {};
}

} // namespace

read_run read_run_inputs(const run_settings& s, std::ostream& messages) {
    read_run run;
    run.message = refuse_same_files(s);
    if (!run.message.empty()) return run;
    palette_file imposed;
    if (!s.palette_file.empty() &&
        read_palette_file(s.palette_file, s.pal_cnt, slots_for_pal_size(s.pal_size), imposed,
                          messages,
                          palette_format_for(s.target, slots_for_pal_size(s.pal_size))) != 0)
        return run;
    if (!read_pictures(s, run.pictures, messages, run.message)) return run;
    run.plan = plan_outputs(s, run.pictures, std::move(imposed));
    run.message = refuse_plan(run.plan);
    if (!run.message.empty()) return run;
    if (run.plan.frames) {
        messages << notice_for_frames(run.pictures[0], *run.plan.frames);
        run.pictures[0] = stack_frames(std::move(run.pictures[0]), *run.plan.frames);
    }
    run.ok = true;
    return run;
}

converted_run convert_read_run(read_run&& read) {
    converted_run run;
    run.message = std::move(read.message);
    if (!read.ok) return run;
    run.plan = std::move(read.plan);
    std::vector<conversion_choices> choices;
    for (const picture_plan& p : run.plan.pictures) choices.push_back(p.choices);
    run.pictures = convert_pictures(std::move(read.pictures), run.plan.palettes, choices);
    run.pictures[0].frames = run.plan.frames;
    run.ok = true;
    return run;
}

converted_run convert_run(const run_settings& s, std::ostream& messages) {
    if (s.keep_indices) return convert_kept_run(s, messages);
    return convert_read_run(read_run_inputs(s, messages));
}

run_files encode_run(const converted_run& converted) {
    run_files run;
    run.message = converted.message;
    if (!converted.ok) return run;
    run.message = encode_outputs(converted.plan, converted.pictures, run.files, &run.layouts);
    run.ok = run.message.empty();
    if (!run.ok) {
        run.files.clear();
        run.layouts.clear();
    }
    return run;
}

run_files make_run_files(const run_settings& s, std::ostream& messages) {
    return encode_run(convert_run(s, messages));
}

} // namespace vardel
