#!/usr/bin/env python3
"""Instruction counts of whole library calls, which hold on a shared host
where wall clocks do not.

Runs build/quellarix_call_counter under callgrind and reports:
  * the steady pass: compress (as the module makes it) plus decompress of
    every file in tests/fixtures/real, counted after a warm-up pass over the
    same files, with the share of each stage of the call;
  * the 2 KB call after the first and the decompress of its document
    (instructions, and the plain tool's wall-clock median for the record).

The stages are callgrind's inclusive costs of the pipeline's functions; a
stage's nested calls into another stage's functions count for that other
stage. What no stage claims is reported as "other".

    /usr/bin/python3 bench/call_instructions.py [--build DIR] [--keep DIR]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
REAL = os.path.join(ROOT, "tests", "fixtures", "real")

# (stage, side, patterns of the functions whose inclusive cost is the stage).
# A pattern matches the function's name as callgrind_annotate prints it.
STAGES = [
    ("input guard, unwrapping, peeling", "compress",
     ["CompressionPipeline::guard_input", "CompressionPipeline::unwrap", "CompressionPipeline::try_peel"]),
    ("document analysis (seed choice)", "compress", ["CompressionPipeline::choose_seed"]),
    ("reading and slicing", "compress",
     ["TextSlicer::push_slices_by_mode", "TextSlicer::flush()", "LineIterator::next()",
      "StreamReader::split_for_parallel", "StreamReader::from_str_owned"]),
    ("special content, dedup, dictionary", "compress",
     ["detect_and_add_special_content", "DedupEngine::dedup_cross_slice", "DictionaryManager::snapshot"]),
    ("detection (gates, hints, detect)", "compress",
     ["PluginDispatcher::contained_detect", "GateIndex::evaluate", "SliceHints::get() const"]),
    ("plugin compress", "compress", ["PluginDispatcher::run_chain"]),
    ("result nets (settle, growth)", "compress", ["RoadNets::settle(", "RoadNets::grows("]),
    ("sealing the document", "compress", ["result_nets::seal_document"]),
    ("document writing", "compress", ["compression::write_compression_output"]),
    ("document reading", "decompress", ["compression::read_compression_output"]),
    ("restoration", "decompress", ["RehydrationPipeline::rehydrate"]),
]
COMPRESS_ROOT = "bench::compress_call"
DECOMPRESS_ROOT = "(anonymous namespace)::decompress_call("

COST = re.compile(r"^\s*([\d,]+) \(\s*[\d.]+%\)\s+(\*|<|>)\s+(.*)$")


def real_files():
    """Every file under tests/fixtures/real, in the order the other benches read them."""
    paths = []
    for dirpath, dirnames, filenames in os.walk(REAL):
        dirnames.sort()
        for name in sorted(filenames):
            paths.append(os.path.join(dirpath, name))
    return paths


def two_kb_input(path):
    """The first 2 KB of the first real output (repeated if it is shorter), as bench/call_overhead.py cuts it."""
    with open(path, "rb") as f:
        first = f.read().decode("utf-8", "replace")
    return (first * (2048 // max(1, len(first)) + 1)).encode()[:2048].decode("utf-8", "ignore")


def call_graph(dump):
    """{function: (inclusive cost, {callee: cost of the calls})} from one callgrind dump."""
    out = subprocess.run(["callgrind_annotate", "--tree=calling", "--inclusive=yes", "--threshold=100", dump],
                         capture_output=True, text=True, check=True).stdout
    graph = {}
    current = None
    for line in out.splitlines():
        m = COST.match(line)
        if not m:
            if not line.strip():
                current = None
            continue
        cost = int(m.group(1).replace(",", ""))
        name = re.sub(r"^\S*?:", "", m.group(3), count=1)  # drop the "file:" callgrind puts first
        name = re.sub(r" \(\d[\d,]*x\)", "", name)
        if m.group(2) == "*":
            current = name
            graph.setdefault(name, [0, {}])[0] = max(graph.get(name, [0])[0], cost)
        elif m.group(2) == ">" and current is not None:
            callees = graph[current][1]
            callees[name] = callees.get(name, 0) + cost
    return graph


def total_of(dump):
    with open(dump) as f:
        for line in f:
            if line.startswith("totals:"):
                return int(line.split()[1])
    return 0


def stage_costs(graph, stages=STAGES):
    """Cost per stage; a claimed function's calls into another claimed function count for the callee's stage.
    A stage's last item is its list of patterns; an earlier stage claims a function first."""
    owner = {}
    for index, stage in enumerate(stages):
        patterns = stage[-1]
        for name in graph:
            if name not in owner and any(p in name for p in patterns):
                owner[name] = index
    costs = [0] * len(stages)
    for name, index in owner.items():
        inclusive, callees = graph[name]
        # Calls into any other claimed function count there (a recursive
        # call of the function itself is inside its inclusive cost once).
        nested = sum(cost for callee, cost in callees.items() if callee in owner and callee != name)
        costs[index] += inclusive - nested
    return costs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--keep", help="keep the callgrind dumps in this directory")
    parser.add_argument("--reps", type=int, default=301, help="small calls for the wall-clock median")
    args = parser.parse_args()

    tool = os.path.join(args.build, "quellarix_call_counter")
    if not os.path.exists(tool):
        sys.exit(f"{tool} is missing: cmake --build {args.build} --target quellarix_call_counter")
    files = real_files()
    workdir = args.keep or tempfile.mkdtemp(prefix="qx_calls_")
    os.makedirs(workdir, exist_ok=True)
    small_path = os.path.join(workdir, "two_kb.txt")
    with open(small_path, "w", encoding="utf-8") as f:
        f.write(two_kb_input(files[0]))

    prefix = os.path.join(workdir, "callgrind.out")
    for old in os.listdir(workdir):
        if old.startswith("callgrind.out"):
            os.remove(os.path.join(workdir, old))
    subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", f"--callgrind-out-file={prefix}",
                    tool, "--reps", "1", "--small", small_path] + files,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    dumps = {}
    for name in os.listdir(workdir):
        path = os.path.join(workdir, name)
        if not name.startswith("callgrind.out."):
            continue
        with open(path) as f:
            for line in f:
                if line.startswith("desc: Trigger: Client Request:"):
                    dumps[line.split(":")[-1].strip()] = path
                    break
    plain = subprocess.run([tool, "--reps", str(args.reps), "--small", small_path] + files,
                           check=True, capture_output=True, text=True).stdout
    figures = dict(line.split(" ", 1) for line in plain.splitlines())

    pass_total = total_of(dumps["pass"])
    graph = call_graph(dumps["pass"])
    compress_total = graph.get(next((n for n in graph if COMPRESS_ROOT in n), ""), [0])[0]
    decompress_total = graph.get(next((n for n in graph if DECOMPRESS_ROOT in n), ""), [0])[0]
    costs = stage_costs(graph)

    print(f"files: {figures['FILES']}")
    print(f"steady pass (compress + decompress of every file): {pass_total:,} instructions")
    print(f"  compress {compress_total:,}, decompress {decompress_total:,}")
    print()
    print("| stage | instructions | share of the pass |")
    print("|---|---:|---:|")
    for side, total in (("compress", compress_total), ("decompress", decompress_total)):
        claimed = 0
        for (stage, stage_side, _), cost in zip(STAGES, costs):
            if stage_side != side:
                continue
            claimed += cost
            print(f"| {stage} | {cost:,} | {100.0 * cost / pass_total:.1f}% |")
        print(f"| other {side} work | {total - claimed:,} | {100.0 * (total - claimed) / pass_total:.1f}% |")
    print()
    print(f"2 KB call after the first: {total_of(dumps['small_compress']):,} instructions, "
          f"{float(figures['SMALL_COMPRESS_MS']):.3f} ms median")
    print(f"decompress of its document: {total_of(dumps['small_decompress']):,} instructions, "
          f"{float(figures['SMALL_DECOMPRESS_MS']):.3f} ms median")
    if not args.keep:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
