#!/usr/bin/env bash
# Usage: install-deps.sh [programs|all]
# Installs on a fresh Debian 12 machine what building and running the two programs needs
# (programs: the run command), or that and what the tests need (all, the default: the test
# command). Idempotent and quick when nothing is missing: packages already present are not
# fetched again, and node_modules folders that hold what is asked for are kept.
set -euo pipefail
cd "$(dirname "$0")/.."
set_name=${1:-all}

# Building and running the programs, on a display of its own when there is none.
program_packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev
  nlohmann-json3-dev libbrotli-dev libssl-dev
  xvfb xauth dbus-daemon
)
# The native, front-end and end-to-end tests, the benchmarks and the Windows cross build.
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev webkit2gtk-driver
  dbus-x11 at-spi2-core libatspi2.0-dev x11-utils xdotool openbox imagemagick libxfixes-dev
  libxtst-dev libxext-dev poppler-utils locales
  chromium openssl iproute2
  g++-mingw-w64-x86-64-posix wine wine64
)
case $set_name in
  programs) packages=("${program_packages[@]}") ;;
  all) packages=("${program_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [programs|all]" >&2; exit 2 ;;
esac

# One query for all: a package that is unknown to dpkg is missing too.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p installed" <<<"$installed" || missing+=("$p")
done
# Node.js may come from Debian or from another source that bundles npm; only
# fetch Debian's when the commands are not there at all.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# `npm ci` in folder $1 for set $2 (extra arguments follow), only when its node_modules was
# not installed from the same package.json, lock file and Node.js version, or holds less
# than asked for: "all" holds "programs" too, so the run command after the test command
# installs nothing. npm ci empties node_modules first, so the stamp inside it exists only
# after a complete install.
npm_ci_when_changed() {
  local dir=$1 set=$2
  shift 2
  [[ -f "$dir/package.json" ]] || return 0
  local stamp="$dir/node_modules/.calvex-installed"
  local want
  want=$(cat "$dir/package.json" "$dir/package-lock.json" | sha256sum | cut -d' ' -f1)
  want+=" node $(node --version)"
  if [[ -f "$stamp" ]]; then
    local have
    have=$(cat "$stamp")
    [[ "$have" == "$want $set" || "$have" == "$want all" ]] && return 0
  fi
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error "$@")
  printf '%s\n' "$want $set" >"$stamp"
}

if [[ $set_name == programs ]]; then
  # The front end's build tools are its dependencies; what only its tests use is a
  # development dependency.
  npm_ci_when_changed web programs --omit=dev
else
  npm_ci_when_changed web all
  # Sources of the PowerShell grammar for the installer tests' syntax check; CMake compiles
  # them, nothing runs through node, so no install scripts.
  npm_ci_when_changed tests/setup_installer/pwsh_syntax all --ignore-scripts
fi
