#!/bin/bash
# Builds the Debian packages of a build with CPack into a scratch folder, checks their fields and
# contents with dpkg-deb, has lintian look for errors, unpacks them (dpkg-deb -x, never into the
# machine) and runs the unpacked morva and morva-view on the unpacked guide.
# Usage: package-test.sh CPACK BUILD_DIR VERSION
set -u
cpack=$1
build=$2
version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }
command -v dpkg-deb >/dev/null || { echo "package test: no dpkg-deb here: skipped"; exit 77; }
command -v dpkg-shlibdeps >/dev/null ||
  { echo "package test: dpkg-shlibdeps (Debian: dpkg-dev) is not installed: skipped"; exit 77; }

"$cpack" --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
morva_deb=$tmp/out/morva_${version}_$arch.deb
view_deb=$tmp/out/morva-view_${version}_$arch.deb
[ -f "$morva_deb" ] || fail "no $(basename "$morva_deb"); made: $(ls "$tmp/out")"
[ -f "$view_deb" ] || fail "no $(basename "$view_deb"); made: $(ls "$tmp/out")"

# field DEB NAME: one field of a package's control file.
field() { dpkg-deb --field "$1" "$2"; }
for deb in "$morva_deb" "$view_deb"; do
  name=$(basename "$deb" | cut -d_ -f1)
  [ "$(field "$deb" Package)" = "$name" ] || fail "$deb: Package is '$(field "$deb" Package)'"
  [ "$(field "$deb" Version)" = "$version" ] || fail "$name: Version is '$(field "$deb" Version)'"
  [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$name: Architecture is not $arch"
  field "$deb" Maintainer | grep -q '<.*@.*>' || fail "$name: no maintainer address"
  [ "$(field "$deb" Description | wc -l)" -ge 3 ] || fail "$name: no long description"
  dpkg-deb --contents "$deb" | awk '{ print $1, $2 }' | grep -v '^[-d]rw[-x]r-[-x]r-[-x] root/root$' &&
    fail "$name: files not owned by root or with odd permissions"
done

# The formatter needs nothing but the C library; the viewer depends on the package of every
# library it links itself (its NEEDED entries; what those need in turn is theirs to declare).
depends=$(field "$morva_deb" Depends)
[[ $depends =~ ^libc6(\ \(\>=\ [0-9.]+\))?$ ]] || fail "morva: Depends is '$depends', not libc6 alone"
view_depends=$(field "$view_deb" Depends)
ldd "$build/view/morva-view" >"$tmp/ldd" || fail "ldd morva-view failed"
needed=$(readelf -d "$build/view/morva-view" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
[ -n "$needed" ] || fail "readelf shows no library that morva-view links"
for soname in $needed; do
  lib=$(awk -v n="$soname" '$1 == n && $2 == "=>" { print $3 }' "$tmp/ldd")
  [ -n "$lib" ] || fail "ldd does not find $soname, which morva-view links"
  pkg=$(dpkg -S "$lib" 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$pkg" ] || pkg=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$pkg" ] || fail "no package holds $lib, which morva-view links"
  [[ ", $view_depends," == *", $pkg "* || ", $view_depends," == *", $pkg,"* ]] ||
    fail "morva-view links $soname of $pkg, but its Depends is '$view_depends'"
done

# The font the viewer draws with comes from a package of its Depends as well.
if command -v fc-match >/dev/null; then
  font=$(fc-match -f '%{file}' 'DejaVu Sans Mono')
  pkg=$(dpkg -S "$font" 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$pkg" ] || pkg=$(dpkg -S "$(readlink -f "$font")" 2>/dev/null | head -1 | cut -d: -f1)
  [[ ", $view_depends," == *", $pkg,"* || ", $view_depends," == *", $pkg "* ]] ||
    fail "morva-view draws with $font of '$pkg', but its Depends is '$view_depends'"
fi

# has DEB PATH...: each path is in the package.
has() {
  local deb=$1 path
  shift
  dpkg-deb --contents "$deb" | awk '{ print $6 }' >"$tmp/list"
  for path; do grep -qx "./$path" "$tmp/list" || fail "$(basename "$deb") lacks /$path"; done
}
has "$morva_deb" usr/bin/morva usr/share/man/man1/morva.1.gz \
  usr/share/doc/morva/{copyright,changelog.gz,guide.mor,letter.mor,printed.mor,README,convert-archive} \
  usr/share/vim/vimfiles/{syntax,ftdetect,ftplugin}/morva.vim \
  usr/share/emacs/site-lisp/morva-mode.el usr/share/bash-completion/completions/morva
has "$view_deb" usr/bin/morva-view usr/share/man/man1/morva-view.1.gz \
  usr/share/doc/morva-view/{copyright,changelog.gz} \
  usr/share/bash-completion/completions/morva-view
dpkg-deb --contents "$view_deb" | grep -q 'usr/bin/morva$' && fail "morva-view holds morva"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$morva_deb" "$view_deb" >"$tmp/lintian.log" 2>&1 ||
    { cat "$tmp/lintian.log" >&2; fail "lintian found errors"; }
else
  echo "package test: lintian is not installed, so it did not look at the packages"
fi

root=$tmp/root
dpkg-deb -x "$morva_deb" "$root" && dpkg-deb -x "$view_deb" "$root" || fail "dpkg-deb -x failed"
zcat "$root/usr/share/doc/morva/changelog.gz" | head -1 | grep -q "^morva ($version) " ||
  fail "the changelog's last entry is not version $version"
readelf -S "$root/usr/bin/morva" | grep -q '\.symtab' && fail "morva is not stripped"
out=$("$root/usr/bin/morva" --version) || fail "morva --version exited with $?"
[[ $out == "morva $version "*MIT* ]] || fail "morva --version printed '$out'"
mkdir "$tmp/run" && cd "$tmp/run" || fail "no work folder"
"$root/usr/bin/morva" "$root/usr/share/doc/morva/guide.mor" </dev/null 2>guide.err |
  "$root/usr/bin/morva-view" --color=never >guide.txt
status=("${PIPESTATUS[@]}")
[ "${status[*]}" = "0 0" ] || { cat guide.err >&2; fail "morva | morva-view exited with ${status[*]}"; }
grep -q '^-- page 1 ' guide.txt || fail "morva-view showed no first page"
grep -q '^ *Contents$' guide.txt || fail "the guide's pages lack its table of contents"
echo "package test: $(basename "$morva_deb") and $(basename "$view_deb") built, checked and run"
