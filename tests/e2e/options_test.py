# SPDX-License-Identifier: MIT
"""Command line of the real binary: every refusal with its exact message and
the usage text on stderr (status 2), help, version and the theme list on
stdout (status 0), and MOTH_THEME. Runs without a display: an accepted
command line then ends with "qlevel: cannot open display" (status 1), which
shows that parsing went through."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

QLEVEL = harness.qlevel_binary()
NO_DISPLAY = "qlevel: cannot open display\n"

# The whole usage text, as --help prints it (the unit test reads it too).
with open(os.path.join(harness.SOURCE_DIR, "tests", "data", "usage.txt")) as f:
    USAGE = f.read()

THEMES = [
    ("github-dark", "GitHub Primer dark; most-installed VS Code color theme family.", "dark"),
    ("one-dark", "Atom One Dark blue-grey dark theme.", "dark"),
    ("dracula", "Dark purple-grey with candy-bright pink, purple, green and cyan.", "dark"),
    ("monokai", "Sublime-era olive-black with hot pink, lime and orange.", "dark"),
    ("tokyo-night", "Deep blue-black city-night palette with neon blue and violet.", "dark"),
    ("catppuccin-mocha", "Soothing pastel dark flavour of Catppuccin.", "dark"),
    ("nord", "Arctic north-bluish polar-night and frost palette.", "dark"),
    ("solarized-dark", "CIELAB-designed low-contrast teal-on-navy classic.", "dark"),
    ("gruvbox-dark", "Warm retro-groove browns, cream, mustard and orange.", "dark"),
    ("github-light", "GitHub Primer light; familiar white and blue-grey.", "light"),
    ("catppuccin-latte", "Pastel light flavour of Catppuccin.", "light"),
    ("solarized-light", "Ink-on-cream Solarized counterpart sharing the accent set.", "light"),
]
THEME_LIST = "Available themes (--theme <name> or MOTH_THEME=<name>):\n" + "".join(
    "  %-20s %s (%s)\n" % t for t in THEMES)


def run_qlevel(args, env_extra=None):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "MOTH_THEME", "MOTH_RENDER_MODE", "MOTH_ROUNDED")}
    env.update(env_extra or {})
    proc = subprocess.run([QLEVEL] + list(args), env=env, capture_output=True, timeout=20)
    return proc.returncode, proc.stdout.decode(), proc.stderr.decode()


def check(args, status, out, err, env=None):
    where = "%r env=%r" % (args, env)
    got_status, got_out, got_err = run_qlevel(args, env)
    assert got_status == status, "%s: status %d, want %d (stderr %r)" % (
        where, got_status, status, got_err[:200])
    assert got_out == out, "%s: stdout %r, want %r" % (where, got_out[:300], out[:300])
    assert got_err == err, "%s: stderr %r, want %r" % (where, got_err[:300], err[:300])


def refused(message):
    return "error: " + message + "\n" + USAGE


def bad_geometry(value):
    return refused("invalid --geometry '%s' (want WxH, 200x150..7680x4320)" % value)


def bad_interval(value):
    return refused("invalid --interval '%s' (must be a number > 0)" % value)


def unknown_theme(name):
    return "error: unknown theme '%s'\n" % name + THEME_LIST


def test_refusals_print_message_and_usage():
    cases = [
        (["--geometry"], refused("--geometry needs WxH")),
        (["--geometry="], bad_geometry("")),
        (["--geometry", "199x150"], bad_geometry("199x150")),
        (["--geometry=200x4321"], bad_geometry("200x4321")),
        (["--geometry", "800x600px"], bad_geometry("800x600px")),
        (["--geometry", "800"], bad_geometry("800")),
        (["--geometry", "x"], bad_geometry("x")),
        # Past the int range: must be refused, not wrapped to 200x600.
        (["--geometry", "4294967496x600"], bad_geometry("4294967496x600")),
        (["--screenshot"], refused("--screenshot needs a file")),
        (["--screenshot="], refused("--screenshot needs a file")),
        (["--logging"], refused("--logging needs a file")),
        (["--logging="], refused("--logging needs a file")),
        (["--interval"], refused("--interval needs seconds")),
        (["--interval="], bad_interval("")),
        (["--interval", "0"], bad_interval("0")),
        (["--interval", "-1"], bad_interval("-1")),
        (["--interval=2s"], bad_interval("2s")),
        (["--render-mode"], refused("--render-mode needs immediate|dirty|retained")),
        (["--render-mode="], refused("--render-mode needs immediate|dirty|retained")),
        (["--render-mode", "fast"],
         refused("invalid --render-mode 'fast' (want immediate|dirty|retained)")),
        (["--bogus"], refused("unknown option --bogus")),
        (["--"], refused("unknown option --")),
        (["--verbose", "--top", "5"], refused("unknown option --top")),
    ]
    for args, err in cases:
        check(args, 2, "", err)


def test_requests_served_on_stdout():
    cases = [
        (["--help"], USAGE),
        (["-h"], USAGE),
        (["--version"], "qlevel 1.0.0\n"),
        (["--theme"], THEME_LIST),
        (["--theme", "--verbose"], THEME_LIST),
        (["--verbose", "--version", "--bogus"], "qlevel 1.0.0\n"),
    ]
    for args, out in cases:
        check(args, 0, out, "")


def test_accepted_command_lines_reach_the_display():
    cases = [
        [],
        ["--geometry", "200x150"],
        ["--geometry=7680x4320"],
        ["--fullscreen", "--verbose", "--quiet"],
        ["--theme", "nord", "--theme=dracula"],
        ["--render-mode", "prerender"],
        ["--render-mode=dirty", "--prerender"],
        ["--interval", "0.25"],
        ["word", "-x", ""],
        ["a", "--logic", "--bogus", "b"],
    ]
    for args in cases:
        check(args, 1, "", NO_DISPLAY)


def test_theme_names_and_moth_theme():
    cases = [
        # (args, MOTH_THEME or None, status, stdout, stderr)
        (["--theme="], None, 2, "", unknown_theme("")),
        (["--theme", "Nord"], None, 2, "", unknown_theme("Nord")),
        (["--theme", "bad", "--help"], None, 2, "", unknown_theme("bad")),
        ([], "nord", 1, "", NO_DISPLAY),
        ([], "", 1, "", NO_DISPLAY),
        ([], "bogus", 2, "", unknown_theme("bogus")),
        (["--theme", "nord"], "bogus", 1, "", NO_DISPLAY),
        (["--logic"], "bogus", 2, "", unknown_theme("bogus")),
        (["--theme"], "bogus", 0, THEME_LIST, ""),
    ]
    for args, theme, status, out, err in cases:
        env = None if theme is None else {"MOTH_THEME": theme}
        check(args, status, out, err, env)


if __name__ == "__main__":
    harness.run([
        test_refusals_print_message_and_usage,
        test_requests_served_on_stdout,
        test_accepted_command_lines_reach_the_display,
        test_theme_names_and_moth_theme,
    ])
