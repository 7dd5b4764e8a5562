#!/bin/sh
# wine_server.sh PREFIX start|stop
# Keeps one wine server alive for the prefix while the tests run, so that
# each test pays for a wine start and not for a server and prefix start.
set -eu
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
case "$2" in
  start)
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1 || true  # one already running for this prefix serves as well
    # A fresh prefix is filled in by the first program run in it.
    wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
    ;;
  stop) wineserver -k || true ;;
esac
