// SPDX-License-Identifier: MIT
// The common command line: every rule with its value forms, the exact
// messages and usage text, the theme option and MOTH_THEME, the render-mode
// post-processing, and the clamped number conversion of the row limit.
#include "toolkit/moth_options.h"

#include "tests/unit/options_fixture.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using options_test::CleanState;
using options_test::set_env;

using Strings = std::vector<std::string>;

// The column list also decides whether the application logs at all: with names in it the parser
// accepts --logging and --interval, with the empty list below it refuses both.
const Strings kQlevelColumns = {"disk_read_sectors", "disk_write_sectors"};
const Strings kNoColumns = {};
const char* const kHelp = "app options: none (GUI app; common options above)";

// A file of tests/data: the expectations the end-to-end tests share.
std::string golden(const char* name) {
    // Called while the constants below are initialised, before any test runs, so it cannot use a
    // test assertion. An unreadable file is reported on stderr and gives an empty string, and the
    // usage comparisons then fail.
    const std::string path = std::string(QLEVEL_TEST_DATA) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// qlevel's whole usage text, as --help prints it.
const std::string kQlevelUsage = golden("usage.txt");

// Its common block, which every kind of application prints: from its heading
// to the logging lines, which depend on the application.
std::string common_block(const std::string& usage) {
    // A missing heading makes begin npos, which is never less than end; a missing logging line
    // makes end npos. Both give an empty block instead of an exception from substr during static
    // initialisation.
    size_t begin = usage.find("common options:\n");
    size_t end = usage.find("  --logging");
    return begin < end && end != std::string::npos ? usage.substr(begin, end - begin) : "";
}
// Must stay below kQlevelUsage: constants of one source file are initialised in the order they are
// defined, and this one is cut out of the other.
const std::string kCommonBlock = common_block(kQlevelUsage);

const std::string kNotSupportedTail =
    "  --logging/--interval   not supported by this app: one-shot file/content\n"
    "operation, no sampled state (see README)\n";

// The expected theme list is taken from the toolkit itself. The tests thus check when and on which
// stream the list appears, and need no change when a theme is added.
std::string theme_list() {
    FILE* f = std::tmpfile();
    mt_theme_print_list(f);
    std::string text = read_stream(f);
    std::fclose(f);
    return text;
}

// What one parser run leaves behind. The result starts at -1, which no test expects, so it cannot
// pass for the 0 (go on), 1 (output given, stop) or 2 (refused) of a real run.
struct Parsed {
    int result = -1;
    MtOptions opts;
    std::string out;
    std::string err;
};

// Runs the parser as main would, with the program name as argv[0] before the given arguments. argv
// only points into the strings of args, which stay alive for the whole call. By default the
// application has no options of its own and logs qlevel's two columns.
Parsed parse(const Strings& args, const Strings& app_options = {},
             const Strings& columns = kQlevelColumns) {
    std::vector<const char*> argv = {"qlevel"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    Parsed run;
    Capture capture;
    run.result = mt_options_parse(static_cast<int>(argv.size()), argv.data(), "qlevel", "1.0.0",
                                  kHelp, app_options, columns, run.opts);
    // Restored before the texts are read and before the caller checks anything, so that failure
    // messages of the test go to the real streams and not into the capture.
    capture.restore();
    run.out = capture.out();
    run.err = capture.err();
    return run;
}

// Arguments for failure messages. The brackets keep empty ones visible: "--geometry" followed by
// "" reads [--geometry][].
std::string joined(const Strings& args) {
    std::string s;
    for (const std::string& a : args) s += "[" + a + "]";
    return s;
}

using OptionsTest = CleanState;

// ---- usage text ----------------------------------------------------------------

TEST(Usage, ExactTextForEachKindOfApplication) {
    // A null help text and an empty one both leave out the application's block. A column list
    // changes the end of the text: its names close the CSV header line, as "x" does here, and
    // without columns the not-supported note takes the place of both logging lines.
    EXPECT_EQ(mt_options_usage("qlevel", kHelp, kQlevelColumns), kQlevelUsage);
    EXPECT_EQ(mt_options_usage("tool", nullptr, kNoColumns),
              "usage: tool [common options] [app options]\n" + kCommonBlock + kNotSupportedTail);
    EXPECT_EQ(mt_options_usage("tool", "", {"x"}),
              "usage: tool [common options] [app options]\n" + kCommonBlock +
                  "  --logging FILE.csv     CSV log (append; header timestamp,app,event,x)\n"
                  "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n");
}

// ---- help and version ------------------------------------------------------------

TEST_F(OptionsTest, HelpAndVersionGoToStdoutWithResultOne) {
    // The first of --help and --version ends the walk with its own text. That is why --bogus after
    // --help is not refused, and why --version before --help prints only the version.
    struct Case {
        Strings args;
        std::string out;
    } cases[] = {
        {{"--help"}, kQlevelUsage},
        {{"-h"}, kQlevelUsage},
        {{"--help", "--bogus"}, kQlevelUsage},  // the walk stops at help
        {{"--verbose", "--version", "--help"}, "qlevel 1.0.0\n"},
    };
    for (const Case& c : cases) {
        Parsed run = parse(c.args);
        EXPECT_EQ(run.result, 1) << joined(c.args);
        EXPECT_EQ(run.out, c.out) << joined(c.args);
        EXPECT_EQ(run.err, "") << joined(c.args);
    }
}

// ---- refused input ------------------------------------------------------------

struct ErrorCase {
    // The message is kept without the "error: " in front and the usage text behind it, which
    // expect_error adds.
    Strings args;
    std::string message;
};

// The usage text is a parameter because it depends on the application's columns. Refused input
// must leave stdout empty, so that a script reading it never takes an error for output.
void expect_error(const Parsed& run, const ErrorCase& c, const std::string& usage) {
    EXPECT_EQ(run.result, 2) << joined(c.args);
    EXPECT_EQ(run.out, "") << joined(c.args);
    EXPECT_EQ(run.err, "error: " + c.message + "\n" + usage) << joined(c.args);
}

TEST_F(OptionsTest, RefusedInputGivesMessageAndUsageOnStderr) {
    // Both tails begin with the quote that closes the refused value, so a table entry is the
    // opening text, the value and the tail: "invalid --geometry '" + "800" + "' (want ...".
    const std::string bad_geometry = "' (want WxH, 200x150..7680x4320)";
    const std::string bad_interval = "' (must be a number > 0)";
    // The sizes lie one step outside each limit: 199, 149, 7681 and 4321. The huge ones are picked
    // to look valid once cut to 32 bits: 4294967496 is 2^32 + 200, 4294967446 is 2^32 + 150, and
    // 18446744073709552416 is 2^64 + 800. An empty value is an invalid one for --geometry and
    // --interval, but counts as missing for --screenshot, --logging and --render-mode. Options
    // that take no value are unknown when written with "=", and the first bad argument ends the
    // walk, so a later --help does not help.
    const ErrorCase cases[] = {
        {{"--geometry"}, "--geometry needs WxH"},
        {{"--geometry="}, "invalid --geometry '" + bad_geometry},
        {{"--geometry", ""}, "invalid --geometry '" + bad_geometry},
        {{"--geometry", "199x150"}, "invalid --geometry '199x150" + bad_geometry},
        {{"--geometry=200x149"}, "invalid --geometry '200x149" + bad_geometry},
        {{"--geometry", "7681x150"}, "invalid --geometry '7681x150" + bad_geometry},
        {{"--geometry", "200x4321"}, "invalid --geometry '200x4321" + bad_geometry},
        {{"--geometry", "800x600px"}, "invalid --geometry '800x600px" + bad_geometry},
        {{"--geometry", "800"}, "invalid --geometry '800" + bad_geometry},
        {{"--geometry", "x"}, "invalid --geometry 'x" + bad_geometry},
        {{"--geometry", "800X600"}, "invalid --geometry '800X600" + bad_geometry},
        {{"--geometry", "800x"}, "invalid --geometry '800x" + bad_geometry},
        {{"--geometry", "-800x600"}, "invalid --geometry '-800x600" + bad_geometry},
        // Numbers past the int range must not wrap into the accepted range.
        {{"--geometry", "4294967496x600"}, "invalid --geometry '4294967496x600" + bad_geometry},
        {{"--geometry", "800x4294967446"}, "invalid --geometry '800x4294967446" + bad_geometry},
        {{"--geometry", "18446744073709552416x600"},
         "invalid --geometry '18446744073709552416x600" + bad_geometry},
        {{"--screenshot"}, "--screenshot needs a file"},
        {{"--screenshot="}, "--screenshot needs a file"},
        {{"--screenshot", ""}, "--screenshot needs a file"},
        {{"--logging"}, "--logging needs a file"},
        {{"--logging="}, "--logging needs a file"},
        {{"--interval"}, "--interval needs seconds"},
        {{"--interval="}, "invalid --interval '" + bad_interval},
        {{"--interval", "0"}, "invalid --interval '0" + bad_interval},
        {{"--interval", "-1"}, "invalid --interval '-1" + bad_interval},
        {{"--interval=2s"}, "invalid --interval '2s" + bad_interval},
        {{"--interval", "abc"}, "invalid --interval 'abc" + bad_interval},
        {{"--interval", "nan"}, "invalid --interval 'nan" + bad_interval},
        {{"--render-mode"}, "--render-mode needs immediate|dirty|retained"},
        {{"--render-mode="}, "--render-mode needs immediate|dirty|retained"},
        {{"--render-mode", "fast"}, "invalid --render-mode 'fast' (want immediate|dirty|retained)"},
        {{"--render-mode=Dirty"}, "invalid --render-mode 'Dirty' (want immediate|dirty|retained)"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--"}, "unknown option --"},
        {{"--help=1"}, "unknown option --help=1"},
        {{"--version=2"}, "unknown option --version=2"},
        {{"--fullscreen=yes"}, "unknown option --fullscreen=yes"},
        {{"--themes"}, "unknown option --themes"},
        {{"--logic=1"}, "unknown option --logic=1"},
        {{"a", "--verbose", "--nope", "--help"}, "unknown option --nope"},
    };
    for (const ErrorCase& c : cases) expect_error(parse(c.args), c, kQlevelUsage);
}

TEST_F(OptionsTest, LoggingAndIntervalRefusedWhenTheAppLogsNothing) {
    const std::string usage = mt_options_usage("qlevel", kHelp, kNoColumns);
    // Makes sure the expected text really is the variant without logging before the cases compare
    // against it.
    ASSERT_EQ(usage.substr(usage.size() - kNotSupportedTail.size()), kNotSupportedTail);
    const ErrorCase cases[] = {
        {{"--logging", "run.csv"}, "--logging not supported by this app"},
        {{"--logging"}, "--logging not supported by this app"},  // before any value is taken
        {{"--logging="}, "--logging not supported by this app"},
        {{"--interval", "5"}, "--interval not supported by this app (logging is N/A, see README)"},
        {{"--interval"}, "--interval not supported by this app (logging is N/A, see README)"},
    };
    for (const ErrorCase& c : cases) expect_error(parse(c.args, {}, kNoColumns), c, usage);
}

// An error does not roll the record back, so a caller has to look at the result before using any
// field of it.
TEST_F(OptionsTest, OptionsBeforeTheFailingOneAreAlreadyStored) {
    Parsed run = parse({"--geometry", "800x600", "--interval", "-1"});
    EXPECT_EQ(run.result, 2);
    EXPECT_EQ(run.opts.width, 800);
    EXPECT_EQ(run.opts.height, 600);
    EXPECT_DOUBLE_EQ(run.opts.interval, -1.0);  // a refused interval is stored too
}

// ---- accepted input ---------------------------------------------------------

struct AcceptCase {
    // One accepted command line. The function states only how the record differs from a default
    // one, so a field that changes without being named there fails the comparison. app_options
    // lists what the application accepts for itself.
    Strings args;
    std::function<void(MtOptions&)> expect;  // turns the defaults into the expected record
    Strings app_options;
};

// Several rules meet in this table. A repeated option takes its last value, and --verbose and
// --quiet set the level to 1 or -1 instead of adding up. An inline value starts after the first
// "=", so "a=b.png" stays whole. With "--top" listed by the application, the "5" after it is
// passed on as an ordinary word. The "--logic" word itself is passed on too, together with
// everything behind it.
TEST_F(OptionsTest, AcceptedInputFillsTheRecord) {
    // clang-format off
    const AcceptCase cases[] = {
        {{}, [](MtOptions&) {}, {}},
        {{"--geometry", "200x150"}, [](MtOptions& o) { o.width = 200, o.height = 150; }, {}},
        {{"--geometry=7680x4320"}, [](MtOptions& o) { o.width = 7680, o.height = 4320; }, {}},
        {{"--geometry", "7680x4320"}, [](MtOptions& o) { o.width = 7680, o.height = 4320; }, {}},
        {{"--geometry=200x150"}, [](MtOptions& o) { o.width = 200, o.height = 150; }, {}},
        {{"--geometry", "800x600", "--geometry=1024x768"},
         [](MtOptions& o) { o.width = 1024, o.height = 768; }, {}},
        {{"--fullscreen"}, [](MtOptions& o) { o.fullscreen = true; }, {}},
        {{"--screenshot", "shot.png"}, [](MtOptions& o) { o.screenshot = "shot.png"; }, {}},
        {{"--screenshot=a=b.png"}, [](MtOptions& o) { o.screenshot = "a=b.png"; }, {}},
        // The next argument is the value whatever it looks like.
        {{"--screenshot", "--verbose"}, [](MtOptions& o) { o.screenshot = "--verbose"; }, {}},
        {{"--verbose"}, [](MtOptions& o) { o.verbosity = 1; }, {}},
        {{"--verbose", "--quiet"}, [](MtOptions& o) { o.verbosity = -1; }, {}},
        {{"--quiet", "--verbose"}, [](MtOptions& o) { o.verbosity = 1; }, {}},
        {{"--logging", "run.csv"}, [](MtOptions& o) { o.logging = "run.csv"; }, {}},
        {{"--logging", "--interval"}, [](MtOptions& o) { o.logging = "--interval"; }, {}},
        {{"--logging=run.csv", "--interval", "0.25"},
         [](MtOptions& o) { o.logging = "run.csv", o.interval = 0.25; }, {}},
        {{"--interval=1e1"}, [](MtOptions& o) { o.interval = 10.0; }, {}},
        {{"--render-mode", "dirty"}, [](MtOptions& o) { o.render_mode = "dirty"; }, {}},
        {{"--render-mode=prerender"}, [](MtOptions& o) { o.render_mode = "prerender"; }, {}},
        {{"--prerender"}, [](MtOptions& o) { o.prerender = true; }, {}},
        {{"word", "-", "-x", ""}, [](MtOptions& o) { o.app_args = {"word", "-", "-x", ""}; }, {}},
        {{"--top", "5"}, [](MtOptions& o) { o.app_args = {"--top", "5"}; }, {"--top"}},
        {{"--top=5"}, [](MtOptions& o) { o.app_args = {"--top=5"}; }, {"--top="}},
        // After --logic nothing is a common option any more.
        {{"a", "--logic", "--bogus", "b"},
         [](MtOptions& o) { o.app_args = {"a", "--logic", "--bogus", "b"}; }, {}},
        {{"--verbose", "--logic", "--help", "--quiet"},
         [](MtOptions& o) { o.verbosity = 1, o.app_args = {"--logic", "--help", "--quiet"}; },
         {}},
    };
    // clang-format on
    for (const AcceptCase& c : cases) {
        Parsed run = parse(c.args, c.app_options);
        MtOptions want;
        c.expect(want);
        EXPECT_EQ(run.result, 0) << joined(c.args) << "\n" << run.err;
        EXPECT_EQ(run.out + run.err, "") << joined(c.args);
        // tie() lets whole records be compared in one step; the joined arguments tell which case
        // failed.
        EXPECT_EQ(run.opts.tie(), want.tie()) << joined(c.args);
    }
}

// An application entry ending in "=" is matched as a prefix. "--top=" fits even with nothing
// behind it, "--top" is too short, and "--topx=1" differs at the x.
TEST_F(OptionsTest, PrefixEntryOfTheAppAcceptsOnlyWhatBeginsWithIt) {
    const Strings app_options = {"--top="};
    EXPECT_EQ(parse({"--top=7"}, app_options).result, 0);
    EXPECT_EQ(parse(
                  {
                      "--top=",
                  },
                  app_options)
                  .result,
              0);
    Parsed bare = parse({"--top"}, app_options);
    EXPECT_EQ(bare.result, 2);
    EXPECT_EQ(bare.err, "error: unknown option --top\n" + kQlevelUsage);
    EXPECT_EQ(parse({"--topx=1"}, app_options).result, 2);
    EXPECT_EQ(parse({"--"}, {"--"}).result, 0);  // a bare -- only when the app lists it
}

// ---- theme option and MOTH_THEME ---------------------------------------------

struct ThemeCase {
    Strings args;
    // Null and "" are separate cases, an unset variable and an empty one, but both must end
    // without a theme and without an error.
    const char* env;  // MOTH_THEME; null = unset
    int result;
    const char* theme;   // expected chosen theme id; null = none
    // Kept apart from the chosen theme because the two can differ after an error: "nord" followed
    // by "bad" chooses nothing and leaves nord active.
    const char* active;  // expected active theme id afterwards; null = none
    std::string out;
    std::string err;
};

TEST_F(OptionsTest, ThemeOptionAndEnvironment) {
    const std::string list = theme_list();
    // An unknown theme is answered with the list of themes, not with the usage text that other
    // refusals print.
    auto unknown = [&](const char* name) {
        return std::string("error: unknown theme '") + name + "'\n" + list;
    };
    // A --theme at the end, or before an argument that begins with "--", asks for the list and
    // ends with result 1; "-x" has a single dash and is looked up as a name. The variable is
    // consulted only when the walk ends without a theme, so a bogus value does no harm beside
    // "--theme nord". It does fail the parse when that option stands after --logic, where it no
    // longer counts.
    const ThemeCase cases[] = {
        {{"--theme"}, nullptr, 1, nullptr, nullptr, list, ""},
        {{"--theme", "--verbose"}, nullptr, 1, nullptr, nullptr, list, ""},
        {{"--theme", "--"}, nullptr, 1, nullptr, nullptr, list, ""},
        {{"--theme", "nord"}, nullptr, 0, "nord", "nord", "", ""},
        {{"--theme=nord"}, nullptr, 0, "nord", "nord", "", ""},
        {{"--theme", "nord", "--theme", "dracula"}, nullptr, 0, "dracula", "dracula", "", ""},
        {{"--theme=dracula", "--theme", "nord"}, nullptr, 0, "nord", "nord", "", ""},
        {{"--theme="}, nullptr, 2, nullptr, nullptr, "", unknown("")},
        {{"--theme", "Nord"}, nullptr, 2, nullptr, nullptr, "", unknown("Nord")},
        {{"--theme", "-x"}, nullptr, 2, nullptr, nullptr, "", unknown("-x")},
        {{"--theme", "bad", "--help"}, nullptr, 2, nullptr, nullptr, "", unknown("bad")},
        // A failed later lookup clears the choice but never the active pointer.
        {{"--theme", "nord", "--theme", "bad"}, nullptr, 2, nullptr, "nord", "", unknown("bad")},
        {{}, "nord", 0, "nord", "nord", "", ""},
        {{}, "", 0, nullptr, nullptr, "", ""},
        {{}, "bogus", 2, nullptr, nullptr, "", unknown("bogus")},
        {{}, "Nord", 2, nullptr, nullptr, "", unknown("Nord")},
        {{"--theme", "nord"}, "bogus", 0, "nord", "nord", "", ""},
        {{"--theme=solarized-light"}, "nord", 0, "solarized-light", "solarized-light", "", ""},
        {{"--logic", "--theme", "nord"}, "bogus", 2, nullptr, nullptr, "", unknown("bogus")},
        {{"--theme"}, "nord", 1, nullptr, nullptr, list, ""},
    };
    for (const ThemeCase& c : cases) {
        // Needed for each case, because the parser leaves the active pointer as it was when it
        // finds no theme. It has to come before set_env, since the reset unsets MOTH_THEME.
        CleanState::reset();
        set_env("MOTH_THEME", c.env);
        Parsed run = parse(c.args);
        std::string where = joined(c.args) + " MOTH_THEME=" + (c.env ? c.env : "(unset)");
        EXPECT_EQ(run.result, c.result) << where;
        // These are pointer comparisons: the parser must hand out the very entry that a lookup by
        // id finds.
        EXPECT_EQ(run.opts.theme, mt_theme_find(c.theme)) << where;
        EXPECT_EQ(mt_theme_active_ref(), mt_theme_find(c.active)) << where;
        EXPECT_EQ(run.out, c.out) << where;
        EXPECT_EQ(run.err, c.err) << where;
    }
}

TEST_F(OptionsTest, DesignIsAppliedOnlyAtTheEndOfASuccessfulParse) {
    // The last two cases do find nord but end with results 2 and 1, so the card design must stay
    // off although a theme was chosen.
    struct Case {
        Strings args;
        bool enabled;
    } cases[] = {
        {{}, false},
        {{"--theme", "nord"}, true},
        {{"--theme", "nord", "--bogus"}, false},
        {{"--theme", "nord", "--help"}, false},
    };
    for (const Case& c : cases) {
        CleanState::reset();
        parse(c.args);
        EXPECT_EQ(xf::design_ref().enabled, c.enabled) << joined(c.args);
    }
    // Clears what the last case left and must precede set_env, because it unsets MOTH_ROUNDED as
    // well. The variable switches off only the design; the theme is still chosen.
    CleanState::reset();
    set_env("MOTH_ROUNDED", "off");
    EXPECT_EQ(parse({"--theme", "github-light"}).opts.theme, mt_theme_find("github-light"));
    EXPECT_FALSE(xf::design_ref().enabled);
}

// ---- render mode --------------------------------------------------------------

TEST_F(OptionsTest, RenderModeIsSetOnlyWhenAskedFor) {
    // Not one of the modes 0 to 2 that the options give, so a parse that wrote any mode shows up.
    const int untouched = 7;
    // --prerender wins in both orders because the mode is set after the walk, not option by
    // option. Among several --render-mode options the last one counts.
    struct Case {
        Strings args;
        int mode;
    } cases[] = {
        {{}, untouched},
        {{"--render-mode", "immediate"}, 0},
        {{"--render-mode=dirty"}, 1},
        {{"--render-mode", "retained"}, 2},
        {{"--render-mode", "prerender"}, 2},
        {{"--prerender"}, 2},
        {{"--render-mode", "dirty", "--prerender"}, 2},
        {{"--prerender", "--render-mode=immediate"}, 2},
        {{"--render-mode", "immediate", "--render-mode", "dirty"}, 1},
        {{"--render-mode", "dirty", "--bogus"}, untouched},  // no post-processing after an error
        {{"--logic", "--render-mode", "dirty"}, untouched},
    };
    for (const Case& c : cases) {
        // CleanState does not restore this state, so without this line a case would see the mode
        // of the one before it.
        xf::render_mode_state() = untouched;
        parse(c.args);
        EXPECT_EQ(xf::render_mode_state(), c.mode) << joined(c.args);
    }
}

// The state decides from MOTH_RENDER_MODE on first use, so each case runs in a
// freshly started copy of this program (threadsafe death tests re-execute it):
// the option value must overwrite the environment's choice, and without an
// option the environment's choice must stand.
TEST(RenderModeFromEnvironment, OptionOverwritesTheFirstDecision) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* env;
        Strings args;
        int mode;
    } cases[] = {
        {nullptr, {}, 2},
        {"immediate", {}, 0},
        {"dirty", {}, 1},
        {"immediate", {"--render-mode", "dirty"}, 1},
        {"dirty", {"--prerender"}, 2},
        {"immediate", {"--render-mode=retained"}, 2},
        {"dirty", {"--render-mode", "immediate"}, 0},
    };
    for (const Case& c : cases) {
        // The child reports through its exit status: the mode, 0 to 2, or 100 when the parse
        // failed, which no case expects. The variable is set before the parse, since the first use
        // of the state settles the mode, and only in the child, so the parent's environment stays
        // as it was. _Exit ends the process without running exit handlers or static destructors.
        auto child = [&] {
            set_env("MOTH_RENDER_MODE", c.env);
            if (parse(c.args).result != 0) std::_Exit(100);
            std::_Exit(xf::render_mode_state());
        };
        // The empty pattern matches any stderr text; only the exit status is checked.
        EXPECT_EXIT(child(), ::testing::ExitedWithCode(c.mode), "")
            << (c.env ? c.env : "(unset)") << " " << joined(c.args);
    }
}

// ---- the row-limit conversion ---------------------------------------------------

TEST(ParseLongClamped, ReadsLikeAtolButSaturatesThenClamps) {
    // Reading stops at the first character that does not fit, so "0x20" is read as 0 and raised to
    // the lower limit 1. Text without a number, and a null pointer, also end at 1. 4294967297 is
    // 2^32 + 1: cut to 32 bits it would give 1, so the expected 100 shows that the full value is
    // used.
    struct Case {
        const char* text;
        long want;
    } cases[] = {
        {"5", 5},
        {"  7", 7},
        {"\t42", 42},
        {"+3", 3},
        {"100", 100},
        {"1", 1},
        {"12abc", 12},
        {"3 4", 3},
        {"0x20", 1},
        {"101", 100},
        {"0", 1},
        {"-3", 1},
        {"", 1},
        {"abc", 1},
        {"-", 1},
        {nullptr, 1},
        {"4294967297", 100},
        {"99999999999999999999999", 100},
        {"-99999999999999999999999", 1},
        {"9223372036854775808", 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mt_parse_long_clamped(c.text, 1, 100), c.want) << (c.text ? c.text : "(null)");
    // With the limits 1 and 100 a saturated value is not visible as such. Here one limit is the
    // end of the type's range, so the result has to be exactly LONG_MIN or LONG_MAX; a value that
    // wrapped round to the other sign would come out as 0.
    EXPECT_EQ(mt_parse_long_clamped("-99999999999999999999999", LONG_MIN, 0), LONG_MIN);
    EXPECT_EQ(mt_parse_long_clamped("99999999999999999999999", 0, LONG_MAX), LONG_MAX);
}

}  // namespace
