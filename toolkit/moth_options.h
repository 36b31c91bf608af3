// SPDX-License-Identifier: MIT
// The common command line of every Moth program: help, version, theme,
// geometry, fullscreen, screenshot, verbosity, CSV logging and render mode.
// Arguments the toolkit does not know are handed on to the application in
// order; bad input is refused with a message and the usage text.
#pragma once

#include "moth_design.h"
#include "moth_theme.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

struct MtOptions {
    const MtTheme* theme = nullptr;  // null = no theme chosen
    int32_t width = 0;               // width and height are set together; 0 = not given
    int32_t height = 0;
    bool fullscreen = false;
    std::string screenshot;   // empty = no screenshot
    int32_t verbosity = 0;    // 1 --verbose, -1 --quiet; the last one wins
    std::string logging;      // empty = logging off
    double interval = 5.0;    // seconds
    std::string render_mode;  // the text given to --render-mode; empty = not given
    bool prerender = false;
    std::vector<std::string> app_args;

    // Every field, so that two parses compare as a whole: a field added
    // above is added here too.
    auto tie() const {
        return std::tie(theme, width, height, fullscreen, screenshot, verbosity, logging, interval,
                        render_mode, prerender, app_args);
    }
};

// Like atol (leading blanks, optional sign, decimal digits up to the first
// other character, 0 without digits), but an out-of-range number saturates
// instead of overflowing; the result is then clamped to lo..hi.
inline long mt_parse_long_clamped(const char* text, long lo, long hi) {
    long value = text ? std::strtol(text, nullptr, 10) : 0;
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

inline std::string mt_options_usage(const char* app_name, const char* app_help,
                                    const std::vector<std::string>& log_columns) {
    std::string usage = std::string("usage: ") + app_name + " [common options] [app options]\n";
    if (app_help && *app_help) usage += std::string(app_help) + "\n";
    usage +=
        "common options:\n"
        "  --help                 show this help and exit 0 (no GUI)\n"
        "  --version              print app name + version and exit 0\n"
        "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
        "  --theme=<name>         same; MOTH_THEME env fallback, CLI wins\n"
        "  --geometry WxH         window size, 200x150..7680x4320\n"
        "  --fullscreen           fullscreen window\n"
        "  --screenshot FILE.png  capture own window after settle, then exit\n"
        "  --verbose / --quiet    log verbosity\n"
        "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
        "                         MOTH_RENDER_MODE env fallback)\n"
        "  --prerender            retained + warm caches on first frame\n";
    if (log_columns.empty()) {
        usage +=
            "  --logging/--interval   not supported by this app: one-shot file/content\n"
            "operation, no sampled state (see README)\n";
        return usage;
    }
    usage += "  --logging FILE.csv     CSV log (append; header timestamp,app,event";
    for (const std::string& column : log_columns) usage += "," + column;
    usage += ")\n  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
    return usage;
}

namespace mt_options_detail {

inline bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Matches "--name" exactly or "--name=..." as a prefix.
inline bool is_option(const char* arg, const char* name) {
    size_t n = std::strlen(name);
    return std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
}

// Strict decimal int: optional blanks and sign, at least one digit; *end is
// left after the digits. Out-of-range text fails instead of wrapping.
inline bool parse_int(const char* text, int& value, const char*& end) {
    char* stop = nullptr;
    errno = 0;
    long n = std::strtol(text, &stop, 10);
    if (stop == text || errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
    value = static_cast<int>(n);
    end = stop;
    return true;
}

// "WxH": exactly two decimal numbers joined by 'x', nothing after them.
inline bool parse_geometry(const std::string& text, int& w, int& h) {
    const char* end = nullptr;
    if (!parse_int(text.c_str(), w, end) || *end != 'x') return false;
    if (!parse_int(end + 1, h, end) || *end != '\0') return false;
    return 200 <= w && w <= 7680 && 150 <= h && h <= 4320;
}

// The whole text must be a number greater than 0.
inline bool parse_interval(const std::string& text, double& seconds) {
    char* stop = nullptr;
    seconds = std::strtod(text.c_str(), &stop);
    return *stop == '\0' && seconds > 0;
}

inline bool valid_render_mode(const std::string& mode) {
    return mode == "immediate" || mode == "dirty" || mode == "retained" || mode == "prerender";
}

inline bool app_accepts(const std::vector<std::string>& app_options, const char* arg) {
    for (const std::string& option : app_options) {
        if (option == arg) return true;
        if (!option.empty() && option.back() == '=' && starts_with(arg, option.c_str()))
            return true;
    }
    return false;
}

// One walk over argv; `i` is the index of the argument being looked at.
struct Parser {
    int argc;
    const char* const* argv;
    const char* app_name;
    const char* app_version;
    const char* app_help;
    const std::vector<std::string>& app_options;
    const std::vector<std::string>& log_columns;
    MtOptions& out;
    int i = 1;

    int fail(const std::string& message) const {
        std::string usage = mt_options_usage(app_name, app_help, log_columns);
        std::fprintf(stderr, "error: %s\n%s", message.c_str(), usage.c_str());
        return 2;
    }

    // The text after the first '=' or, without one, the next argument
    // whatever it looks like (skipped by the walk). False when there is none.
    bool take_value(std::string& value) {
        const char* eq = std::strchr(argv[i], '=');
        if (eq) {
            value = eq + 1;
            return true;
        }
        if (i + 1 >= argc) return false;
        value = argv[++i];
        return true;
    }

    // Looks a theme name up; found: it becomes the chosen and the active theme.
    int resolve_theme(const char* name) {
        out.theme = mt_theme_find(name);
        if (out.theme) {
            mt_theme_active_ref() = out.theme;
            return 0;
        }
        std::fprintf(stderr, "error: unknown theme '%s'\n", name);
        mt_theme_print_list(stderr);
        return 2;
    }

    int theme_option() {
        const char* arg = argv[i];
        if (arg[7] == '=') return resolve_theme(arg + 8);
        if (i + 1 >= argc || starts_with(argv[i + 1], "--")) {
            mt_theme_print_list(stdout);
            return 1;
        }
        return resolve_theme(argv[++i]);
    }

    int geometry_option() {
        std::string value;
        if (!take_value(value)) return fail("--geometry needs WxH");
        int w = 0, h = 0;
        if (!parse_geometry(value, w, h))
            return fail("invalid --geometry '" + value + "' (want WxH, 200x150..7680x4320)");
        out.width = w;
        out.height = h;
        return 0;
    }

    int screenshot_option() {
        std::string value;
        if (!take_value(value) || value.empty()) return fail("--screenshot needs a file");
        out.screenshot = value;
        return 0;
    }

    int logging_option() {
        if (log_columns.empty()) return fail("--logging not supported by this app");
        std::string value;
        if (!take_value(value) || value.empty()) return fail("--logging needs a file");
        out.logging = value;
        return 0;
    }

    int interval_option() {
        if (log_columns.empty())
            return fail("--interval not supported by this app (logging is N/A, see README)");
        std::string value;
        if (!take_value(value)) return fail("--interval needs seconds");
        if (!parse_interval(value, out.interval))
            return fail("invalid --interval '" + value + "' (must be a number > 0)");
        return 0;
    }

    int render_mode_option() {
        std::string value;
        if (!take_value(value) || value.empty())
            return fail("--render-mode needs immediate|dirty|retained");
        if (!valid_render_mode(value))
            return fail("invalid --render-mode '" + value + "' (want immediate|dirty|retained)");
        out.render_mode = value;
        return 0;
    }

    int fullscreen_flag() {
        out.fullscreen = true;
        return 0;
    }

    int verbose_flag() {
        out.verbosity = 1;
        return 0;
    }

    int quiet_flag() {
        out.verbosity = -1;
        return 0;
    }

    int prerender_flag() {
        out.prerender = true;
        return 0;
    }

    // Everything after --logic belongs to the application.
    void hand_on_rest() {
        for (; i < argc; ++i) out.app_args.push_back(argv[i]);
    }

    // The toolkit's options: one taking a value matches "--name" and
    // "--name=...", a flag only its name. False when arg is none of them.
    bool toolkit_option(const char* arg, int& result) {
        struct Entry {
            const char* name;
            bool takes_value;
            int (Parser::*handle)();
        };
        static const Entry kEntries[] = {
            {"--theme", true, &Parser::theme_option},
            {"--geometry", true, &Parser::geometry_option},
            {"--fullscreen", false, &Parser::fullscreen_flag},
            {"--screenshot", true, &Parser::screenshot_option},
            {"--verbose", false, &Parser::verbose_flag},
            {"--quiet", false, &Parser::quiet_flag},
            {"--logging", true, &Parser::logging_option},
            {"--interval", true, &Parser::interval_option},
            {"--prerender", false, &Parser::prerender_flag},
            {"--render-mode", true, &Parser::render_mode_option},
        };
        for (const Entry& e : kEntries) {
            if (e.takes_value ? !is_option(arg, e.name) : std::strcmp(arg, e.name) != 0) continue;
            result = (this->*e.handle)();
            return true;
        }
        return false;
    }

    // -1 = go on with the next argument; otherwise the parse result.
    int one_argument() {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(mt_options_usage(app_name, app_help, log_columns).c_str(), stdout);
            return 1;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("%s %s\n", app_name, app_version);
            return 1;
        }
        int result = 0;
        if (toolkit_option(arg, result)) return result == 0 ? -1 : result;
        if (!starts_with(arg, "--") || app_accepts(app_options, arg)) {
            out.app_args.push_back(arg);
            return -1;
        }
        return fail(std::string("unknown option ") + arg);
    }

    int walk() {
        for (; i < argc; ++i) {
            if (std::strcmp(argv[i], "--logic") == 0) {
                hand_on_rest();
                return -1;
            }
            int result = one_argument();
            if (result >= 0) return result;
        }
        return -1;
    }

    // An option given on the command line always wins over MOTH_THEME.
    int theme_from_environment() {
        if (out.theme) return 0;
        const char* env = std::getenv("MOTH_THEME");
        if (!env || !*env) return 0;
        return resolve_theme(env);
    }

    // Setting the state runs its one-time decision from MOTH_RENDER_MODE
    // first; the option value then overwrites it.
    void apply_render_mode() const {
        if (out.prerender || out.render_mode == "prerender") {
            xf::render_mode_state() = xf::RENDER_RETAINED;
            return;
        }
        if (!out.render_mode.empty())
            xf::render_mode_state() = xf::render_mode_named(out.render_mode.c_str());
    }

    int post_process() {
        if (theme_from_environment() != 0) return 2;
        apply_render_mode();
        mt_apply_design(out.theme);
        return 0;
    }
};

}  // namespace mt_options_detail

// 0 = go on with `out`; 1 = help, version or theme list printed (exit 0);
// 2 = error already reported on standard error (exit 2). `out` must hold the
// defaults on entry; a later option of the same kind wins.
inline int mt_options_parse(int argc, const char* const* argv, const char* app_name,
                            const char* app_version, const char* app_help,
                            const std::vector<std::string>& app_options,
                            const std::vector<std::string>& log_columns, MtOptions& out) {
    mt_options_detail::Parser parser{argc,     argv,        app_name,    app_version,
                                     app_help, app_options, log_columns, out};
    int result = parser.walk();
    if (result >= 0) return result;
    return parser.post_process();
}
