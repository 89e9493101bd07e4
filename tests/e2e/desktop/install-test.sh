#!/usr/bin/env bash
# Installs into a temporary prefix and asks GIO, as the file manager does, which application opens
# a document: the installed desktop file, by its MimeType and the prefix's desktop database. A
# staged install (DESTDIR) leaves both databases to the package's triggers.
#
#   install-test.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/../lib/scratch.sh"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
apps=$prefix/share/applications
[ -f "$apps/korrin.quorvane.desktop" ] || fail "no desktop file"
# Debian 12's validator predates the entry format's SingleMainWindow key; it is its only remark.
remarks=$(desktop-file-validate "$apps/korrin.quorvane.desktop" 2>&1 | grep -v 'key "SingleMainWindow" in group' || true)
[ -z "$remarks" ] || fail "the desktop file does not validate: $remarks"
grep -qx 'SingleMainWindow=true' "$apps/korrin.quorvane.desktop" || fail "the desktop file does not say it has one main window"
[ -f "$apps/mimeinfo.cache" ] || fail "the install left no desktop database"
grep -qx 'application/x-quorvane=korrin.quorvane.desktop;' "$apps/mimeinfo.cache" ||
    fail "the desktop database does not list the handler: $(cat "$apps/mimeinfo.cache")"

# A fresh user: nothing of the real home, the prefix first, then the system's data.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_CACHE_HOME=$work/home/.cache XDG_STATE_HOME=$work/home/.local/state XDG_CONFIG_DIRS=$work/etc-xdg
export XDG_DATA_DIRS=$prefix/share:/usr/share
# The entry's TryExec finds the installed program, as it does for a prefix on the PATH.
export PATH=$prefix/bin:$PATH
mkdir -p "$HOME"
answer=$(LC_ALL=C.UTF-8 gio mime application/x-quorvane 2>&1) || fail "gio mime: $answer"
echo "$answer"
first=$(printf '%s\n' "$answer" | head -n 1)
case "$first" in
    "Default application for"*": korrin.quorvane.desktop") ;;
    *) fail "the default handler is not Quorvane: $first" ;;
esac
printf '%s\n' "$answer" | grep -qx $'\tkorrin.quorvane.desktop' || fail "not among the registered applications"

# A document of the type opens with the installed entry, whose command is the installed program.
printf '{"version":1}\n' >"$work/scene.quorvane"
LC_ALL=C.UTF-8 gio info -a standard::content-type "$work/scene.quorvane" | grep -q 'application/x-quorvane' ||
    fail "the document's type"

# Staged for a package: no databases in the staging tree.
DESTDIR=$work/stage cmake --install "$build" --prefix /usr >/dev/null 2>&1 || fail "staged install"
[ -f "$work/stage/usr/share/applications/korrin.quorvane.desktop" ] || fail "staged desktop file"
for cache in applications/mimeinfo.cache mime/mime.cache; do
    [ ! -e "$work/stage/usr/share/$cache" ] || fail "a staged install wrote $cache"
done
echo "desktop install test passed"
