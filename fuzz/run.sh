#!/usr/bin/env bash
# Bounded fuzz run of the DWG reader: fuzz/run.sh SECONDS [TARGET...]
# Builds the libFuzzer targets in build-fuzz/ (clang, ASan, UBSan), seeds the corpus with the
# sample drawings and the earlier findings (fuzz/regressions, replayed by a unit test too)
# and runs each target for its share of SECONDS. Findings go to build-fuzz/crashes/<target>/;
# the exit status is non-zero when any target found one.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
ROOT=$(pwd)
BUILD="$ROOT/build-fuzz"
TOTAL="${1:?usage: fuzz/run.sh SECONDS [TARGET...]}"
shift
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(fuzz_dwg_container fuzz_dwg_lz fuzz_dwg_reader fuzz_dwg_writer fuzz_modeler_body fuzz_shape_font)
JOBS="${FUZZ_JOBS:-1}"

export CCACHE_DIR="${CCACHE_DIR:-/var/cache/morva-ccache}"
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVA_FUZZ=ON -DMORVA_WERROR=OFF -DMORVA_BENCH=OFF -DMORVA_UNITY=OFF >/dev/null
fi
cmake --build "$BUILD" --target "${TARGETS[@]}"

# seed drawings: the samples and the further drawings of other programs, up to 2.5 MB each
SHARED="${MORVA_SHARED_DIR:-}"
for c in "$ROOT/../shared" "$ROOT/../../shared"; do
  [ -z "$SHARED" ] && [ -d "$c/dwg-samples" ] && SHARED="$c"
done
MAX_SEED=2621440
DRAWINGS="$BUILD/seed-drawings"
rm -rf "$DRAWINGS"
mkdir -p "$DRAWINGS"
if [ -n "$SHARED" ]; then
  find "$SHARED/dwg-samples" "$SHARED/dwg-more" -name '*.dwg' -size -$((MAX_SEED + 1))c 2>/dev/null |
    while read -r f; do ln -sf "$f" "$DRAWINGS/$(echo "${f#"$SHARED"/}" | tr / _)"; done || true
fi
SEEDS=("$DRAWINGS")

# small 2007 files made by the writer
GENERATED="$BUILD/seeds"
rm -rf "$GENERATED"
if [[ " ${TARGETS[*]} " == *" fuzz_dwg_container "* ]]; then
  MORVA_FUZZ_SEED_DIR="$GENERATED" "$BUILD/bin/fuzz_dwg_container" -runs=0 /dev/null >/dev/null 2>&1 || true
fi
[ -d "$GENERATED" ] && SEEDS+=("$GENERATED")

PER=$(( TOTAL / ${#TARGETS[@]} ))
[ "$PER" -gt 0 ] || PER=1
status=0
for t in "${TARGETS[@]}"; do
  corpus="$BUILD/corpus/$t"
  crashes="$BUILD/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  seeds=()
  case "$t" in
    fuzz_dwg_container|fuzz_dwg_reader|fuzz_dwg_writer) seeds=("${SEEDS[@]}" "$ROOT/fuzz/regressions") ;;
  esac
  args=(-max_total_time="$PER" -max_len=$MAX_SEED -rss_limit_mb=2048 -timeout=10
        -artifact_prefix="$crashes/" -print_final_stats=1)
  [ -f "$ROOT/fuzz/${t#fuzz_}.dict" ] && args+=(-dict="$ROOT/fuzz/${t#fuzz_}.dict")
  [ "$JOBS" -gt 1 ] && args+=(-fork="$JOBS")
  echo "== $t: ${PER}s"
  if ! "$BUILD/bin/$t" "${args[@]}" "$corpus" "${seeds[@]}"; then
    status=1
  fi
  ls "$crashes" | sed "s|^|   finding: $crashes/|" || true
done
exit $status
