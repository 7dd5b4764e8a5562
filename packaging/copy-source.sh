#!/bin/sh
# Copies the source to build a package from: the files git tracks or would
# track, as they are in the work tree (a tracked file deleted there is left
# out, as it would be from the next commit), or, where there is no git,
# every file but the build trees.
#   copy-source.sh SOURCE_DIR DEST_DIR
set -eu
[ "$#" -eq 2 ] || { echo "usage: $0 SOURCE_DIR DEST_DIR" >&2; exit 2; }
src=$1
dest=$2
mkdir -p "$dest"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
        tar --null -T - -cf -) | tar -xf - -C "$dest"
else
    (cd "$src" && tar --exclude='./build*' --exclude='./obj-*' -cf - .) | tar -xf - -C "$dest"
fi
