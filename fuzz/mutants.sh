#!/usr/bin/env bash
# Damaged copies of the shared drawings, read, saved and read back: fuzz/mutants.sh [--quick] [--verbose]
# Twenty drawings of every version, 25 byte changes, 25 truncations and 25 zeroed blocks
# each, seed 41 (1,500 copies, a few minutes); --quick makes 5 of each (300 copies, for CI).
# Prints the share refused, the objects lost by those that open and the refusal reasons;
# fails when a copy that opened does not save or read back. Needs build/bin/dwgmutants.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
ROOT=$(pwd)
BIN="${MORVA_BIN_DIR:-$ROOT/build/bin}/dwgmutants"
PER=25
ARGS=()
for a in "$@"; do
  case "$a" in
    --quick) PER=5 ;;
    --verbose) ARGS+=(--verbose) ;;
    *) echo "usage: fuzz/mutants.sh [--quick] [--verbose]" >&2; exit 2 ;;
  esac
done
SHARED="${MORVA_SHARED_DIR:-}"
for c in "$ROOT/../shared" "$ROOT/../../shared"; do
  [ -z "$SHARED" ] && [ -d "$c/dwg-samples" ] && SHARED="$c"
done
if [ -z "$SHARED" ]; then
  echo "no shared drawings: skipped"
  exit 0
fi
S="$SHARED/dwg-samples/examples" M="$SHARED/dwg-more"
FILES=(
  "$S/example_r13.dwg" "$S/example_r14.dwg" "$S/example_2000.dwg" "$S/example_2004.dwg"
  "$S/example_2007.dwg" "$S/example_2010.dwg" "$S/example_2013.dwg" "$S/example_2018.dwg"
  "$M/r14/Constraints.dwg" "$M/2000/Constraints.dwg" "$M/2004/Surface.dwg" "$M/2004/Leader.dwg"
  "$M/2007/Constraints.dwg" "$M/2007/Helix.dwg" "$M/2010/Leader.dwg" "$M/2010/Constraints.dwg"
  "$M/2013/Constraints.dwg" "$M/2013/Helix.dwg" "$M/2018/Helix.dwg" "$M/2018/Multiline.dwg"
)
exec "$BIN" --seed 41 --per-kind "$PER" "${ARGS[@]}" "${FILES[@]}"
