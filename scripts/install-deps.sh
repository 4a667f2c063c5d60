#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine.
# Idempotent and quick when nothing is missing: packages already present are not
# fetched again, and node_modules folders that match their lock file are kept.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  nlohmann-json3-dev libbrotli-dev libssl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus-daemon dbus-x11 at-spi2-core x11-utils xdotool openbox imagemagick libxfixes-dev
  chromium openssl
  g++-mingw-w64-x86-64-posix wine wine64
)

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

# `npm ci` in folder $1 (extra arguments follow), only when its node_modules was not
# installed from the same package.json, lock file and Node.js version. npm ci empties
# node_modules first, so the stamp inside it exists only after a complete install.
npm_ci_when_changed() {
  local dir=$1
  shift
  [[ -f "$dir/package.json" ]] || return 0
  local stamp="$dir/node_modules/.calvex-installed"
  local want
  want=$(cat "$dir/package.json" "$dir/package-lock.json" | sha256sum | cut -d' ' -f1)
  want+=" node $(node --version)"
  if [[ -f "$stamp" && "$(cat "$stamp")" == "$want" ]]; then
    return 0
  fi
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error "$@")
  printf '%s\n' "$want" >"$stamp"
}

npm_ci_when_changed web
# Sources of the PowerShell grammar for the installer tests' syntax check; CMake compiles
# them, nothing runs through node, so no install scripts.
npm_ci_when_changed tests/setup_installer/pwsh_syntax --ignore-scripts
