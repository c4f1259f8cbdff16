#!/usr/bin/env bash
# Runs ctest (the arguments as given) with a private X server for each test that runs at
# once. Each test takes one "display" resource, which ctest hands to no other test while it
# runs; the test main makes it the test's DISPLAY. So no test sees the windows, the keyboard
# focus, the keys or the clipboard of another. Runs inside xvfb-run: the servers share its
# authority file, and tests without the resource keep its display.
set -euo pipefail

jobs=$(nproc)
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -j | --parallel)
      if [[ "${args[i + 1]:-}" =~ ^[0-9]+$ ]]; then jobs=${args[i + 1]}; fi ;;
    -j[0-9]*) jobs=${args[i]#-j} ;;
    --parallel=[0-9]*) jobs=${args[i]#--parallel=} ;;
  esac
done
((jobs >= 1)) || jobs=1

: "${XAUTHORITY:?runs inside xvfb-run}"
dir=$(mktemp -d)
pids=()
cleanup() {
  if ((${#pids[@]})); then
    kill "${pids[@]}" 2>/dev/null || true
    wait "${pids[@]}" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

# Free display numbers above xvfb-run's; a server that loses a race for its number is
# replaced by one on the next.
next=${DISPLAY#:}
next=$((${next%%.*} + 1))
displays=()
for ((tries = 0; ${#displays[@]} < jobs && tries < 4 * jobs + 8; tries++)); do
  while [ -e "/tmp/.X$next-lock" ] || [ -e "/tmp/.X11-unix/X$next" ]; do next=$((next + 1)); done
  n=$next
  next=$((next + 1))
  xauth -f "$XAUTHORITY" add ":$n" . "$(mcookie)" 2>/dev/null
  Xvfb ":$n" -screen 0 1280x1024x24 -noreset -nolisten tcp -auth "$XAUTHORITY" -displayfd 3 \
    3>"$dir/$n" 2>"$dir/$n.log" &
  pid=$!
  # The server writes its number once it takes connections.
  while [ ! -s "$dir/$n" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  if [ -s "$dir/$n" ]; then
    pids+=("$pid")
    displays+=("$n")
  fi
done
if ((${#displays[@]} == 0)); then
  echo "test-displays: no X server started" >&2
  cat "$dir"/*.log >&2 || true
  exit 1
fi

spec="$dir/displays.json"
{
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"display": ['
  sep=""
  for n in "${displays[@]}"; do
    printf '%s{"id": "x%s", "slots": 1}' "$sep" "$n"
    sep=", "
  done
  printf ']}]}\n'
} >"$spec"

# Tells the tests that each of them must have a display of its own.
export MORVA_TEST_DISPLAYS=${#displays[@]}
ctest --resource-spec-file "$spec" "$@"
