"""The split part of bench/run: methods 17 and 13 (empty search, post format 0) on the 100k-post
backup, the whole post against the same post split into parts of at most 10,000 characters
(`--split-chars 10000`), both to standard output. Rounds alternate the commands after a warm-up;
the report gives medians of wall and CPU time (user + system of the child), the fastest wall time,
and the ratio of each split run to its whole one. Runs with two threads land in one of two speeds
on a shared machine (about 30 ms apart here), and which one a run gets does not depend on the
command: a median then shows the mix of speeds as much as the command's cost. The target is judged
on the fastest runs, where each command shows its own cost; the medians are shown beside them.
bench/run gives the paths, the logging and the machine's description."""

import resource
import statistics
import subprocess
import time

import report_doc

METHODS = (17, 13)
LIMIT = 10_000
ROUNDS = 21  # runs with two threads land in one of two speeds: enough rounds for the median to settle
TARGET = 1.1  # the split run's wall time at most this times the whole post's
TIMEOUT_S = 900


def command(program, backup, method, split):
    options = ["--split-chars", str(LIMIT)] if split else []
    return [str(program), *options, str(backup), str(method), "", "0", "-"]


def timed_run(cmd, env):
    """Wall and CPU seconds of one run, and its standard error."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.perf_counter()
    done = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=TIMEOUT_S,
                          check=False)
    wall = time.perf_counter() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)} failed: {done.stderr.decode(errors='replace')[:200]}")
    return wall, cpu, done.stderr.decode(errors="replace").strip()


def measure(program, backup, env, rounds, log):
    cases = [(method, split) for method in METHODS for split in (False, True)]
    times = {case: [] for case in cases}
    cpu = {case: [] for case in cases}
    told = {}
    for case in cases:  # warm-up: the page cache, and what the split run says it wrote
        told[case] = timed_run(command(program, backup, *case), env)[2]
    for round_number in range(rounds):
        for case in cases:
            wall, used, _ = timed_run(command(program, backup, *case), env)
            times[case].append(wall)
            cpu[case].append(used)
        log(f"round {round_number + 1}/{rounds}: " +
            ", ".join(f"{m}{' split' if s else ''} {times[(m, s)][-1]:.3f} s" for m, s in cases))
    return {case: {"median_s": statistics.median(times[case]), "cpu_s": statistics.median(cpu[case]),
                   "min_s": min(times[case]), "told": told[case]} for case in cases}


def table(results):
    lines = ["| method | post | fastest wall s | ÷ whole | median wall s | ÷ whole | median CPU s | ÷ whole | "
             "standard error |",
             "|---|---|---:|---:|---:|---:|---:|---:|---|"]
    for method in METHODS:
        whole = results[(method, False)]
        for split in (False, True):
            row = results[(method, split)]
            lines.append(f"| {method} | {'split, ' + f'{LIMIT:,}' + ' characters' if split else 'whole'} | "
                         f"{row['min_s']:.3f} | {row['min_s'] / whole['min_s']:.2f}x | "
                         f"{row['median_s']:.3f} | {row['median_s'] / whole['median_s']:.2f}x | "
                         f"{row['cpu_s']:.3f} | {row['cpu_s'] / whole['cpu_s']:.2f}x | {row['told'] or '-'} |")
    return lines


def verdicts(results):
    lines = []
    for method in METHODS:
        ratio = results[(method, True)]["min_s"] / results[(method, False)]["min_s"]
        median = results[(method, True)]["median_s"] / results[(method, False)]["median_s"]
        lines.append(f"- {'PASS' if ratio <= TARGET else 'FAIL'}: method {method}, the post split into "
                     f"{LIMIT:,}-character parts: wall time at most {TARGET}x the whole post's: {ratio:.2f}x "
                     f"(fastest runs; medians {median:.2f}x)")
    return lines


def section(command_line, when, revision, machine, build_label, backup, posts, results, loads):
    return ["## A post split into parts", ""] + report_doc.run_lines(
        command_line, when, revision, machine, build_label) + [
        f"- Input: {backup.name} ({posts:,} posts, {backup.stat().st_size / 1e6:.1f} MB); `quiverleaf "
        f"[--split-chars {LIMIT}] IN METHOD \"\" 0 -`, the post to standard output (discarded). "
        f"Rounds alternate the four commands after one warm-up run each; {ROUNDS} rounds. The target is judged "
        "on the fastest run of each command: two-thread runs land in one of two speeds on this shared machine, "
        "whatever the command, so a median shows their mix as much as the cost. "
        f"1-minute load average before and after: {loads[0]:.2f} -> {loads[1]:.2f}.",
        "",
    ] + table(results) + [""] + verdicts(results)
