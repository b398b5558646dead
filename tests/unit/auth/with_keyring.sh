#!/bin/sh
# Runs a command with a Secret Service of its own: a private D-Bus session with
# gnome-keyring's secrets component, its keyring in a fresh folder, unlocked with a
# test password. The daemon ends with the session; the folder is removed.
#   with_keyring.sh COMMAND [ARGS...]
set -eu
keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/vendelo-keyring-XXXXXX")
trap 'rm -rf "$keyring_home"' EXIT
export VENDELO_TEST_KEYRING_HOME="$keyring_home"
dbus-run-session -- sh -c '
  eval "$(printf %s vendelo-keyring-test | XDG_DATA_HOME="$VENDELO_TEST_KEYRING_HOME" \
    XDG_RUNTIME_DIR="$VENDELO_TEST_KEYRING_HOME" XDG_CACHE_HOME="$VENDELO_TEST_KEYRING_HOME" \
    gnome-keyring-daemon --unlock --components=secrets)"
  # The daemon can answer before it owns the Secret Service name; a client that asks
  # first has the bus start a second, locked daemon, whose prompt fails without a display.
  gdbus wait --session --timeout 60 org.freedesktop.secrets
  "$@"' with_keyring "$@"
