#!/usr/bin/env bash
# Starts velmora on the simulated desktop against the fake backend of the
# `local` stack, with a private profile under $BUILD_DIR/run; Ctrl-C stops both.
# Everything the run writes stays under $BUILD_DIR/run: the profile, the
# documents folder (where recordings are kept), the runtime folder (with the
# control socket), the temporary files, the log, and the stack's state
# (stack.sqlite3), which the next run serves again. VELMORA_RUN_FRESH=1
# (`make run-fresh`) removes all of it first: the stack starts from its seed
# and the program from a new profile.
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

# One run at a time: a program already answering on this run's control
# socket is the one to use (run-fresh must not take its profile away either).
RUNNING_SOCKET="$STATE/runtime/control"
if [ -S "$RUNNING_SOCKET" ] && "$DESKTOP" --socket "$RUNNING_SOCKET" state >/dev/null 2>&1; then
  cat >&2 <<RUNNING
velmora is already running from this clone (its desktop answers on $RUNNING_SOCKET),
and it goes on running: use its window, drive its desktop with
  $STATE/velmora-desktop
or quit it ("Quit Velmora" in the menu that
  $STATE/velmora-desktop '{"event": "statusMenu"}'
opens, or Ctrl-C in its terminal) before starting another.
RUNNING
  exit 1
fi

if [ "${VELMORA_RUN_FRESH:-}" = 1 ] && [ -d "$STATE" ]; then
  rm -rf "$STATE"
  echo "build/run removed: the local stack starts from its seed, velmora from a new profile"
fi
mkdir -p "$STATE"
chmod 700 "$STATE"
export XDG_CONFIG_HOME="$STATE/config" XDG_DATA_HOME="$STATE/data" XDG_CACHE_HOME="$STATE/cache"
# The runtime folder holds the control socket (and the keyring's); without
# one, programs fall back to a folder of the whole machine.
export XDG_RUNTIME_DIR="$STATE/runtime" TMPDIR="$STATE/tmp"
export VELMORA_CONTROL_SOCKET="$XDG_RUNTIME_DIR/control"
DOCUMENTS="$STATE/Documents"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$DOCUMENTS"
chmod 700 "$XDG_RUNTIME_DIR" "$TMPDIR"
# The documents folder is the one user-dirs.dirs names: recordings stored
# locally go to $DOCUMENTS/Velmora rather than the home's.
printf 'XDG_DOCUMENTS_DIR="%s"\n' "$DOCUMENTS" > "$XDG_CONFIG_HOME/user-dirs.dirs"

# The program reads config.yaml beside itself: it runs as a link to the
# build's program beside the build's resources, with a config.yaml that keeps
# the log here.
BUNDLE="$STATE/bin"
rm -rf "$BUNDLE"
mkdir -p "$BUNDLE/resources"
ln -f "$APP" "$BUNDLE/velmora" 2>/dev/null || cp -f "$APP" "$BUNDLE/velmora"
for entry in "$BUILD/Velmora/resources"/*; do
  [ "$(basename "$entry")" = config.yaml ] || ln -s "$entry" "$BUNDLE/resources/"
done
awk -v dir="$STATE" '/^logging:/{inlog=1} /^[^ ]/ && !/^logging:/{inlog=0} inlog && $1=="path:"{sub(/path:.*/, "path: " dir)} {print}' \
  "$BUILD/Velmora/resources/config.yaml" > "$BUNDLE/resources/config.yaml"
APP="$BUNDLE/velmora"

# velmora-desktop pointed at this run's program, for a second terminal.
DESKTOP_TOOL="$DESKTOP"
DESKTOP="$STATE/velmora-desktop"
printf '#!/usr/bin/env bash\n# velmora-desktop talking to the program `make run` started.\nexec %q --socket %q "$@"\n' \
  "$DESKTOP_TOOL" "$VELMORA_CONTROL_SOCKET" > "$DESKTOP"
chmod 755 "$DESKTOP"

PIDS=()
BUS_PID=""
APP_PID=""
stop() {
  trap - INT TERM EXIT
  for pid in "${PIDS[@]}"; do kill -INT "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  [ -n "${KEYRING_PID:-}" ] && kill "$KEYRING_PID" 2>/dev/null || true
  [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null || true
  # Said only of a program this run started.
  [ -n "$APP_PID" ] && echo "velmora stopped"
  return 0
}
trap stop INT TERM EXIT

if ! has_secret_service; then
  # A session bus and a keyring of this run's own, unlocked with a password that guards nothing but it.
  { read -r BUS_ADDRESS; read -r BUS_PID; } < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS="$BUS_ADDRESS"
  # In a session of its own, like the stack below: Ctrl-C reaches only velmora.
  coproc KEYRING { exec setsid gnome-keyring-daemon --foreground --unlock --components=secrets 2>/dev/null; }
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

log_setting() { awk -v key="$1" '/^logging:/{inlog=1; next} /^[^ ]/{inlog=0} inlog && $1==key":"{print $2}' "$BUNDLE/resources/config.yaml"; }
LOG="$(log_setting path)/$(log_setting name).log"

UPLOADS="$STATE/uploads.log"
STACK_STATE="$STATE/stack.sqlite3"
# A session of its own keeps the terminal's Ctrl-C from the stack: it is
# stopped after velmora, which may still send what it holds as it quits.
setsid "$BACKEND" --config "$ROOT/resources/config.yaml" --uploads "$UPLOADS" --state "$STACK_STATE" > "$STATE/backend.out" 2> "$STATE/backend.err" &
BACKEND_PID=$!
PIDS=("$BACKEND_PID")
# The program starts once the stack serves what it kept, and not at all without one.
until grep -q '^fake backend on' "$STATE/backend.out" 2>/dev/null; do
  if ! kill -0 "$BACKEND_PID" 2>/dev/null; then
    if grep -q 'is taken' "$STATE/backend.err" 2>/dev/null; then
      cat >&2 <<TAKEN
The local stack's ports (resources/config.yaml: 8765 to 8768) are in use: most
likely velmora is already running from another clone or build folder, and it
goes on running. Quit that one first; this one is not started.
TAKEN
    else
      cat "$STATE/backend.err" >&2
      echo "the fake backend did not start: velmora is not started" >&2
    fi
    exit 1
  fi
  sleep 0.1
done
# What the stack said as it started (a state file set aside, say); later lines stay in its file.
[ -s "$STATE/backend.err" ] && cat "$STATE/backend.err" >&2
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

  log:         $LOG
  profile:     $STATE
  recordings:  $DOCUMENTS/Velmora
  stack:       $STACK_STATE (what the stack received, served again at the next run)
  display:     ${QT_QPA_PLATFORM:-the desktop}

Drive the desktop from a second terminal with
  $DESKTOP
(velmora-desktop pointed at this run). Its applications' windows are not
drawn: they stand along the screen's left edge, and the dot at the right edge
of the front one, over the empty desktop left of the main window; a click
opens its card.

The first time, pass the introduction and sign in with the fake identity
provider's test account (or type them into the window); later runs start
signed in:
  $DESKTOP '{"event": "completeFirstInstall"}'
  $DESKTOP '{"event": "signIn", "email": "ada@velmora.app", "password": "Velmora-local-1"}'
$PERMISSIONS

Record a meeting (Zoom is running on this desktop): it starts, two minutes
pass on the desktop's clock, it ends, and three seconds later the recording
is saved, uploaded and listed under Memory, Meetings:
  $DESKTOP microphone on us.zoom.xos
  $DESKTOP advance 130
  $DESKTOP microphone off us.zoom.xos
Meanwhile, with Zoom in front ($DESKTOP activate us.zoom.xos), the dot's
card shows the recording: notes and bookmarks taken there go to the backend
with it. The stack answers questions in Ask from what it holds, citing the
thread's meeting first.

Select text for the AI highlighter, or type "##" for a draft, in Safari's
comment field (then click the dot):
  $DESKTOP activate com.apple.Safari
  $DESKTOP '{"event": "focus", "ref": "browser.comment"}'
  $DESKTOP '{"event": "select", "ref": "browser.comment", "range": {"location": 0, "length": 13}}'
  $DESKTOP '{"event": "select", "ref": "browser.comment", "range": {"location": 31, "length": 0}}'
  $DESKTOP '{"event": "type", "ref": "browser.comment", "text": " ##"}'

Watch capture reach the backend (item switches, snapshots, moments, event
batches), a line for each upload it accepts:
  tail -f $UPLOADS
Another browser's extension reports with
  $DESKTOP '{"event": "extensionReport", "bundleIdentifier": "com.google.Chrome"}'

Add a calendar (Settings, Calendars, +): the fake backend's Google gives its
consent at once. The page the program opened is the last of "openedURLs" in
  $DESKTOP state
visit it with a browser on this machine, or, to follow it back to the program:
  curl -s -L --max-redirs 1 -o /dev/null 'PAGE'

More of the desktop:
  $DESKTOP state
  $DESKTOP '{"event": "setPermission", "permission": "microphone", "status": "denied"}'
  $DESKTOP '{"event": "setPermission", "permission": "microphone", "status": "authorized"}'
  $DESKTOP load FILE

Quit with "Quit Velmora" in the status item's menu, opened by
  $DESKTOP '{"event": "statusMenu"}'     (it holds Internal Settings too)
or with Ctrl-C here; either stops the fake backend too. The next \`make run\`
carries on where this one stops; \`make run-fresh\` starts from the seed data
with a new profile.
INFO

wait "$APP_PID" || true
