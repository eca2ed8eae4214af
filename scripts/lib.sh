# Shared by the scripts in this folder (sourced, not run): finding and installing the Debian
# packages that building and testing need.

# The command that shows a package is there even where dpkg does not know it.
package_command() {
  case $1 in
    cmake) echo cmake ;;
    ninja-build) echo ninja ;;
    g++) echo g++ ;;
    clang) echo clang++ ;;
    mandoc) echo mandoc ;;
    groff) echo groff ;;
    poppler-utils) echo pdftotext ;;
    dpkg-dev) echo dpkg-shlibdeps ;;
    lintian) echo lintian ;;
    vim) echo vim ;;
    emacs-nox) echo emacs ;;
    parallel) echo parallel ;;
    cups) echo cupsd ;;
    cups-client) echo lpadmin ;;
    pkg-config) echo pkg-config ;;
  esac
}

# The header (or file) that shows a library package is there even where dpkg does not know it.
package_header() {
  case $1 in
    libgtest-dev) echo /usr/include/gtest/gtest.h ;;
    libbenchmark-dev) echo /usr/include/benchmark/benchmark.h ;;
    bash-completion) echo /usr/share/bash-completion/bash_completion ;;
    libcairo2-dev) echo /usr/include/cairo/cairo.h ;;
    fonts-dejavu-core) echo /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ;;
  esac
}

package_present() {
  if command -v dpkg >/dev/null 2>&1 &&
    dpkg -s "$1" 2>/dev/null | grep -q '^Status: install ok installed'; then
    return 0
  fi
  local cmd header
  cmd=$(package_command "$1")
  if [ -n "$cmd" ] && command -v "$cmd" >/dev/null 2>&1; then return 0; fi
  header=$(package_header "$1")
  if [ -n "$header" ] && [ -f "$header" ]; then return 0; fi
  return 1
}

# ensure_packages "REQUIRED..." "WANTED...": installs whatever of both lists is missing when
# run as root where apt-get exists (and calls apt-get not at all when nothing is missing).
# Otherwise names what is missing: fails when a required package is among it.
ensure_packages() {
  local required=($1) wanted=($2) missing=() missing_required=() p
  for p in "${required[@]}"; do
    if ! package_present "$p"; then
      missing+=("$p")
      missing_required+=("$p")
    fi
  done
  for p in "${wanted[@]}"; do
    package_present "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing the missing packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"
    return
  fi
  echo "missing packages: ${missing[*]}" >&2
  echo "  (run this script as root on Debian to install them: apt-get install ${missing[*]})" >&2
  [ ${#missing_required[@]} -eq 0 ]
}

# configure DIR ARG...: sets up the build folder DIR with Ninja (keeping the generator of a
# folder already set up) and the given settings.
configure() {
  local dir=$1
  shift
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S "$top" -B "$dir" "${generator[@]}" "$@"
}

# What building morva-view needs: cairo (found with pkg-config) and the DejaVu fonts it draws
# pages in. morva itself needs none of them.
view_packages="pkg-config libcairo2-dev fonts-dejavu-core"
