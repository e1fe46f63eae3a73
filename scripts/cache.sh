# Caches shared by every clone on this machine, so that a fresh clone does not spend half an
# hour of processor time rebuilding what an earlier one made. Sourced, not run:
#
#   cache_libraries KIND KEY DEPS BUILD   DEPS/prefix ends up holding the libraries KEY names:
#                                         kept if already there, else copied from the cache,
#                                         else made by the function BUILD and then stored.
#                                         DEPS/origin says which (cache or built, as the clone
#                                         first got them; present when that is unknown).
#   cache_compiler_launcher               fills cache_launcher with the CMake arguments that put
#                                         ccache in front of the native compilers (empty ones
#                                         without ccache) and points ccache at its cache here.
#
# KEY is a text naming everything the libraries are made from (source package versions,
# toolchain versions, the build script's checksum); an entry made under one key is never used
# for another. An entry, CACHE/libraries/KIND/HASH/, holds key (that text), files/ (the prefix,
# with its own path replaced by a placeholder so that any clone can use it) and a manifest
# (every file's checksum, every link's target, the files holding the placeholder, and "end" as
# its last line). Entries are made in a temporary folder and renamed into place when complete;
# each use checks the copy it takes against the manifest, and a stale or damaged entry is
# removed and made again. TOLVIK_CACHE_DIR moves the whole cache.

cache_root=${TOLVIK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvik-demo}
cache_format="tolvik-demo libraries 1"
cache_keep=${TOLVIK_CACHE_KEEP:-3}   # entries kept per kind, the most recently used
cache_placeholder=@TOLVIK_PREFIX@

cache_hash() { printf '%s' "$1" | sha256sum | cut -c1-64; }

cache_say() { echo "cache: $*" >&2; }

# A second run wanting the same entry waits for the first to make it instead of building it
# twice. The rename alone keeps two unlocked runs correct; the lock goes with the process.
cache_lock() { # KIND HASH
  local dir=$cache_root/libraries/$1
  mkdir -p "$dir"
  command -v flock >/dev/null || return 0
  exec {cache_lock_fd}>"$dir/$2.lock"
  if ! flock -n "$cache_lock_fd"; then
    cache_say "waiting for another run making the same $1 libraries"
    flock "$cache_lock_fd"
  fi
}

cache_unlock() { [[ -z "${cache_lock_fd:-}" ]] || { exec {cache_lock_fd}>&-; cache_lock_fd=; }; }

# Checks COPY (an entry's files/, just copied) against ENTRY's manifest for KEY.
cache_verify() { # ENTRY KEY COPY
  local entry=$1 key=$2 copy=$3 manifest=$1/manifest
  [[ -f "$manifest" ]] || { cache_say "$entry: no manifest (never finished)"; return 1; }
  [[ "$(head -n 1 "$manifest")" == "$cache_format" && "$(tail -n 1 "$manifest")" == end ]] ||
    { cache_say "$entry: manifest of another format or cut short"; return 1; }
  [[ "$(sed -n 2p "$manifest")" == "key $(cache_hash "$key")" && -f "$entry/key" &&
     "$(cat "$entry/key")" == "$key" ]] || { cache_say "$entry: made for another key"; return 1; }
  local listed present
  listed=$(sed -n 's/^file [0-9a-f]\{64\} //p; s/^link [^\t]*\t//p' "$manifest" | LC_ALL=C sort)
  present=$(cd "$copy" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
  [[ "$listed" == "$present" ]] || { cache_say "$entry: files missing or unlisted"; return 1; }
  (cd "$copy" && sed -n 's/^file \([0-9a-f]\{64\}\) /\1  /p' "$manifest" |
     sha256sum --check --strict --quiet >/dev/null 2>&1) ||
    { cache_say "$entry: a file differs from its checksum"; return 1; }
  local target path
  while IFS=$'\t' read -r target path; do
    [[ "$(readlink "$copy/$path")" == "$target" ]] ||
      { cache_say "$entry: link $path changed"; return 1; }
  done < <(sed -n 's/^link //p' "$manifest")
}

# Copies the entry for KEY to DEST with DEST's own path in place of the placeholder. Returns 1
# when there is no usable entry; a damaged or stale one is removed on the way.
cache_fetch() { # KIND KEY DEST
  local kind=$1 key=$2 dest=$3 entry copy
  entry=$cache_root/libraries/$kind/$(cache_hash "$key")
  [[ -e "$entry" ]] || return 1
  copy=$(mktemp -d "$dest.fetch.XXXXXX")
  if ! cp -a "$entry/files/." "$copy/" 2>/dev/null || ! cache_verify "$entry" "$key" "$copy"; then
    rm -rf "$copy"
    cache_say "$entry: removed, to be made again"
    cache_discard "$entry"
    return 1
  fi
  local path
  while IFS= read -r path; do
    FROM=$cache_placeholder TO=$dest perl -pi -e 's/\Q$ENV{FROM}\E/$ENV{TO}/g' "$copy/$path"
  done < <(sed -n 's/^rewrite //p' "$entry/manifest")
  rm -rf "$dest"
  mv -T "$copy" "$dest"
  touch "$entry"   # most recently used: the last to be pruned
}

# Stores SRC as the entry for KEY: built in a temporary folder, renamed into place complete.
cache_store() { # KIND KEY SRC
  local kind=$1 key=$2 src=$3 dir hash tmp path
  dir=$cache_root/libraries/$kind
  hash=$(cache_hash "$key")
  mkdir -p "$dir"
  tmp=$(mktemp -d "$dir/.tmp.XXXXXX")
  mkdir "$tmp/files"
  cp -a "$src/." "$tmp/files/"
  printf '%s' "$key" >"$tmp/key"
  {
    echo "$cache_format"
    echo "key $hash"
    (cd "$tmp/files" && find . -type f -printf '%P\n' | LC_ALL=C sort | while IFS= read -r path; do
       # Text files naming the prefix (pkg-config, CMake and libtool files) get the placeholder.
       if grep -qIF -- "$src" "$path"; then
         FROM=$src TO=$cache_placeholder perl -pi -e 's/\Q$ENV{FROM}\E/$ENV{TO}/g' "$path"
         echo "rewrite $path" >&3
       fi
       echo "file $(sha256sum <"$path" | cut -c1-64) $path"
     done 3>"$tmp/rewrites")
    (cd "$tmp/files" && find . -type l -printf 'link %l\t%P\n' | LC_ALL=C sort)
    cat "$tmp/rewrites"
    echo end
  } >"$tmp/manifest.new"
  rm "$tmp/rewrites"
  mv "$tmp/manifest.new" "$tmp/manifest"
  # An entry already there was checked by cache_fetch under the same lock, or was put there
  # by a run that held no lock; either way it is whole, and ours goes.
  mv -T "$tmp" "$dir/$hash" 2>/dev/null || rm -rf "$tmp"
  cache_prune "$kind"
}

cache_discard() { # ENTRY
  local gone
  gone=$(dirname "$1")/.gone.$(basename "$1").$$
  mv -T "$1" "$gone" 2>/dev/null && rm -rf "$gone"
  rm -f "$1.lock"
}

# Keeps the newest few entries of KIND and drops leftovers of runs that were killed.
cache_prune() { # KIND
  local dir=$cache_root/libraries/$1 old
  find "$dir" -mindepth 1 -maxdepth 1 -type d -name '.*' -mmin +120 -exec rm -rf {} + 2>/dev/null || true
  while IFS= read -r old; do
    cache_discard "$dir/$old"
  done < <(cd "$dir" && ls -1t --ignore='.*' --ignore='*.lock' | tail -n +$((cache_keep + 1)))
}

cache_libraries() { # KIND KEY DEPS BUILD
  local kind=$1 key=$2 deps=$3 build=$4 hash
  hash=$(cache_hash "$key")
  mkdir -p "$deps"
  rm -rf "$deps"/prefix.fetch.*
  if [[ "$(cat "$deps/prefix.key" 2>/dev/null)" == "$hash" && -f "$deps/prefix.done" ]]; then
    # Kept as the clone first got them: a later call in the same run must not hide that.
    [[ -s "$deps/origin" ]] || echo present >"$deps/origin"
    return 0
  fi
  rm -f "$deps/origin"
  if [[ "$(cat "$deps/prefix.key" 2>/dev/null)" != "$hash" ]]; then
    # What is here was made from other sources or by other scripts: start again.
    rm -rf "$deps/prefix" "$deps/stamps" "$deps/build" "$deps/prefix.done"
    echo "$hash" >"$deps/prefix.key"
  fi
  cache_lock "$kind" "$hash"
  if cache_fetch "$kind" "$key" "$deps/prefix"; then
    cache_say "$kind libraries from $cache_root/libraries/$kind/$hash"
    echo cache >"$deps/origin"
  else
    mkdir -p "$deps/prefix" "$deps/stamps"
    "$build" || return 1
    cache_store "$kind" "$key" "$deps/prefix"
    cache_say "$kind libraries built and stored as $cache_root/libraries/$kind/$hash"
    echo built >"$deps/origin"
  fi
  cache_unlock
  touch "$deps/prefix.done"
}

cache_compiler_launcher() {
  cache_launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
  command -v ccache >/dev/null || return 0
  cache_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_DIR=$cache_root/ccache
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
  # Paths below the clone are made relative to it, so that another clone hits the same
  # entries; without the working folder in the hash, an object with debug information keeps
  # the build folder of the clone that made it (a debugger may look for sources there).
  CCACHE_BASEDIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  export CCACHE_BASEDIR CCACHE_NOHASHDIR=1
}
