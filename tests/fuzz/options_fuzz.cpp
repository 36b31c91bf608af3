// SPDX-License-Identifier: MIT
// The common option parser with its environment. The input is split at NUL
// bytes: MOTH_THEME (empty = unset), MOTH_RENDER_MODE (empty = unset), then
// the arguments. Checked: the result is one of 0, 1, 2 and matches what was
// printed (nothing / something on stdout only / "error: " on stderr), the
// accepted values are in range, and a second parse of the same input gives
// the same result, options and output.
#include "toolkit/moth_options.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<std::string> kAppOptions = {"--app-flag", "--app-value="};
const std::vector<std::string> kLogColumns = {"disk_read_sectors", "disk_write_sectors"};
const size_t kMaxArgs = 64;

using fuzz::fail;

// Standard output or error sent to a scratch file for the length of a call.
class Capture {
public:
    Capture(FILE* stream, int fd) : stream_(stream), fd_(fd) {
        file_ = tmpfile();
        if (!file_) fail("no scratch file");
    }

    void start() {
        fflush(stream_);
        // The descriptor shares its offset with the stream: both start again at 0.
        if (ftruncate(fileno(file_), 0) != 0 || lseek(fileno(file_), 0, SEEK_SET) != 0)
            fail("cannot empty the scratch file");
        saved_ = dup(fd_);
        dup2(fileno(file_), fd_);
    }

    std::string stop() {
        fflush(stream_);
        dup2(saved_, fd_);
        close(saved_);
        std::string text;
        char buf[4096];
        ssize_t n;
        off_t at = 0;
        while ((n = pread(fileno(file_), buf, sizeof buf, at)) > 0) {
            text.append(buf, (size_t)n);
            at += n;
        }
        return text;
    }

private:
    FILE* stream_;
    int fd_;
    FILE* file_;
    int saved_ = -1;
};

Capture* g_out;
Capture* g_err;

struct Outcome {
    int result;
    MtOptions opts;
    int render_mode;
    std::string out, err;
};

void set_env(const char* name, const std::string& value) {
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

Outcome parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"qlevel"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // A fresh process: nothing chosen yet, the render mode from the environment.
    mt_theme_active_ref() = nullptr;
    xf::render_mode_state() = xf::initial_render_mode();
    Outcome o;
    g_out->start();
    g_err->start();
    o.result = mt_options_parse((int)argv.size() - 1, argv.data(), "qlevel", "1.0.0",
                                "app options: none", kAppOptions, kLogColumns, o.opts);
    o.err = g_err->stop();
    o.out = g_out->stop();
    o.render_mode = xf::render_mode_state();
    return o;
}

bool same_options(MtOptions a, MtOptions b) {
    if (std::isnan(a.interval) && std::isnan(b.interval))
        a.interval = b.interval = 0;  // NaN != NaN
    return a.tie() == b.tie();
}

void check_accepted(const Outcome& o) {
    const MtOptions& opts = o.opts;
    if (!o.out.empty() || !o.err.empty()) fail("an accepted command line printed something");
    if ((opts.width == 0) != (opts.height == 0)) fail("only one of width and height set");
    if (opts.width &&
        (opts.width < 200 || opts.width > 7680 || opts.height < 150 || opts.height > 4320))
        fail("geometry out of range");
    if (!(opts.interval > 0)) fail("interval not greater than 0");
    if (opts.verbosity < -1 || opts.verbosity > 1) fail("verbosity out of range");
    if (!opts.render_mode.empty() && opts.render_mode != "immediate" &&
        opts.render_mode != "dirty" && opts.render_mode != "retained" &&
        opts.render_mode != "prerender")
        fail("render mode not one of the accepted names");
    if (o.render_mode < 0 || o.render_mode > 2) fail("render mode state out of range");
    if (opts.theme && mt_theme_find(opts.theme->id) != opts.theme)
        fail("chosen theme is not in the catalogue");
    const char* env_theme = getenv("MOTH_THEME");
    if (!opts.theme && env_theme && *env_theme) fail("MOTH_THEME set but no theme chosen");
    if (opts.theme && mt_theme_active_ref() != opts.theme) fail("chosen theme is not active");
}

void check(const Outcome& o) {
    switch (o.result) {
        case 0: check_accepted(o); break;
        case 1:
            if (o.out.empty() || !o.err.empty()) fail("help/version/list without stdout only");
            break;
        case 2:
            if (o.err.compare(0, 7, "error: ") != 0 || !o.out.empty())
                fail("refusal without an error message on stderr only");
            break;
        default: fail("result other than 0, 1 or 2");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_out = new Capture(stdout, 1);
    g_err = new Capture(stderr, 2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size && pieces.size() <= kMaxArgs + 2; ++i) {
        if (data[i] == '\0')
            pieces.emplace_back();
        else
            pieces.back() += (char)data[i];
    }
    while (pieces.size() < 2) pieces.emplace_back();
    set_env("MOTH_THEME", pieces[0]);
    set_env("MOTH_RENDER_MODE", pieces[1]);
    std::vector<std::string> args(pieces.begin() + 2, pieces.end());
    if (args.size() > kMaxArgs) args.resize(kMaxArgs);

    Outcome first = parse(args);
    check(first);
    Outcome again = parse(args);
    if (again.result != first.result || !same_options(again.opts, first.opts) ||
        again.out != first.out || again.err != first.err || again.render_mode != first.render_mode)
        fail("the same input parsed twice gave different outcomes");
    return 0;
}
