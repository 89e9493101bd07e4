#!/usr/bin/env bash
# Installs the thumbnail integration into a temporary prefix and uses it the
# way the desktop does: the MIME database names the type, and the installed
# .thumbnailer entry's Exec line, with its fields filled in, makes the PNG.
#
#   install-test.sh BUILD_DIR PROBE [APP]
#
# With APP (run under a display), the document is one the application saved
# from demo-page rather than one made here.
set -euo pipefail

build=$1
probe=$2
app=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/scratch.sh"
prefix=$work/prefix

# Installing also builds the prefix's MIME database.
cmake --install "$build" --prefix "$prefix" --component quicklook >/dev/null 2>&1
cmake --install "$build" --prefix "$prefix" --component desktop >/dev/null
[ -f "$prefix/share/mime/mime.cache" ] || fail "the install left no MIME database"

# Only the prefix's data and the system's are visible, as for a fresh user.
export XDG_DATA_HOME=$work/data-home XDG_CONFIG_HOME=$work/config-home XDG_CACHE_HOME=$work/cache-home
export XDG_DATA_DIRS=$prefix/share:/usr/share
mkdir -p "$XDG_DATA_HOME"

# The glob matches in any case, and the type is a kind of JSON.
printf '{"version":1}\n' >"$work/x.QUORVANE"
type=$("$probe" content-type "$work/x.QUORVANE")
[ "$type" = "application/x-quorvane json" ] || fail "x.QUORVANE is '$type'"
printf '{"version":1}\n' >"$work/y.quorvane"
[ "$("$probe" content-type "$work/y.quorvane")" = "application/x-quorvane json" ] || fail "y.quorvane"

entry=$prefix/share/thumbnailers/quorvane.thumbnailer
[ -f "$entry" ] || fail "no thumbnailer entry"
field() { sed -n "s/^$1=//p" "$entry"; }
grep -qx '\[Thumbnailer Entry\]' "$entry" || fail "entry has no [Thumbnailer Entry] group"
case ";$(field MimeType);" in *";application/x-quorvane;"*) ;; *) fail "entry lacks the MIME type" ;; esac

export PATH=$prefix/bin:$PATH
tryexec=$(field TryExec)
[ "$(command -v "$tryexec")" = "$prefix/bin/$tryexec" ] || fail "TryExec $tryexec is not the installed program"

# The desktop splits the Exec line into words and fills each field in place,
# so a path with spaces stays one argument.
run_entry() { # SIZE INPUT OUTPUT
    local words=() argv=() word
    read -r -a words <<<"$(field Exec)"
    for word in "${words[@]}"; do
        word=${word//%s/$1}
        word=${word//%i/$2}
        word=${word//%u/file://$2}
        word=${word//%o/$3}
        word=${word//%%/%}
        argv+=("$word")
    done
    "${argv[@]}"
}

doc="$work/my scene.quorvane"
"$probe" document "$doc" 100 50
[ "$("$probe" content-type "$doc")" = "application/x-quorvane json" ] || fail "the document's type"

run_entry 256 "$doc" "$work/thumb 256.png" || fail "thumbnailer failed on a good document"
read -r width height left right <<<"$("$probe" png "$work/thumb 256.png")"
[ "$width x $height" = "256 x 128" ] || fail "thumbnail is $width x $height"
[ "$left" = ff0000ff ] && [ "$right" = 0000ffff ] || fail "thumbnail colours $left $right"

run_entry 128 "$doc" "$work/thumb 128.png" || fail "thumbnailer failed at 128"
[ "$("$probe" png "$work/thumb 128.png" | cut -d' ' -f1,2)" = "128 64" ] || fail "128 thumbnail size"

# Refused documents: a failing exit and no file at all.
"$probe" document "$work/tall.quorvane" 2 8193
printf '{"scene":{"thumb":"data:image/png;base64,AAAA"}}' >"$work/none.quorvane"
for bad in tall none; do
    if run_entry 256 "$work/$bad.quorvane" "$work/$bad.png" 2>/dev/null; then
        fail "thumbnailer accepted $bad"
    fi
    [ ! -e "$work/$bad.png" ] || fail "thumbnailer left output for $bad"
done

# Sizes outside what any desktop asks for are refused before the file is read.
for size in 0 abc 4097 -1; do
    if quorvane-thumbnailer -s "$size" "$doc" "$work/size.png" 2>/dev/null; then
        fail "thumbnailer accepted size $size"
    fi
    [ ! -e "$work/size.png" ] || fail "thumbnailer left output for size $size"
done

# The previewer: the embedded PNG itself, and one JSON line.
line=$(quorvane-preview "$doc" "$work/preview.png")
[ "$line" = '{"contentSize":{"height":50,"width":100},"contentType":"image/png","title":"my scene"}' ] ||
    fail "preview line $line"
cmp -s "$work/preview.png" "$doc.png" || fail "preview data is not the embedded PNG"
if quorvane-preview "$work/tall.quorvane" "$work/tall-preview.png" 2>/dev/null; then
    fail "previewer accepted a too tall image"
fi

# The application's entry opens the documents; its icon is installed.
desktop=$prefix/share/applications/korrin.quorvane.desktop
grep -qx 'Exec=quorvane %F' "$desktop" || fail "desktop entry Exec"
grep -qx 'MimeType=application/x-quorvane;' "$desktop" || fail "desktop entry MimeType"
[ -f "$prefix/share/icons/hicolor/scalable/apps/korrin.quorvane.svg" ] || fail "no icon"
[ -f "$prefix/share/metainfo/korrin.quorvane.metainfo.xml" ] || fail "no AppStream metadata"

if [ -n "$app" ]; then
    # A gate run saves an untitled document with one box; the page paints its
    # 960 x 600 viewport into the thumb member.
    (cd "$work" && QUORVANE_WEB_DIR="$here/../../../demo-page" "$app" --gate "$here/save-thumbed.js" \
        --log "$work/gate.json" >/dev/null 2>&1) || fail "the gate run failed"
    saved=$(grep -o '"url": *"[^"]*Thumbed.quorvane"' "$work/gate.json" | head -n 1 | sed 's/^"url": *"//; s/"$//' || true)
    [ -n "$saved" ] && [ -f "$saved" ] || fail "the application saved no document: $(cat "$work/gate.json")"
    mv "$saved" "$work/Thumbed.quorvane"
    rmdir "$(dirname "$saved")" 2>/dev/null || true
    [ "$("$probe" content-type "$work/Thumbed.quorvane")" = "application/x-quorvane json" ] || fail "saved type"
    run_entry 256 "$work/Thumbed.quorvane" "$work/saved.png" || fail "thumbnailer failed on the saved document"
    # The viewport's ground, and the box the gate added (at 174,122, 30 wide).
    [ "$("$probe" png "$work/saved.png" 2 2)" = "256 160 101820ff" ] || fail "saved thumbnail ground"
    [ "$("$probe" png "$work/saved.png" 50 36)" = "256 160 4aa3dfff" ] || fail "saved thumbnail box"
    line=$(quorvane-preview "$work/Thumbed.quorvane" "$work/saved-preview.png")
    [ "$line" = '{"contentSize":{"height":600,"width":960},"contentType":"image/png","title":"Thumbed"}' ] ||
        fail "saved preview line $line"

    # The desktops' own consumers make the 256-pixel thumbnail into a cache of
    # their own, each with the homes and temporary folder of this test.
    mkdir -p "$work/home" "$work/tmp"
    consumer_env=(env HOME="$work/home" TMPDIR="$work/tmp" XDG_CACHE_HOME="$work/consumer-cache")

    # tumbler (Thunar's), started by a private session bus from its D-Bus service
    # file; it finds the .thumbnailer entry on XDG_DATA_DIRS and runs it with an
    # OUTPUT it made itself and reads back through its open file.
    result=$("${consumer_env[@]}" dbus-run-session -- /usr/bin/python3 "$here/consumers.py" tumbler \
        "$work/Thumbed.quorvane" 2>"$work/tumbler.log") || fail "tumbler: $(cat "$work/tumbler.log")"
    [ "${result% *}" = "tumbler 256 160" ] || fail "tumbler made $result"
    [ -z "$(ls -A "$work/tmp")" ] || fail "tumbler left $(ls "$work/tmp")"

    # GNOME's factory (Nautilus's) runs thumbnailers in a bubblewrap sandbox that
    # sees /usr and nothing of this test's prefix. An install under /usr/local is
    # inside that view; so, in a mount namespace of its own, the prefix is shown
    # at /usr/local, as that install would be, and found from there.
    rm -rf "$work/consumer-cache"
    unshare --mount true 2>/dev/null || fail "no mount namespace for the factory (this test runs as root)"
    result=$("${consumer_env[@]}" XDG_DATA_DIRS=/usr/local/share:/usr/share PATH=/usr/local/bin:/usr/bin:/bin \
        unshare --mount --propagation private sh -c 'mount --bind "$1" /usr/local && shift && exec "$@"' sh "$prefix" \
        /usr/bin/python3 "$here/consumers.py" factory "$work/Thumbed.quorvane" 2>&1) || fail "factory: $result"
    [ "$result" = "factory 256 160" ] || fail "the factory made $result"
fi

echo "quicklook install test passed"
