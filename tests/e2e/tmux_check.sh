#!/bin/sh
# Runs halvm in a detached 80x25 tmux pane and compares what the pane shows
# afterwards (text, cursor) with the screen a full run must leave. The
# shell sets bold red first; after the run an X is written at the cursor,
# and must still get bold red.
# Usage: tmux_check.sh path/to/halvm
set -eu

halvm=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/halvm-tmux-XXXXXX")
# A socket of its own, so that no other server answers; the server is
# waited for until its process is gone.
server="$work/socket"
server_pid=

cleanup() {
    tmux -S "$server" kill-server 2>/dev/null || true
    if [ -n "$server_pid" ]; then
        tries=0
        while [ -d "/proc/$server_pid" ] && [ "$(cut -d' ' -f3 "/proc/$server_pid/stat" 2>/dev/null)" != Z ] &&
              [ "$tries" -lt 3000 ]; do
            sleep 0.01
            tries=$((tries + 1))
        done
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# No status line: the pane is the whole 80x25 window.
printf 'set -g status off\n' > "$work/tmux.conf"

# The pane's shell waits after the run so the screen can be read.
tmux -S "$server" -f "$work/tmux.conf" new-session -d -s check -x 80 -y 25 \
    "printf '\\033[1;31m'; '$halvm'; echo \$? > '$work/status';
     tmux -S '$server' display-message -p -t check '#{cursor_y},#{cursor_x},#{cursor_flag}' > '$work/cursor';
     printf X; tmux -S '$server' wait-for -S ran; exec sleep 60"
server_pid=$(tmux -S "$server" display-message -p '#{pid}')
if ! timeout 60 tmux -S "$server" wait-for ran; then
    echo "tmux_check: halvm did not end within 60 s" >&2
    exit 1
fi
tmux -S "$server" capture-pane -p -t check > "$work/screen"
cursor=$(cat "$work/cursor")
# The X with its attributes as tmux writes them out: bold and red (31),
# and neither the grey (37) nor the black (40) of the pause.
x_cell=$(tmux -S "$server" capture-pane -p -e -t check | sed -n 4p | sed 's/X.*/X/')

cat > "$work/expected" <<'SCREEN'
Press any key to abort...

30 Second Halvermot Utility Running [\]
X

                             Brought to you by....

                               Quorvanthile BBS

                                   22 Nodes!

                                950 Conferences

                           (555) 014-2400 2400 Baud
                           (555) 014-9600 9600 Baud










SCREEN

status=0
if ! diff -u "$work/expected" "$work/screen"; then
    echo "tmux_check: the pane does not show the expected screen" >&2
    status=1
fi
# Row 4, column 1 (tmux counts from 0), cursor shown.
if [ "$cursor" != "3,0,1" ]; then
    echo "tmux_check: cursor y,x,shown is $cursor, expected 3,0,1" >&2
    status=1
fi
case "$x_cell" in
    *'[37m'* | *'[40m'* | *';37'* | *';40'*) x_ok=no ;;
    *'[1m'*'[31m'*X | *'[1;31m'X) x_ok=yes ;;
    *) x_ok=no ;;
esac
if [ "$x_ok" != yes ]; then
    echo "tmux_check: attributes after the run are not those set before it: $x_cell" | od -c >&2
    status=1
fi
if [ "$(cat "$work/status")" != 0 ]; then
    echo "tmux_check: exit status $(cat "$work/status"), expected 0" >&2
    status=1
fi
[ "$status" = 0 ] && echo "tmux_check: screen, cursor, attributes and exit status as expected"
exit "$status"
