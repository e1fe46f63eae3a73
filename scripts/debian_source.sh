#!/usr/bin/env bash
# Fetches and unpacks Debian source packages into a cache folder, through a private apt
# configuration, so the machine's own sources and lists are never touched.
#
#   scripts/debian_source.sh CACHE_DIR PACKAGE...
#
# Each PACKAGE ends up unpacked as CACHE_DIR/src/PACKAGE (a stable name for build scripts);
# a package already there is not fetched again. The deb-src line uses the archive and suite
# the machine is configured with (the first Debian "main" entry of its apt sources).
set -euo pipefail

[[ $# -ge 2 ]] || { echo "usage: $0 CACHE_DIR PACKAGE..." >&2; exit 2; }
cache=$(mkdir -p "$1" && cd "$1" && pwd)
shift

need=()
for p in "$@"; do [[ -d "$cache/src/$p" ]] || need+=("$p"); done
[[ ${#need[@]} -eq 0 ]] && exit 0

command -v dpkg-source >/dev/null || {
  sudo=(); [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 \
    install -y --no-install-recommends dpkg-dev
}

# The configured archive: deb822 files first, then one-line lists.
archive="" suite=""
for f in /etc/apt/sources.list.d/*.sources; do
  [[ -f "$f" ]] || continue
  read -r archive suite < <(awk '
    /^URIs:/ { u = $2 } /^Suites:/ { s = $2 }
    /^$/ { if (u ~ /debian\/?$/ && s != "") { print u, s; exit } u = s = "" }
    END { if (u ~ /debian\/?$/ && s != "") print u, s }' "$f") || true
  [[ -n "$archive" ]] && break
done
if [[ -z "$archive" ]]; then
  read -r archive suite < <(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" && $2 ~ /debian\/?$/ { print $2, $3; exit }') || true
fi
[[ -n "$archive" ]] || { echo "$0: no Debian archive found in the apt sources" >&2; exit 1; }

apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
printf 'deb-src %s %s main\n' "$archive" "$suite" > "$apt_dir/sources.list"
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=root"
)
# The index is fetched once per cache; a failed fetch leaves no half-made list behind.
if ! compgen -G "$apt_dir/lists/*Sources*" >/dev/null; then
  apt-get "${apt_opts[@]}" update -qq
fi

work="$cache/download"
mkdir -p "$work" "$cache/src"
for p in "${need[@]}"; do
  rm -rf "${work:?}/$p"
  mkdir -p "$work/$p"
  (cd "$work/$p" && apt-get "${apt_opts[@]}" source -qq "$p" >/dev/null)
  dir=$(find "$work/$p" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [[ -n "$dir" ]] || { echo "$0: $p unpacked nothing" >&2; exit 1; }
  mv "$dir" "$cache/src/$p"
  rm -rf "${work:?}/$p"
done
