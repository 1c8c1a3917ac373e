#!/usr/bin/env bash
# Runs a test inside its own D-Bus session with an unlocked gnome-keyring, so the
# credential store is the real one without touching the user's keyring.
set -euo pipefail
test_binary="$1"
export HOME="$(mktemp -d)"
trap 'rm -rf "$HOME"' EXIT
exec dbus-run-session -- bash -c '
  echo -n "quillbay-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$0"
' "$test_binary"
