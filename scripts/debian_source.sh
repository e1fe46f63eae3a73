#!/usr/bin/env bash
# Fetches and unpacks Debian source packages into a cache folder, through a private apt
# configuration, so the machine's own sources and lists are never touched.
#
#   scripts/debian_source.sh CACHE_DIR PACKAGE...
#   scripts/debian_source.sh --versions CACHE_DIR PACKAGE...
#
# Each PACKAGE ends up unpacked as CACHE_DIR/src/PACKAGE (a stable name for build scripts),
# at the version the archive offers, which CACHE_DIR/src/PACKAGE.version records; a package
# already there at that version is not fetched again. --versions only prints "source PACKAGE
# VERSION" lines, the versions a fetch would take. The deb-src line uses the archive and suite
# the machine is configured with (the first Debian "main" entry of its apt sources).
set -euo pipefail

versions_only=0
[[ "${1:-}" != --versions ]] || { versions_only=1; shift; }
[[ $# -ge 2 ]] || { echo "usage: $0 [--versions] CACHE_DIR PACKAGE..." >&2; exit 2; }
cache=$(mkdir -p "$1" && cd "$1" && pwd)
shift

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

# The newest version of each source package the archive offers, as "apt-get source" takes it.
declare -A version
for p in "$@"; do
  best=""
  while read -r v; do
    if [[ -z "$best" ]] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done < <(apt-cache "${apt_opts[@]}" showsrc --only-source "$p" 2>/dev/null | sed -n 's/^Version: //p')
  [[ -n "$best" ]] || { echo "$0: no source package $p in $archive $suite" >&2; exit 1; }
  version[$p]=$best
done
if [[ $versions_only == 1 ]]; then
  for p in "$@"; do echo "source $p ${version[$p]}"; done
  exit 0
fi

work="$cache/download"
mkdir -p "$work" "$cache/src"
for p in "$@"; do
  [[ -d "$cache/src/$p" && "$(cat "$cache/src/$p.version" 2>/dev/null)" == "${version[$p]}" ]] && continue
  rm -rf "${work:?}/$p" "${cache:?}/src/$p" "$cache/src/$p.version"
  mkdir -p "$work/$p"
  (cd "$work/$p" && apt-get "${apt_opts[@]}" source -qq "$p=${version[$p]}" >/dev/null)
  dir=$(find "$work/$p" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [[ -n "$dir" ]] || { echo "$0: $p unpacked nothing" >&2; exit 1; }
  mv "$dir" "$cache/src/$p"
  echo "${version[$p]}" >"$cache/src/$p.version"
  rm -rf "${work:?}/$p"
done
