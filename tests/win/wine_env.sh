#!/bin/sh
# SPDX-License-Identifier: MIT
# One Wine environment for a whole test run: a private Xvfb for Wine's
# display and a private WINEPREFIX whose wineserver stays up between the test
# executables (creating a prefix takes about half a minute; a warm run of one
# executable well under a second).
#
#   wine_env.sh start STATE_DIR        Xvfb, fresh prefix, persistent wineserver
#   wine_env.sh start STATE_DIR openbox  the same with openbox managing the
#                                      screen, and Wine's windows managed by it
#   wine_env.sh run STATE_DIR EXE ...  run EXE under wine; its exit status passes through
#   wine_env.sh stop STATE_DIR         wineserver -k, stop Xvfb, remove the prefix
set -u
cmd=$1
state=$(realpath -m "$2")
shift 2
wm=${1:-}

export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
# Wine turns Unix file names into Windows ones by the locale's character
# set: UTF-8, whatever locale the caller runs in (LC_ALL=C in a package build).
export LC_ALL=C.UTF-8
# No Mono or Gecko installers at boot; no winemenubuilder, which would turn a
# shortcut an installer makes into menu entries in the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEARCH

stop_env() {
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k >/dev/null 2>&1
        wineserver -w >/dev/null 2>&1
    fi
    if [ -f "$state/openbox.pid" ]; then
        kill "$(cat "$state/openbox.pid")" 2>/dev/null
        rm -f "$state/openbox.pid"
    fi
    if [ -f "$state/xvfb.pid" ]; then
        kill "$(cat "$state/xvfb.pid")" 2>/dev/null
        rm -f "$state/xvfb.pid"
    fi
    rm -rf "$WINEPREFIX" "$state/display"
}

start_xvfb() {
    fifo="$state/displayfd"
    rm -f "$fifo"
    mkfifo "$fifo" || return 1
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac \
        3>"$fifo" </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    display=$(timeout 30 head -n 1 "$fifo")
    rm -f "$fifo"
    if [ -z "$display" ]; then
        echo "wine_env: Xvfb did not start:" >&2
        cat "$state/xvfb.log" >&2
        return 1
    fi
    echo ":$display" >"$state/display"
}

# openbox on the Xvfb, once it has said it manages the screen.
start_openbox() {
    setsid openbox --sm-disable </dev/null >"$state/openbox.log" 2>&1 &
    echo $! >"$state/openbox.pid"
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "wine_env: openbox did not take the screen over:" >&2
    cat "$state/openbox.log" >&2
    return 1
}

case "$cmd" in
start)
    mkdir -p "$state"
    stop_env
    start_xvfb || exit 1
    export DISPLAY="$(cat "$state/display")"
    if [ "$wm" = openbox ]; then start_openbox || exit 1; fi
    mkdir -p "$WINEPREFIX"  # the server starts in the prefix directory
    setsid wineserver -p </dev/null >"$state/wineserver.log" 2>&1
    if ! wineboot -i </dev/null >"$state/wineboot.log" 2>&1; then
        echo "wine_env: wineboot failed:" >&2
        cat "$state/wineboot.log" >&2
        exit 1
    fi
    # Without a window manager, Wine waits 2 s on every unmap of a "managed"
    # window for a state change that never comes; leave windows unmanaged.
    if [ "$wm" != openbox ]; then
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
            </dev/null >>"$state/wineboot.log" 2>&1
    fi
    # This Wine finds its own Tahoma only inside the prefix.
    fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    cp /usr/share/wine/fonts/tahoma*.ttf "$fonts/" 2>/dev/null ||
        echo "wine_env: no Tahoma in /usr/share/wine/fonts (package fonts-wine)" >&2
    # Hold the desktop process for the whole run (see desktop_keeper.c); wait
    # until the keeper's window exists, so its start-up cost is paid here.
    here=$(dirname "$0")
    if x86_64-w64-mingw32-gcc -O1 -mwindows -o "$state/desktop_keeper.exe" \
        "$here/desktop_keeper.c" >"$state/keeper.log" 2>&1; then
        setsid wine "$state/desktop_keeper.exe" </dev/null >>"$state/keeper.log" 2>&1 &
        for _ in $(seq 60); do
            pgrep -f desktop_keeper.exe >/dev/null && pgrep -f 'explorer.exe /desktop' >/dev/null && break
            sleep 0.5
        done
    else
        echo "wine_env: could not build the desktop keeper; each test pays the desktop start" >&2
    fi
    echo "wine prefix ready at $WINEPREFIX, DISPLAY=$DISPLAY"
    ;;
run)
    if [ ! -f "$state/display" ]; then
        echo "wine_env: no Wine environment in $state (run 'start' first)" >&2
        exit 1
    fi
    export DISPLAY="$(cat "$state/display")"
    exec wine "$@"
    ;;
stop)
    stop_env
    ;;
*)
    echo "usage: wine_env.sh start|run|stop STATE_DIR [EXE ARGS...]" >&2
    exit 2
    ;;
esac
