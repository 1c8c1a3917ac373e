#!/usr/bin/env bash
# script/demo against a stand-in app: a TERM (what the screenshot mode sends) ends the
# whole demo at once, and a demo whose app quits leaves nothing behind either: no app,
# no demo host, no D-Bus session, no keyring daemon.
#   check_demo_exits.sh SCRIPT_DEMO DEMO_HOST_BINARY
set -uo pipefail
demo_script="$1"
host_binary="$2"

work="$(mktemp -d -t quillbay-demo-check-XXXXXX)"
leftovers=()
cleanup() {
  for pid in "${leftovers[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" TERM INT

build="$work/build"
mkdir -p "$build/tools/demo_host"
ln -s "$host_binary" "$build/tools/demo_host/quillbay_demo_host"
# The stand-in app notes its own process, the keyring daemon and the D-Bus daemon of its
# session, then waits (or quits at once when asked to).
cat >"$build/quillbay" <<'APP'
#!/usr/bin/env bash
bus_pid() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" 2>/dev/null | awk '{print $NF}'
}
echo "$$ $(bus_pid org.freedesktop.secrets) $(bus_pid org.freedesktop.DBus)" >"$CHECK_PIDS.tmp"
mv "$CHECK_PIDS.tmp" "$CHECK_PIDS"
if [ -n "${CHECK_APP_QUITS:-}" ]; then sleep 2; exit 0; fi
exec sleep 600
APP
chmod +x "$build/quillbay"

alive() { kill -0 "$1" 2>/dev/null && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }

# Waits up to $2 seconds for process $1 to end.
ended_within() {
  for _ in $(seq 1 $(($2 * 10))); do
    alive "$1" || return 0
    sleep 0.1
  done
  return 1
}

failures=0
run_case() {
  local name="$1" quits="$2"
  local pids="$work/$name.pids"
  CHECK_PIDS="$pids" CHECK_APP_QUITS="$quits" "$demo_script" "$build" >"$work/$name.log" 2>&1 &
  local demo_pid=$!
  leftovers+=("$demo_pid")
  for _ in $(seq 1 300); do [ -s "$pids" ] && break; sleep 0.1; done
  if [ ! -s "$pids" ]; then
    echo "FAIL $name: the app never started"; cat "$work/$name.log"; failures=$((failures + 1))
    return
  fi
  read -r app_pid keyring_pid bus_pid <"$pids"
  local host_pid
  host_pid="$(pgrep -P "$demo_pid" -f quillbay_demo_host | head -n 1)"
  leftovers+=("$app_pid" "$keyring_pid" "$bus_pid" "$host_pid")
  [ -n "$host_pid" ] || { echo "FAIL $name: no demo host"; failures=$((failures + 1)); }
  [ -n "$keyring_pid" ] || { echo "FAIL $name: no keyring daemon in the session"; failures=$((failures + 1)); }
  [ -z "$quits" ] && kill -TERM "$demo_pid"
  if ! ended_within "$demo_pid" 15; then
    echo "FAIL $name: script/demo still runs 15 s later"; failures=$((failures + 1))
  fi
  sleep 0.5
  for pid in "$app_pid" "$keyring_pid" "$bus_pid" "$host_pid"; do
    if [ -n "$pid" ] && alive "$pid"; then
      echo "FAIL $name: left running: $(tr '\0' ' ' <"/proc/$pid/cmdline")"
      failures=$((failures + 1))
    fi
  done
  [ "$failures" -eq 0 ] && echo "ok $name"
}

run_case terminated ""
run_case app_quits 1
exit $((failures > 0))
