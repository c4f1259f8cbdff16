#!/usr/bin/env python3
"""Read time of our DWG reader against the two independent readers, drawing by drawing.

Run by hand (not a test), from the checkout, inside `ws` and under the heavy lock:

    flock /tmp/morva-heavy.lock ws "$PWD" python3 bench/read_vs_readers.py \
        --oracle /tmp/dwg-oracle-copy [--rounds 3] [--halls 1000,10000] [--only REGEX]

Our time is the median of bench_dwgread's readFile repetitions (the database is destroyed
outside the clock); a reader's time is the median of its read times as
`dwginfo.mjs --time` takes them (their conversion to JSON is not counted), timed by
reader_times.mjs beside this script. A reader that does not read a drawing whole
(dwginfo's "ok" is false) is shown in brackets and left out of the ratio. Each round
measures every drawing with all three readers in turn, so load that comes and goes falls
on all of them; the figure kept per drawing and reader is the median over the rounds.
Halls are written by makehall into a temporary folder. The oracle folder is a writable
copy of shared/tools/dwg-oracle on which `npm ci` has been run.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

DEFAULT_FOLDERS = ["/work/shared/dwg-samples", "/work/shared/dwg-more", "/work/shared/dwg-third"]
READERS = ["libredwg", "libdxfrw"]
GOAL = 3.0
ORACLE = ""


def drawings(folders, only):
    found = []
    for folder in folders:
        for root, _dirs, files in os.walk(folder):
            for name in files:
                if name.lower().endswith(".dwg"):
                    found.append(os.path.join(root, name))
    found.sort()
    if only:
        found = [f for f in found if re.search(only, f)]
    return found


def our_ms(build, paths, repetitions):
    """Median wall time in ms of one read of each drawing (None where the read failed), all
    drawings in one process."""
    env = dict(os.environ, MORVA_DWG_FILES=":".join(paths))
    cmd = [os.path.join(build, "bin", "bench_dwgread"), "--benchmark_filter=^readFile/",
           "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
           "--benchmark_min_time=0.2", "--benchmark_report_aggregates_only=true"]
    run = subprocess.run(cmd, env=env, capture_output=True, text=True)
    times = [None] * len(paths)
    try:
        report = json.loads(run.stdout)
    except json.JSONDecodeError:
        return times
    failed = set()
    for b in report.get("benchmarks", []):
        i = b.get("family_index")  # registration order among the selected: that of the paths
        if b.get("error_occurred"):
            failed.add(i)
        elif b.get("aggregate_name") == "median" and i is not None and i < len(paths):
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
            times[i] = b["real_time"] * scale
    for i in failed:
        if i is not None and i < len(paths):
            times[i] = None
    return times


def reader_ms(reader, paths, runs):
    """{path: (median read ms or None, reads it whole)} of one reader, all drawings in one
    process; a drawing that stops the process is left out and the rest go on."""
    helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reader_times.mjs")
    out = {}
    todo = list(paths)
    while todo:
        run = subprocess.run(["node", helper, ORACLE, reader, str(runs), *todo], capture_output=True, text=True)
        for line in run.stdout.splitlines():
            if line.startswith('{"file"'):
                r = json.loads(line)
                out[r["file"]] = (r.get("readMs"), bool(r.get("ok")) and r.get("readMs") is not None)
        done = [p for p in todo if p in out]
        if len(done) == len(todo):
            break
        stuck = todo[len(done)] if done == todo[:len(done)] else next(p for p in todo if p not in out)
        out[stuck] = (None, False)
        todo = [p for p in todo if p not in out]
    return out


def make_halls(build, sizes, folder):
    halls = []
    for n in sizes:
        path = os.path.join(folder, f"hall-{n}.dwg")
        subprocess.run([os.path.join(build, "bin", "makehall"), path, str(n)], check=True)
        halls.append(path)
    return halls


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def fmt(ms):
    return "—" if ms is None else (f"{ms:.2f}" if ms < 100 else f"{ms:.0f}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--oracle", required=True, help="a copy of dwg-oracle with node_modules")
    ap.add_argument("--folders", default=":".join(DEFAULT_FOLDERS))
    ap.add_argument("--halls", default="1000,10000", help="makehall booth counts, '' for none")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--repetitions", type=int, default=5, help="bench_dwgread repetitions per round")
    ap.add_argument("--runs", type=int, default=5, help="timed reads per reader, drawing and round")
    ap.add_argument("--reader-times", default="", help="JSON file: the readers' times are taken "
                    "from it when it exists (they do not change with our build), else measured and kept there")
    ap.add_argument("--only", default="", help="regex on the drawing paths")
    args = ap.parse_args()

    global ORACLE
    ORACLE = args.oracle
    if not os.path.isdir(os.path.join(args.oracle, "node_modules")):
        sys.exit(f"{args.oracle}: no node_modules (copy shared/tools/dwg-oracle and run npm ci there)")

    files = drawings(args.folders.split(":"), args.only)
    with tempfile.TemporaryDirectory(prefix="morva-read-vs-") as tmp:
        sizes = [int(s) for s in args.halls.split(",") if s.strip()]
        files += make_halls(args.build, sizes, tmp)
        print(f"{len(files)} drawings, {args.rounds} rounds, load {load()}", file=sys.stderr)

        kept = {}
        if args.reader_times and os.path.exists(args.reader_times):
            with open(args.reader_times) as fh:
                kept = json.load(fh)
        # halls live in a fresh folder each time: keep their readers' times by name
        key = {f: (os.path.basename(f) if f.startswith(tmp) else f) for f in files}
        measure = [f for f in files if key[f] not in kept]
        times = {f: {"ours": [], **{r: list(kept.get(key[f], {}).get(r, [])) for r in READERS}} for f in files}
        reads = {f: dict(kept[key[f]]["reads"]) if key[f] in kept else {r: True for r in READERS} for f in files}
        for rnd in range(args.rounds):
            for f, ms in zip(files, our_ms(args.build, files, args.repetitions)):
                times[f]["ours"].append(ms)
            print(f"round {rnd + 1}: ours done, load {load()}", file=sys.stderr, flush=True)
            for r in READERS:
                if not measure:
                    break
                got = reader_ms(r, measure, args.runs)
                for f in measure:
                    ms, ok = got.get(f, (None, False))
                    times[f][r].append(ms)
                    reads[f][r] = reads[f][r] and ok
                print(f"round {rnd + 1}: {r} done, load {load()}", file=sys.stderr, flush=True)
        end_load = load()
        if args.reader_times:
            for f in measure:
                kept[key[f]] = {"reads": reads[f], **{r: times[f][r] for r in READERS}}
            with open(args.reader_times, "w") as fh:
                json.dump(kept, fh, indent=1)

    rows = []
    for f, t in times.items():
        med = {k: (statistics.median(v) if v and all(x is not None for x in v) else None) for k, v in t.items()}
        theirs = [med[r] for r in READERS if med[r] is not None and reads[f][r]]
        ratio = min(theirs) / med["ours"] if theirs and med["ours"] else None
        name = f if not f.startswith(tempfile.gettempdir()) else os.path.basename(f)
        for folder in args.folders.split(":"):
            if f.startswith(folder.rstrip("/") + "/"):
                name = os.path.basename(folder.rstrip("/")) + "/" + os.path.relpath(f, folder)
        rows.append((ratio, name, med, reads[f]))

    rows.sort(key=lambda r: (r[0] is not None, r[0] or 0))
    print(f"| drawing | ours ms | {' ms | '.join(READERS)} ms | × faster reader |")
    print("|---|---|" + "---|" * len(READERS) + "---|")
    for ratio, name, med, ok in rows:
        mark = "" if ratio is None else (" ✓" if ratio >= GOAL else " ✗")
        rtxt = "—" if ratio is None else f"{ratio:.1f}{mark}"
        print(f"| {name} | {fmt(med['ours'])} | " + " | ".join(fmt(med[r]) if ok[r] else f"({fmt(med[r])}, fails)" for r in READERS) + f" | {rtxt} |")
    under = [r for r in rows if r[0] is not None and r[0] < GOAL]
    unread = [r for r in rows if r[0] is None]
    print(f"\n{len(rows)} drawings: {len(rows) - len(under) - len(unread)} at {GOAL:g}× or more, "
          f"{len(under)} under, {len(unread)} without a ratio; load at the end {end_load}")


if __name__ == "__main__":
    main()
