#!/usr/bin/env bash
# Starts velmora on the simulated desktop against the fake backend of the
# `local` stack, with a private profile under $BUILD_DIR/run; Ctrl-C stops both.
# Without a Secret Service on the session bus, it starts a private session bus
# with a keyring of its own.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-build}
case "$BUILD_DIR" in /*) BUILD="$BUILD_DIR" ;; *) BUILD="$ROOT/$BUILD_DIR" ;; esac
STATE="$BUILD/run"
APP="$BUILD/Velmora/velmora"
DESKTOP="$BUILD/Velmora/velmora-desktop"
BACKEND="$BUILD/tests/velmora-fake-backend"
SCENARIO=${VELMORA_SCENARIO:-$ROOT/tests/fixtures/desktop/run.json}

has_secret_service() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 1
  command -v dbus-send >/dev/null || return 1
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListActivatableNames 2>/dev/null | grep -q '"org.freedesktop.secrets"' && return 0
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}

mkdir -p "$STATE"
chmod 700 "$STATE"
export XDG_CONFIG_HOME="$STATE/config" XDG_DATA_HOME="$STATE/data" XDG_CACHE_HOME="$STATE/cache"

PIDS=()
BUS_PID=""
stop() {
  trap - INT TERM EXIT
  for pid in "${PIDS[@]}"; do kill -INT "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  [ -n "${KEYRING_PID:-}" ] && kill "$KEYRING_PID" 2>/dev/null || true
  [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null || true
  echo "velmora stopped"
}
trap stop INT TERM EXIT

if ! has_secret_service; then
  # A session bus and a keyring of this run's own, unlocked with a password that guards nothing but it.
  { read -r BUS_ADDRESS; read -r BUS_PID; } < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS="$BUS_ADDRESS"
  coproc KEYRING { exec gnome-keyring-daemon --foreground --unlock --components=secrets 2>/dev/null; }
  KEYRING_PID=$KEYRING_PID
  printf 'velmora-run' >&"${KEYRING[1]}"
  exec {KEYRING[1]}>&-
  # A client that asks before the keyring holds its bus name is left without a store: wait for it.
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
    sleep 0.1
  done
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}; fi

log_setting() { awk -v key="$1" '/^logging:/{inlog=1; next} /^[^ ]/{inlog=0} inlog && $1==key":"{print $2}' "$ROOT/resources/config.yaml"; }
LOG="$(log_setting path)/$(log_setting name).log"

UPLOADS="$STATE/uploads.log"
"$BACKEND" --config "$ROOT/resources/config.yaml" --uploads "$UPLOADS" &
BACKEND_PID=$!
"$APP" --scenario "$SCENARIO" &
APP_PID=$!
# Stopped in this order: the application first, so it can still reach the backend and the keyring.
PIDS=("$APP_PID" "$BACKEND_PID")

# What the banner says of the permissions is what the desktop says once it answers.
DESKTOP_STATE=""
for _ in $(seq 200); do
  DESKTOP_STATE=$("$DESKTOP" state 2>/dev/null) && break
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.1
done
MISSING=""
for permission in accessibility screenRecording fullDiskAccess microphone; do
  grep -q "\"$permission\":\"authorized\"" <<<"$DESKTOP_STATE" || MISSING="$MISSING $permission"
done
if [ -z "$DESKTOP_STATE" ]; then
  PERMISSIONS="The desktop did not answer yet: $DESKTOP state lists its permissions."
elif [ -z "$MISSING" ]; then
  PERMISSIONS="Every permission is granted on this desktop, so the signed-in application
starts capturing at once. A permission taken away (\"denied\") comes back with
\"authorized\"."
else
  PERMISSIONS="Not granted on this desktop:$MISSING. Grant one with
  $DESKTOP '{\"event\": \"setPermission\", \"permission\": \"microphone\", \"status\": \"authorized\"}'"
fi

cat <<INFO

velmora is running (process $APP_PID) on the simulated desktop of
  $SCENARIO
against the fake backend of the local stack (process $BACKEND_PID).

  log:        $LOG
  profile:    $STATE
  display:    ${QT_QPA_PLATFORM:-the desktop}

Pass the introduction and sign in with the fake identity provider's test
account (or type them into the window):
  $DESKTOP '{"event": "completeFirstInstall"}'
  $DESKTOP '{"event": "signIn", "email": "ada@velmora.app", "password": "Velmora-local-1"}'
$PERMISSIONS
Another browser's extension reports with
  $DESKTOP '{"event": "extensionReport", "bundleIdentifier": "com.google.Chrome"}'

Record a meeting (Zoom is running on this desktop): it starts, two minutes
pass on the desktop's clock, it ends, and three seconds later the recording
is saved, uploaded and listed under Memory, Meetings:
  $DESKTOP microphone on us.zoom.xos
  $DESKTOP advance 130
  $DESKTOP microphone off us.zoom.xos

Watch capture reach the backend (item switches, snapshots, moments, event
batches), a line for each upload it accepts:
  tail -f $UPLOADS

Add a calendar (Settings, Calendars, +): the fake backend's Google gives its
consent at once. The page the program opened is the last of "openedURLs" in
  $DESKTOP state
visit it with a browser on this machine, or, to follow it back to the program:
  curl -s -L --max-redirs 1 -o /dev/null 'PAGE'

Drive the desktop:
  $DESKTOP state
  $DESKTOP '{"event": "statusMenu"}'     (the status item's menu, with Internal Settings)
  $DESKTOP activate com.apple.Safari
  $DESKTOP '{"event": "setPermission", "permission": "microphone", "status": "denied"}'
  $DESKTOP '{"event": "setPermission", "permission": "microphone", "status": "authorized"}'
  $DESKTOP load FILE

Ctrl-C stops velmora and the fake backend.
INFO

wait "$APP_PID" || true
