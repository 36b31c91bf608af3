# SPDX-License-Identifier: MIT
"""Every look on TrueColor screens of 30, 24, 16 and 15 bits: the program's
own screenshot, in the flat look and each theme, retained and (for the flat
look, a dark and a light theme) the other render modes, against the 24-bit
retained picture of the same look.

A 30-bit screen holds every 8-bit colour exactly, so its picture must equal
the 24-bit one. A narrower channel holds the nearest of its values, which a
screenshot reads back within half a step (rounded): 4 of 255 for 5 bits, 2
for 6. That is all a flat pixel may lose. A card blends over pixels the
screen already holds, so each blended layer adds its own half step and one
more for the truncating blend; a themed pixel lies under at most two such
layers (a card and its shadow over another card). Whatever the depth, the
render modes show one picture: cards over the retained chrome blend with the
colours the screen holds, as those read back in immediate mode do. The state
is still: an empty counter file leaves nothing to sample."""

import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

THEMES = [None, "github-dark", "one-dark", "dracula", "monokai", "tokyo-night",
          "catppuccin-mocha", "nord", "solarized-dark", "gruvbox-dark", "github-light",
          "catppuccin-latte", "solarized-light"]
OTHER_MODES = ["immediate", "dirty"]
LOOKS = ([(theme, "retained") for theme in THEMES] +
         [(theme, mode) for theme in (None, "nord", "github-light") for mode in OTHER_MODES])

# Screen depth -> bits of red, green and blue.
CHANNELS = {30: (10, 10, 10), 24: (8, 8, 8), 16: (5, 6, 5), 15: (5, 5, 5)}
BLENDED_LAYERS = 2


def tolerance(bits, themed):
    """How far a channel of `bits` bits may read from its 24-bit value."""
    if bits >= 8:
        return 0
    half_step = int(255 / ((1 << bits) - 1) / 2 + 0.5)
    layers = BLENDED_LAYERS if themed else 0
    return (layers + 1) * half_step + layers


def screenshots(depth, looks, out):
    """{look: rows} of one screen of this depth."""
    shots = {}
    with harness.Xvfb(depth=depth) as xvfb:
        for theme, mode in looks:
            path = os.path.join(out, "%d-%s-%s.png" % (depth, theme or "flat", mode))
            args = ["--screenshot", path, "--render-mode", mode]
            args += ["--theme", theme] if theme else []
            q = harness.QLevel(args, xvfb=xvfb, fixture=harness.Fixture(""))
            status = q.wait_exit(30)
            assert status == 0, (depth, theme, mode, status, q.stderr_lines)
            shots[(theme, mode)] = harness.read_png(path)
    return shots


def every_depth():
    """{depth: {look: png}}, the screens side by side (each run waits two
    seconds for its screenshot)."""
    out = harness.tmpdir("qlevel-looks-")
    found, errors = {}, []

    def run(depth):
        try:
            found[depth] = screenshots(depth, LOOKS, out)
        except BaseException as e:  # reported by the main thread
            errors.append("depth %d: %r" % (depth, e))

    threads = [threading.Thread(target=run, args=(d,)) for d in CHANNELS]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors, errors
    return found


def pixels_off(got, want, limits):
    """(pixels beyond the limits, pixels that differ at all, largest
    difference per channel)."""
    beyond = differ = 0
    largest = [0, 0, 0]
    for got_row, want_row in zip(got, want):
        for g, w in zip(got_row, want_row):
            if g == w:
                continue
            differ += 1
            d = [abs(a - b) for a, b in zip(g, w)]
            largest = [max(a, b) for a, b in zip(largest, d)]
            beyond += any(a > b for a, b in zip(d, limits))
    return beyond, differ, largest


def test_every_look_at_every_depth_shows_the_24_bit_colours():
    shots = every_depth()
    problems = []
    for depth, bits in CHANNELS.items():
        for theme, mode in LOOKS:
            rw, rh, reference = shots[24][(theme, "retained")]
            w, h, rows = shots[depth][(theme, mode)]
            look = "%s %s" % (theme or "flat", mode)
            if (w, h) != (rw, rh):
                problems.append("depth %d %s: %dx%d, not %dx%d" % (depth, look, w, h, rw, rh))
                continue
            limits = [tolerance(b, theme is not None) for b in bits]
            beyond, differ, largest = pixels_off(rows, reference, limits)
            print("  depth %d %-24s %6d of %d pixels off (%d differ, largest %r, allowed %r)"
                  % (depth, look, beyond, w * h, differ, largest, limits), flush=True)
            if beyond:
                problems.append("depth %d %s: %d pixels off" % (depth, look, beyond))
            retained = shots[depth][(theme, "retained")][2]
            if mode != "retained" and rows != retained:
                problems.append("depth %d %s: %d pixels differ from retained mode" % (
                    depth, look, pixels_off(rows, retained, [0, 0, 0])[0]))
    assert not problems, problems


if __name__ == "__main__":
    harness.require_mount_namespace()
    harness.run([test_every_look_at_every_depth_shows_the_24_bit_colours])
