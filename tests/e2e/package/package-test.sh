#!/usr/bin/env bash
# Builds the Debian package of a build tree with CPack (what `make package` does for its released
# tree) into a scratch folder, reads it with dpkg-deb, unpacks it into a scratch root and uses the
# unpacked programs there.
#
#   package-test.sh BUILD_DIR PROBE [DEB]
#
# With DEB, that package is checked instead (e.g. build/package/quorvane_*.deb of `make package`).
set -euo pipefail
build=$1
probe=$2
deb=${3:-}
top=$(cd "$(dirname "$0")/../../.." && pwd)
source "$top/tests/e2e/lib/scratch.sh"

if [ -z "$deb" ]; then
    (cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; fail "cpack"; }
    deb=$(ls "$work"/out/*.deb)
fi
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvane ] || fail "package name"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
[ "$(field Version)" = "$(sed -n 's/^project(Quorvane VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")" ] ||
    fail "version $(field Version)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "maintainer and description"
depends=$(field Depends)
echo "Depends: $depends"
# The libraries the programs link, found by dpkg-shlibdeps, the ones with symbol files versioned.
entries=$(printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ *$//')
has() { printf '%s\n' "$entries" | awk -v lib="$1" -v versioned="$2" \
    '$1 == lib && (versioned == "" || $2 == "(>=") {found = 1} END {exit !found}'; }
for lib in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libglib2.0-0 libgdk-pixbuf-2.0-0 libcairo2 libstdc++6 libsoup-3.0-0; do
    has "$lib" versioned || fail "no versioned dependency on $lib"
done
has libjavascriptcoregtk-4.1-0 "" || fail "no dependency on libjavascriptcoregtk-4.1-0"
printf '%s\n' "$entries" | grep -qx 'shared-mime-info' || fail "no dependency on shared-mime-info"

# No maintainer scripts: the desktop's triggers refresh the caches.
members=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$members" = "control md5sums " ] || fail "control members: $members"
# Each folder whose cache a trigger refreshes is one an installed package watches here.
for folder in /usr/share/mime/packages /usr/share/applications /usr/share/icons/hicolor; do
    grep -qsx "interest-noawait $folder" /var/lib/dpkg/info/*.triggers || fail "no trigger watches $folder"
done

dpkg-deb -c "$deb" >"$work/contents"
paths=$(awk '{print $6}' "$work/contents" | sed 's|^\./|/|; s|/$||' | grep -v '^/$\|^$' | sort)
expected="/usr/bin/quorvane
/usr/bin/quorvane-preview
/usr/bin/quorvane-thumbnailer
/usr/lib/quorvane/gtk-3.0/modules/quorvane-seatless.so
/usr/lib/quorvane/web-extensions/quorvane-frames.so
/usr/share/applications/korrin.quorvane.desktop
/usr/share/icons/hicolor/512x512/apps/korrin.quorvane.png
/usr/share/icons/hicolor/scalable/apps/korrin.quorvane.svg
/usr/share/icons/hicolor/scalable/mimetypes/application-x-quorvane.svg
/usr/share/icons/hicolor/symbolic/apps/korrin.quorvane-symbolic.svg
/usr/share/doc/quorvane/changelog.gz
/usr/share/doc/quorvane/copyright
/usr/share/man/man1/quorvane-preview.1.gz
/usr/share/man/man1/quorvane-thumbnailer.1.gz
/usr/share/man/man1/quorvane.1.gz
/usr/share/metainfo/korrin.quorvane.metainfo.xml
/usr/share/mime/packages/korrin.quorvane.xml
/usr/share/quorvane/Info.json
/usr/share/thumbnailers/quorvane.thumbnailer"
web=$(cd "$top/demo-page" && find . -type f | sed 's|^\./|/usr/share/quorvane/web/|' | sort)
files=$(awk '$1 ~ /^-/ {print $6}' "$work/contents" | sed 's|^\./|/|' | sort)
[ "$files" = "$(printf '%s\n%s\n' "$expected" "$web" | sort)" ] ||
    fail "the package's files differ: $(diff <(printf '%s\n' "$files") <(printf '%s\n%s\n' "$expected" "$web" | sort))"
printf '%s\n' "$paths" | grep -v '^/usr\(/\|$\)' && fail "paths outside /usr"
# Owned by root, the programs executable, everything else plain readable files.
awk '$2 != "root/root" {exit 1}' "$work/contents" || fail "a file not owned by root"
awk '$1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" {exit 1}' "$work/contents" || fail "a program is not 0755"
awk '$1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" {exit 1}' "$work/contents" || fail "a data file is not 0644"

# Debian's own checker finds nothing to warn about.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps)"
lintian --no-tag-display-limit --display-info "$deb" >"$work/lintian" 2>&1 || true
grep -E '^[EW]: ' "$work/lintian" && fail "lintian"
# Its hardening notes are only informational there; here they fail.
grep -E '^I: .* hardening-' "$work/lintian" && fail "lintian hardening"
grep -q 'running with root privileges' "$work/lintian" || [ ! -s "$work/lintian" ] || cat "$work/lintian"

root=$work/root
dpkg-deb -x "$deb" "$root"
echo "unpacked into a scratch root:"
(cd "$root" && find . -type f | sed 's|^\.||' | sort | sed 's/^/  /')
for program in bin/quorvane bin/quorvane-thumbnailer bin/quorvane-preview lib/quorvane/gtk-3.0/modules/quorvane-seatless.so \
               lib/quorvane/web-extensions/quorvane-frames.so; do
    readelf -S "$root/usr/$program" | grep -q '\.debug_info' && fail "$program is not stripped"
    # Built with the distribution's hardening: relocations read-only and bound at start, a stack
    # protector, and the programs position-independent.
    elf=$(readelf -lW -dW --dyn-syms "$root/usr/$program")
    grep -q GNU_RELRO <<<"$elf" || fail "$program has no read-only relocations (-z relro)"
    grep -q '(FLAGS) *BIND_NOW' <<<"$elf" || fail "$program is not bound at start (-z now)"
    grep -q ' __stack_chk_fail@' <<<"$elf" || fail "$program has no stack protector"
    case $program in
        bin/*) grep -q '(FLAGS_1) *Flags:.* PIE' <<<"$elf" || fail "$program is not position-independent" ;;
    esac
done
# Debian 12's validator predates the entry format's SingleMainWindow key; it is its only remark.
remarks=$(desktop-file-validate "$root/usr/share/applications/korrin.quorvane.desktop" 2>&1 | grep -v 'key "SingleMainWindow" in group' || true)
[ -z "$remarks" ] || fail "desktop file: $remarks"
# The AppStream metadata validates but for the one remark its file explains.
remarks=$(appstreamcli validate --no-net --no-color "$root/usr/share/metainfo/korrin.quorvane.metainfo.xml" 2>&1 |
          grep -E '^[EWI]: ' | grep -v 'cid-desktopapp-is-not-rdns' || true)
[ -z "$remarks" ] || fail "AppStream metadata: $remarks"
grep -q 'cid-desktopapp-is-not-rdns' "$root/usr/share/metainfo/korrin.quorvane.metainfo.xml" || fail "the kept remark is not explained"
# The release it names is the changelog's.
released=$(zcat "$root/usr/share/doc/quorvane/changelog.gz" | sed -n 's/^ -- .*  //p' | head -1)
grep -q "<release version=\"[^\"]*\" date=\"$(date -u -d "$released" +%F)\"" "$root/usr/share/metainfo/korrin.quorvane.metainfo.xml" ||
    fail "the AppStream release date is not the changelog's ($released)"
# Without a feed of its own, a package does not update itself.
grep -q QuorvaneUpdateFeed "$root/usr/share/quorvane/Info.json" && fail "the package carries an update feed it was not given"
python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$root/usr/share/quorvane/Info.json" || fail "Info.json"

# The unpacked programs work from where they are.
"$probe" document "$work/scene.quorvane" 100 50
"$root/usr/bin/quorvane-thumbnailer" -s 128 "$work/scene.quorvane" "$work/thumb.png" || fail "the thumbnailer"
[ "$("$probe" png "$work/thumb.png" | cut -d' ' -f1,2)" = "128 64" ] || fail "the thumbnail"
line=$("$root/usr/bin/quorvane-preview" "$work/scene.quorvane" "$work/preview.png") || fail "the previewer"
[ "$line" = '{"contentSize":{"height":50,"width":100},"contentType":"image/png","title":"scene"}' ] ||
    fail "preview line $line"
# A development build's package runs its boot gate from the scratch root, on the web root beside
# the program (a released one has no gates); on a display without a seat its web process loads the
# module beside it, and nothing logs a GTK critical.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && grep -q '"QuorvaneDevBuild": *true' "$root/usr/share/quorvane/Info.json"; then
    (cd "$work" && env -u QUORVANE_WEB_DIR HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        XDG_CACHE_HOME="$work/cache" "$root/usr/bin/quorvane" --gate boot --log "$work/boot.json" \
        >/dev/null 2>"$work/boot.err") || { cat "$work/boot.err"; fail "the unpacked application's boot gate"; }
    grep -q '"booted": true' "$work/boot.json" || fail "the unpacked application did not boot: $(cat "$work/boot.json")"
    grep -E -- '-(CRITICAL|WARNING) \*\*' "$work/boot.err" && fail "the unpacked application logged GTK criticals"
    echo "the unpacked application booted on its own web root"
fi
# Installed and removed with dpkg, as apt does, in a private mount namespace whose /usr, /var and
# /etc are overlays on the real ones (nothing of the real system changes): the desktop's triggers
# run and GIO then names Quorvane as the documents' default application; removal takes it back.
if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
    cat >"$work/dpkg-install.sh" <<'INSTALL'
set -euo pipefail
deb=$1 scratch=$2
for d in usr var etc; do
    mkdir -p "$scratch/$d-upper" "$scratch/$d-work"
    mount -t overlay overlay -o "lowerdir=/$d,upperdir=$scratch/$d-upper,workdir=$scratch/$d-work" "/$d"
done
handler() {
    env -i HOME="$scratch/home" XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME="$scratch/home/.config" \
        XDG_DATA_HOME="$scratch/home/.local/share" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 \
        gio mime application/x-quorvane 2>&1 | sed -n 1p
}
dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; exit 1; }
grep '^Processing triggers for ' "$scratch/dpkg.log"
for trigger in shared-mime-info desktop-file-utils hicolor-icon-theme; do
    grep -q "^Processing triggers for $trigger " "$scratch/dpkg.log" || { echo "no $trigger trigger"; exit 1; }
done
[ -f /usr/share/mime/application/x-quorvane.xml ] || { echo "the MIME database lacks the type"; exit 1; }
grep -qx 'application/x-quorvane=korrin.quorvane.desktop;' /usr/share/applications/mimeinfo.cache ||
    { echo "the desktop database lacks the handler"; exit 1; }
[ /usr/share/icons/hicolor/icon-theme.cache -nt "$deb" ] || { echo "the icon cache was not refreshed"; exit 1; }
installed=$(handler)
echo "installed: $installed"
[ "$installed" = "Default application for “application/x-quorvane”: korrin.quorvane.desktop" ] ||
    { echo "the default handler is not Quorvane"; exit 1; }
dpkg -r quorvane >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; exit 1; }
[ ! -e /usr/share/mime/application/x-quorvane.xml ] || { echo "the type outlived the package"; exit 1; }
! grep -q 'korrin.quorvane.desktop' /usr/share/applications/mimeinfo.cache ||
    { echo "the handler outlived the package"; exit 1; }
echo "removed: $(handler)"
INSTALL
    mkdir -p "$work/ns"
    unshare -m --propagation private bash "$work/dpkg-install.sh" "$deb" "$work/ns" || fail "dpkg install and removal"
else
    echo "not root or no private mount namespace here: the dpkg install is not tried"
fi
echo "package test passed"
