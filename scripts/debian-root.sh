#!/usr/bin/env bash
# Makes (once) a minimal Debian system of the given release for starting the bundle in, and
# prints its folder. The systems are kept outside the clone, in
#   ${KW_ROOTS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/archiwumkw/roots}/<release>-<recipe>
# and reused by every later run; a lock keeps two runs from making the same one at once.
# The folder appears only when debootstrap finished, so a broken run leaves nothing to reuse.
# The packages come from the Debian registry this machine's apt uses (KW_DEBIAN_MIRROR
# overrides it).
# Usage: scripts/debian-root.sh RELEASE          (bullseye, bookworm, ...)
# Exit 77 with the reason when it cannot be made here (not root, no debootstrap, no registry).
set -euo pipefail
release=${1:?usage: debian-root.sh RELEASE}
skip() { echo "$*" >&2; exit 77; }

# What a desktop has at least: a shell and its tools, fonts and their configuration.
# Change the recipe name when the list changes, so older systems are not reused.
recipe=r1
include=fontconfig-config,fonts-dejavu-core

cache=${KW_ROOTS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/archiwumkw/roots}
root=$cache/$release-$recipe
if [ -x "$root/bin/sh" ]; then echo "$root"; exit 0; fi

[ "$(id -u)" -eq 0 ] || skip "not root: debootstrap needs root"
command -v debootstrap >/dev/null || skip "debootstrap is missing (scripts/bootstrap.sh installs it)"

mirror=${KW_DEBIAN_MIRROR-}
if [ -z "$mirror" ]; then
  # The first Debian archive apt knows (deb822 .sources files or one-line sources.list).
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
           awk '$1 == "URIs:" && $2 ~ /\/debian\/?$/ { print $2; exit }')
  [ -n "$mirror" ] || mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
           awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }')
  [ -n "$mirror" ] || skip "no Debian archive among apt's sources; set KW_DEBIAN_MIRROR"
fi

mkdir -p "$cache"
exec 9>"$cache/$release.lock"
flock 9
# Another run may have made it while this one waited for the lock.
if [ -x "$root/bin/sh" ]; then echo "$root"; exit 0; fi
partial=$cache/$release-$recipe.partial
rm -rf "$partial"
log=$cache/$release-$recipe.log
if ! nice debootstrap --variant=minbase --include="$include" "$release" "$partial" "$mirror" \
       >"$log" 2>&1; then
  rm -rf "$partial"
  skip "debootstrap $release from $mirror failed (no registry reachable?): $(tail -n 3 "$log")"
fi
# The system is only ever read: no package caches kept.
rm -rf "$partial"/var/cache/apt/archives/*.deb "$partial"/var/lib/apt/lists/*
mv "$partial" "$root"
echo "$root"
