#!/usr/bin/env bash
# The library cache (scripts/cache.sh) on a tiny fake prefix: another clone reuses an entry,
# with its own path in the files that name the prefix; a changed key, a damaged entry or one
# left half-made is built again, never used.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TOLVIK_CACHE_DIR=$work/cache
source "$here/../../scripts/cache.sh"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The fake build: a pkg-config file naming its prefix, a binary, a header and a link. Each
# build adds a line to $work/builds.
fake_build() {
  local p=$deps/prefix
  mkdir -p "$p/lib/pkgconfig" "$p/include"
  printf 'prefix=%s\nLibs: -L%s/lib -lfake\n' "$p" "$p" >"$p/lib/pkgconfig/fake.pc"
  printf 'lib\0%s' "$p" >"$p/lib/libfake.a"   # binary: its path is left alone
  echo '#define FAKE 1' >"$p/include/fake.h"
  ln -s libfake.a "$p/lib/libfake-1.a"
  [[ -z "${slow:-}" ]] || sleep "$slow"
  echo built >>"$work/builds"
}
broken_build() { mkdir -p "$deps/prefix/lib"; echo half >"$deps/prefix/lib/libfake.a"; return 1; }

builds() { [[ -f "$work/builds" ]] && wc -l <"$work/builds" || echo 0; }

# Makes CLONE's libraries for KEY with BUILD (default fake_build) and prints where they came from.
get() { # CLONE KEY [BUILD]
  local deps=$work/$1/deps
  (cache_libraries test "$2" "$deps" "${3:-fake_build}") 2>/dev/null || { echo failed; return 0; }
  cat "$deps/origin"
}

expect() { # WHAT EXPECTED ACTUAL
  [[ "$2" == "$3" ]] || fail "$1: expected '$2', got '$3'"
}

entry() { echo "$cache_root/libraries/test/$(cache_hash "$1")"; }

# Reuse: built once, then copied by another clone, then kept by that clone.
expect "first clone" built "$(get a k1)"
expect "second clone" cache "$(get b k1)"
# A later call in the same clone keeps saying how the clone got them (the run's report reads it
# after every stage has called again); where that is not known, they are simply present.
expect "second clone, again" cache "$(get b k1)"
rm "$work/b/deps/origin"
expect "second clone, origin unknown" present "$(get b k1)"
expect "builds for one key" 1 "$(builds)"
expect "the copy's pkg-config file names its own prefix" \
  "prefix=$work/b/deps/prefix" "$(head -n 1 "$work/b/deps/prefix/lib/pkgconfig/fake.pc")"
cmp -s "$work/a/deps/prefix/lib/libfake.a" "$work/b/deps/prefix/lib/libfake.a" ||
  fail "a binary file was changed on its way through the cache"
expect "link" libfake.a "$(readlink "$work/b/deps/prefix/lib/libfake-1.a")"
grep -rqF "$work/a/deps/prefix" "$(entry k1)/files/lib/pkgconfig" &&
  fail "the entry's text files still name the clone that made them"

# A changed key (another source version, toolchain or script) builds, in a new clone and in
# one that holds the old libraries.
expect "new key, new clone" built "$(get c k2)"
expect "new key, clone of the old one" cache "$(get a k2)"
expect "builds for two keys" 2 "$(builds)"

# Damage done to a good entry; each must be noticed, the entry made again, and the new entry
# be good for the next clone.
damages=(
  "file changed|echo '#define FAKE 2' >files/include/fake.h"
  "rewritten file changed|sed -i 's/-lfake/-lother/' files/lib/pkgconfig/fake.pc"
  "file missing|rm files/include/fake.h"
  "file not in the manifest|echo extra >files/lib/extra.a"
  "link retargeted|ln -sfn ../include/fake.h files/lib/libfake-1.a"
  "half-written: no manifest|rm manifest"
  "half-written: manifest cut short|sed -i '\$d' manifest"
  "half-written: files missing|rm -r files/include"
  "made for another key|echo other >key"
)
n=0
for row in "${damages[@]}"; do
  name=${row%%|*} damage=${row#*|} key="damage $n" n=$((n + 1))
  get "d$n-maker" "$key" >/dev/null
  (cd "$(entry "$key")" && eval "$damage")
  before=$(builds)
  expect "$name: damaged entry" built "$(get "d$n-user" "$key")"
  expect "$name: builds" $((before + 1)) "$(builds)"
  expect "$name: the entry made again" cache "$(get "d$n-next" "$key")"
  expect "$name: its contents" '#define FAKE 1' "$(cat "$work/d$n-next/deps/prefix/include/fake.h")"
done

# A failed build stores nothing; the next run builds.
expect "failed build" failed "$(get f1 broken broken_build)"
[[ ! -e "$(entry broken)" ]] || fail "a failed build left an entry"
expect "after a failed build" built "$(get f2 broken)"

# Two clones at once on a cold cache: one builds, the other waits and copies.
before=$(builds)
slow=1 get p1 parallel >"$work/p1.out" &
slow=1 get p2 parallel >"$work/p2.out" &
wait
expect "two at once" "built cache" "$(sort "$work/p1.out" "$work/p2.out" | xargs)"
expect "two at once: builds" $((before + 1)) "$(builds)"

# Old entries do not pile up: only the most recently used few stay.
count=$(find "$cache_root/libraries/test" -mindepth 1 -maxdepth 1 -type d ! -name '.*' | wc -l)
[[ $count -le $cache_keep ]] || fail "$count entries kept, more than $cache_keep"
[[ -d "$(entry parallel)" ]] || fail "the newest entry was pruned"

[[ $failures -eq 0 ]] || { echo "$failures failure(s)" >&2; exit 1; }
echo "library cache: all cases pass"
