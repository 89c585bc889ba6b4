#!/usr/bin/env python3
"""Prints the ratio table of bench/ratios.tsv from a Google Benchmark JSON file.

usage: bench_table.py RATIOS.tsv RESULTS.json
Exit status 1 when a row misses its target or its benchmarks did not run.
"""
import json
import statistics
import sys


def load_runs(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        runs.setdefault(b.get("run_name", b["name"]), []).append(b)
    return data.get("context", {}), runs


def median(runs, name, field):
    values = [r[field] for r in runs.get(name, []) if field in r]
    return statistics.median(values) if values else None


def measure(kind, runs, bench, base):
    if kind == "allocs":
        return median(runs, bench, "allocs")
    if kind == "per-item":
        b, a = median(runs, bench, "items_per_second"), median(runs, base, "items_per_second")
        return a / b if a and b else None
    b, a = median(runs, bench, "cpu_time"), median(runs, base, "cpu_time")
    if not a or not b:
        return None
    return a / b if kind == "speedup" else b / a


def meets(value, target):
    if target.startswith("<="):
        return value <= float(target[2:])
    if target.startswith(">="):
        return value >= float(target[2:])
    raise ValueError("target must start with <= or >=: " + target)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    rows = []
    with open(sys.argv[1]) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                rows.append(line.rstrip("\n").split("\t"))
    context, runs = load_runs(sys.argv[2])
    width = max([len(r[1]) for r in rows] + [4])
    print(f"{'what':<{width}}  {'measure':<8} {'value':>9}  {'target':<8} result")
    failed = passed = 0
    for row in rows:
        if len(row) != 6:
            print("malformed row: " + "\t".join(row), file=sys.stderr)
            failed += 1
            continue
        _, what, bench, base, kind, target = row
        value = measure(kind, runs, bench, base)
        if value is None:
            verdict, shown = "MISSING", "-"
            failed += 1
        elif target == "-":
            verdict, shown = "MEASURED", f"{value:.2f}"
        else:
            ok = meets(value, target)
            verdict, shown = ("PASS" if ok else "FAIL"), f"{value:.2f}"
            failed += 0 if ok else 1
            passed += 1 if ok else 0
        print(f"{what:<{width}}  {kind:<8} {shown:>9}  {target:<8} {verdict}")
    targets = sum(1 for r in rows if len(r) == 6 and r[5] != "-")
    print(f"\n{passed} of {targets} rows with a target pass; "
          f"{context.get('num_cpus', '?')} CPUs, run on {context.get('date', '?')}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
