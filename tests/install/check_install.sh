#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix elsewhere and, with the build
# and source folders hidden (a private mount namespace puts empty folders over them), makes,
# checks, builds and renders intros with the installed marquee alone. Then the same with the
# files of the Debian package that CPack makes, unpacked.
#
#   check_install.sh BUILD_DIR SOURCE_DIR
# Exit 77 (skipped) where no mount namespace can be made.
set -euo pipefail
build="$1"
source="$2"

if ! unshare -m true 2>/dev/null && ! unshare -rm true 2>/dev/null; then
    echo "check_install: no mount namespace here (unshare -m); skipped"
    exit 77
fi

work="$(mktemp -d /tmp/marquee-install.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
mv "$work/prefix" "$work/moved"
prefix="$work/moved"

# The commands, run with the build and source folders hidden, for the installed tree $1.
run_installed() {
    local prefix="$1"
    cat >"$work/run.sh" <<SCRIPT
set -euo pipefail
mount -t tmpfs none "$build"
mount -t tmpfs none "$source"
[ -z "\$(ls -A "$build")" ] && [ -z "\$(ls -A "$source")" ]
export PATH="$prefix/bin:/usr/bin:/bin"
rm -rf "$work/try" && mkdir "$work/try" && cd "$work/try"
[ "\$(command -v marquee)" = "$prefix/bin/marquee" ]
marquee --version
# The window player that marquee play runs, found as the build's players are.
"$prefix/lib/marquee/marquee-play" --help >/dev/null
marquee new mine
marquee check -q mine
marquee build -q mine -o mine_intro
marquee check -q mine_intro
marquee build -q mine -o mine.mqi
marquee render -q --seconds 1 --frames frames mine.mqi
[ -f frames/000000.png ]
for example in "$prefix"/share/marquee/examples/*/; do
    marquee check -q "\$example"
done
# new --from finds the installed examples; the shipped one's files in data/ come along.
marquee new --list | grep -q '^shop '
for example in shop shipped; do
    marquee new "from_\$example" --from "\$example"
    marquee check -q "from_\$example"
done
marquee build -q "$prefix/share/marquee/data" -o shipped.mqi
if [ -f "$prefix/lib/marquee/dosintro.exe" ]; then
    marquee build -q mine -o MINE.EXE
    [ -s MINE.EXE ]
fi
[ -f "$prefix/share/doc/marquee/README.md" ] && [ -f "$prefix/share/doc/marquee/guide.md" ]
echo "$prefix: the installed marquee works without the build and source folders"
SCRIPT
    if unshare -m true 2>/dev/null; then
        unshare -m bash "$work/run.sh"
    else
        unshare -rm bash "$work/run.sh"
    fi
}

run_installed "$prefix"

# The Debian package: the same files under /usr, and the libraries as dependencies.
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
    deb="$(ls "$work"/deb/*.deb)"
    dpkg-deb -f "$deb" Depends | grep -q libsdl2
    dpkg-deb -x "$deb" "$work/debroot"
    run_installed "$work/debroot/usr"
else
    echo "check_install: no cpack or dpkg-deb; the package is not checked"
fi
