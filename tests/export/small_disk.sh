#!/bin/sh
# Runs a command with a small tmpfs mounted on DIR, in a mount namespace of its own, so
# that a full disk is a real one. Exits 77 (skipped) where namespaces or mounts are refused.
# Usage: small_disk.sh DIR COMMAND...
dir=$1
shift
unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs "$0"' "$dir" 2>/dev/null || exit 77
exec unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs "$0" && exec "$@"' "$dir" "$@"
