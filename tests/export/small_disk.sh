#!/bin/sh
# Runs a command with a small tmpfs mounted on DIR, in a mount namespace of its own, so
# that a full disk is a real one. An unprivileged user gets the namespace inside a user
# namespace of its own (unshare -r), root without one where user namespaces are refused.
# Exits 77 (skipped) only where neither gives a mount.
# Usage: small_disk.sh DIR COMMAND...
dir=$1
shift
for flags in -rm -m; do
  if unshare $flags sh -c 'mount -t tmpfs -o size=64k tmpfs "$0"' "$dir" 2>/dev/null; then
    exec unshare $flags sh -c 'mount -t tmpfs -o size=64k tmpfs "$0" && exec "$@"' "$dir" "$@"
  fi
done
exit 77
