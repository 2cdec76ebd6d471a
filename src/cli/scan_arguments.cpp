// The argument scan and the number conversion.
#include "cli/cli.h"
#include "cli/long_options.h"

#include <cstdint>

namespace vardel {
namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// b writes the preview, r the raw data, d the raw data without repeats; no other letter is an
// option.
std::optional<output_kind> output_kind_for(char letter) {
    switch (letter) {
    case 'b':
        return output_kind::bitmap;
    case 'r':
        return output_kind::raw;
    case 'd':
        return output_kind::deduplicated;
    default:
        return std::nullopt;
    }
}

// The long option that `arg` names, as --name or --name=value; none for any other argument.
const long_option* find_long_option(std::string_view arg, std::string_view& inline_value,
                                    bool& has_inline_value) {
    if (!arg.starts_with("--")) return nullptr;
    const std::string_view body = arg.substr(2);
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    for (const long_option& o : list_long_options()) {
        if (o.name != name) continue;
        has_inline_value = equals != std::string_view::npos;
        // An option without a value matches only as it is: --refine=x is no option.
        if (o.value_name.empty() && has_inline_value) return nullptr;
        if (has_inline_value) inline_value = body.substr(equals + 1);
        return &o;
    }
    return nullptr;
}

// The console that the last --target names, found before the other options are taken, which
// check their numbers against it; the GBA without one. A bad name is left for the scan to say.
console find_target(std::span<const std::string_view> args) {
    run_settings s;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view value;
        bool has_inline_value = false;
        const long_option* o = find_long_option(args[i], value, has_inline_value);
        if (!o || o->value_name.empty() || has_inline_value) {
            if (o && o->name == "target") o->apply(s, value);
            continue;
        }
        if (i + 1 == args.size()) break;
        value = args[++i];
        if (o->name == "target") o->apply(s, value);
    }
    return s.target;
}

} // namespace

std::optional<std::int32_t> parse_decimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t{INT32_MAX} + 1)
            return std::nullopt; // stop before 64 bits overflow
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

scan_result scan_arguments(std::span<const std::string_view> args) {
    scan_result result;
    run_settings& s = result.settings;
    s.target = find_target(args);
    std::string_view pal_cnt_text, pal_size_text;
    std::string option_message; // the first long option that cannot be taken
    std::string_view unknown;   // the first argument that begins with a dash and is no option
    int positional = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::string_view value;
        bool has_inline_value = false;
        // Long options are neither positional nor an output mode.
        if (const long_option* o = find_long_option(arg, value, has_inline_value)) {
            std::string message;
            if (!o->value_name.empty() && !has_inline_value) {
                if (i + 1 < args.size())
                    value = args[++i];
                else
                    message = "\n--" + std::string(o->name) + " needs a value";
            }
            if (message.empty()) message = o->apply(s, value);
            if (option_message.empty()) option_message = message;
            continue;
        }
        if (!arg.empty() && arg.front() == '-') {
            // The letter after the dash; a lone dash, or two, name none.
            const std::optional<output_kind> kind = output_kind_for(arg.size() > 1 ? arg[1] : '\0');
            if (kind)
                s.output = *kind;
            else if (unknown.empty())
                unknown = arg;
            continue;
        }
        switch (positional++) {
        case 0:
            pal_cnt_text = arg;
            break;
        case 1:
            pal_size_text = arg;
            break;
        case 2:
            s.in_file = arg;
            break;
        case 3:
            s.out_file = arg;
            break;
        default:
            break; // counted, then ignored
        }
    }
    if (s.request != run_request::convert) return result; // the help or version alone
    if (!option_message.empty()) {
        result.message = option_message;
        return result;
    }
    if (positional != 4) {
        result.message = usage_text();
        return result;
    }
    if (!unknown.empty()) {
        result.message = refuse_unknown_option(unknown);
        return result;
    }
    const std::optional<std::int32_t> pal_cnt = parse_decimal(pal_cnt_text);
    if (!pal_cnt) {
        result.message = "\npal_cnt is out of range";
        return result;
    }
    const std::optional<std::int32_t> pal_size = parse_decimal(pal_size_text);
    if (!pal_size) {
        result.message = "\npal_size is out of range";
        return result;
    }
    s.pal_cnt = *pal_cnt;
    s.pal_size = *pal_size;
    return result;
}

std::string usage_text() {
    return "vardel v1.2\n"
           "Useage: vardel (-r) pal_cnt pal_size in_file.bmp out_file\n"
           "-r to output raw binary data, otherwise output a bitmap\n"
           "pal_size = 0 for 15 color + 1 transparent (GBA 16-color)\n\n"
           "Example: vardel -r 16 0 in.bmp out\n"
           " use 16 palettes, 15 color + 1 transparent each\n"
           " write raw data to out.gfx, out.map, out.pal\n\n"
           "-Notice the output file has no extension,\n"
           " because it depends on the output type\n";
}

} // namespace vardel
