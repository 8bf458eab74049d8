"""The window's part of bench/run: window_bench drives the main window on the 100k-post backup a
few times (offscreen, in temporary folders), pressing Cancel also while the 1M-post backup loads,
and the per-post floor is timed on the 100k backup after each round; the report gets a section
with a verdict per target. bench/run gives the paths, the logging and the machine's description."""

import json
import os
import shlex
import statistics
import subprocess
import tempfile
from pathlib import Path

import report_doc

POSTS = 100_000
FIRST_METHOD = 17
SECOND_METHOD = 13
CANCELS = 20
ROUNDS_FULL = 3
ROUNDS_QUICK = 2
STALL_TARGET_MS = 50
CANCEL_TARGET_MS = 300
SECOND_SHARE_TARGET = 0.40
SECOND_FLOOR_TARGET = 1.0  # the second generation against the per-post floor on the same file
# Cancel is also pressed while this backup loads (the 100k one in quick runs), in fresh runs.
LOAD_CANCEL_POSTS = 1_000_000
LOAD_CANCELS = 4
FLOOR_RUNS = 3  # timed runs of the per-post floor after each round, after one warm-up
# The progress text's first line when Cancel was pressed, and what it means.
PHASES = {"Loading XML file...": "loading the file", "Parsing XML nodes...": "walking the posts"}
WALK_TEXT = "Parsing XML nodes"  # the walk's first progress text: the load has ended


def load_cancel_posts(quick):
    return POSTS if quick else LOAD_CANCEL_POSTS


def during_load(trial):
    """A press of Cancel before the walk's progress showed: the run was still loading the file."""
    return trial["pressed"] and not trial["phase"].startswith(WALK_TEXT)


def load_average():
    return float(Path("/proc/loadavg").read_text().split()[0])


def round_environment(base_env, folder):
    """The offscreen platform and a fresh set of folders for settings, data and the runtime."""
    env = dict(base_env)
    for name in ("config", "data", "runtime"):
        (folder / name).mkdir(mode=0o700)
    env.update({"QT_QPA_PLATFORM": "offscreen", "XDG_CONFIG_HOME": str(folder / "config"),
                "XDG_DATA_HOME": str(folder / "data"), "XDG_RUNTIME_DIR": str(folder / "runtime")})
    return env


def time_floor(floor, backup, env, out_dir):
    """The per-post floor's median wall time on backup, in ms."""
    json_path = out_dir / "window-floor.json"
    subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "1", "--runs", str(FLOOR_RUNS),
                    "--export-json", str(json_path), shlex.join([str(floor), str(backup)])], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    return statistics.median(json.loads(json_path.read_text())["results"][0]["times"]) * 1000


def measure(window_bench, floor, backup, load_backup, base_env, rounds, cancels, seed, out_dir, log):
    """Runs window_bench rounds times, each followed by the per-post floor on the same backup; gives
    each round's figures with the floor's time and the 1-minute load average when the round began
    and ended. A failed round stops the benchmark: its figures would mean nothing."""
    results = []
    for index in range(rounds):
        json_path = out_dir / f"window-round-{index + 1}.json"
        command = [str(window_bench), str(backup), "--cancels", str(cancels), "--seed", str(seed),
                   "--first", str(FIRST_METHOD), "--second", str(SECOND_METHOD), "--json", str(json_path),
                   "--load-backup", str(load_backup), "--load-cancels", str(LOAD_CANCELS)]
        load_before = load_average()
        with tempfile.TemporaryDirectory(prefix="window-bench-") as folder:
            log(f"$ {' '.join(command)}")
            done = subprocess.run(command, env=round_environment(base_env, Path(folder)), capture_output=True,
                                  text=True)
        log(done.stdout.rstrip())
        if done.returncode != 0:
            raise SystemExit(f"window_bench failed (exit {done.returncode}): {done.stderr.strip()[-500:]}")
        figures = json.loads(json_path.read_text())
        figures["floor_ms"] = time_floor(floor, backup, base_env, out_dir)
        figures["load"] = (load_before, load_average())
        results.append(figures)
    return results


def pressed(figures):
    return [trial for trial in figures["cancels"] if trial["pressed"]]


def phase_summary(results):
    """Cancel -> idle by the phase the run was in, over every round."""
    by_phase = {}
    for figures in results:
        for trial in pressed(figures):
            by_phase.setdefault(PHASES.get(trial["phase"], trial["phase"]), []).append(trial["latency_ms"])
    return "; ".join(f"while {phase}: {len(values)} presses, median {statistics.median(values):.1f} ms, "
                     f"worst {max(values):.1f} ms" for phase, values in sorted(by_phase.items()))


def table(results):
    header = ["round", "load 1-min", f"1st gen ({FIRST_METHOD}) ms", "of which loading ms",
              "GUI stall ms (GUI busy)", f"2nd gen ({SECOND_METHOD}) ms", "2nd / 1st (CPU)", "floor ms",
              "2nd / floor", "cancels pressed", "cancel → idle median ms", "worst ms",
              "longest gap, cancelled runs ms", "crop ms", "GUI stall during crop ms (GUI busy)",
              "cancels in the big load", "its cancel → idle worst ms"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for index, figures in enumerate(results, 1):
        first, second = figures["first"], figures["second"]
        gap = first["longest_gap"]
        cancel_gap = figures["cancel_longest_gap"]
        cells = [str(index), f"{figures['load'][0]:.2f} → {figures['load'][1]:.2f}", f"{first['ms']:.0f}",
                 f"{first['walk_shown_ms']:.0f}", f"{gap['wall_ms']:.1f} ({gap['busy_ms']:.1f})",
                 f"{second['ms']:.0f}", f"{second['ms'] / first['ms']:.0%} ({second['cpu_ms'] / first['cpu_ms']:.0%})",
                 f"{figures['floor_ms']:.0f}", f"{second['ms'] / figures['floor_ms']:.2f}x",
                 f"{len(pressed(figures))} of {figures['cancel_attempts']}", f"{figures['cancel_median_ms']:.1f}",
                 f"{figures['cancel_worst_ms']:.1f}", f"{cancel_gap['wall_ms']:.1f} ({cancel_gap['busy_ms']:.1f})",
                 f"{figures['crop_ms']:.0f}",
                 f"{figures['crop_longest_gap']['wall_ms']:.1f} ({figures['crop_longest_gap']['busy_ms']:.1f})"]
        in_load = [trial["latency_ms"] for trial in figures["load_cancels"] if during_load(trial)]
        cells += [f"{len(in_load)} of {len(figures['load_cancels'])}", f"{max(in_load):.1f}" if in_load else "-"]
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def load_cancel_verdict(results, load_posts, verdict):
    """Cancel pressed while the big backup loads: how soon the window is idle again."""
    trials = [trial for figures in results for trial in figures["load_cancels"]]
    latencies = [trial["latency_ms"] for trial in trials if during_load(trial)]
    what = (f"Cancel during the load of the {load_posts:,}-post backup leaves the window idle within "
            f"{CANCEL_TARGET_MS} ms")
    if not latencies:
        return (f"- FAIL: {what}: none of the {len(trials)} presses fell within the load (the walk's progress "
                "had shown first).")
    return (f"- {verdict(max(latencies) <= CANCEL_TARGET_MS)}: {what}: worst {max(latencies):.1f} ms, median "
            f"{statistics.median(latencies):.1f} ms over {len(latencies)} presses during the load (of "
            f"{sum(trial['pressed'] for trial in trials)} pressed).")


def verdicts(results, load_posts):
    def verdict(ok):
        return "PASS" if ok else "FAIL"

    stalls = [figures["first"]["longest_gap"] for figures in results]
    worst_stall = max(stalls, key=lambda gap: gap["wall_ms"])
    shares = [figures["second"]["ms"] / figures["first"]["ms"] for figures in results]
    floor_shares = [figures["second"]["ms"] / figures["floor_ms"] for figures in results]
    latencies = [trial["latency_ms"] for figures in results for trial in pressed(figures)]
    worst_cancel = max(latencies) if latencies else float("inf")
    crop_stalls = [figures["crop_longest_gap"]["wall_ms"] for figures in results]
    return [
        f"- {verdict(worst_stall['wall_ms'] <= STALL_TARGET_MS)}: the GUI thread stalls at most "
        f"{STALL_TARGET_MS} ms during a generation: longest gap {worst_stall['wall_ms']:.1f} ms over "
        f"{len(results)} first generations (the GUI thread itself busy {worst_stall['busy_ms']:.1f} ms of it, "
        f"{worst_stall['at_ms']:.0f} ms after the click); per round "
        + ", ".join(f"{gap['wall_ms']:.1f}" for gap in stalls) + " ms.",
        f"- {verdict(bool(latencies) and worst_cancel <= CANCEL_TARGET_MS)}: Cancel leaves the window idle within "
        f"{CANCEL_TARGET_MS} ms: worst {worst_cancel:.1f} ms, median {statistics.median(latencies):.1f} ms over "
        f"{len(latencies)} presses; {phase_summary(results)}.",
        f"- {verdict(max(shares) <= SECOND_SHARE_TARGET)}: a second generation from the same file (method "
        f"{SECOND_METHOD} after {FIRST_METHOD}, parsed document kept) takes at most "
        f"{SECOND_SHARE_TARGET:.0%} of the first: worst {max(shares):.0%}; per round "
        + ", ".join(f"{share:.0%}" for share in shares) + "; in CPU time "
        + ", ".join(f"{figures['second']['cpu_ms'] / figures['first']['cpu_ms']:.0%}" for figures in results)
        + ".",
        f"- {verdict(max(floor_shares) <= SECOND_FLOOR_TARGET)}: that second generation takes at most "
        f"{SECOND_FLOOR_TARGET:.1f}x the per-post floor on the same file (`quiverleaf_per_post_floor`, timed after "
        f"each round): worst {max(floor_shares):.2f}x; per round "
        + ", ".join(f"{share:.2f}x ({figures['second']['ms']:.0f} against {figures['floor_ms']:.0f} ms)"
                    for share, figures in zip(floor_shares, results)) + ".",
        load_cancel_verdict(results, load_posts, verdict),
        f"- {verdict(max(crop_stalls) <= STALL_TARGET_MS)}: the window stays responsive while Tools > Crop runs "
        f"on the same backup (the GUI thread stalls at most {STALL_TARGET_MS} ms): longest gap "
        f"{max(crop_stalls):.1f} ms; per round " + ", ".join(f"{gap:.1f}" for gap in crop_stalls) + " ms.",
    ]


def section(command_line, when, revision, machine, build_label, backup, load_backup, results, cancels, seed,
            quick):
    """The report's section on the window, as lines of Markdown."""
    load_posts = load_cancel_posts(quick)
    planned = sorted({trial["planned_ms"] for figures in results for trial in figures["load_cancels"]})
    return [
        "## The window" + (" (quick run)" if quick else ""),
        "",
        f"`window_bench IN` opens the main window (frmMain) offscreen with empty settings and data folders, "
        f"makes IN the current file and drives the window through its own buttons. Written by the command "
        f"below.",
        "",
        *report_doc.run_lines(command_line, when, revision, machine, build_label, "; Qt offscreen platform"),
        f"- Backup: {backup.name}, {POSTS:,} posts, {backup.stat().st_size / 1e6:.1f} MB, read once before "
        "the runs so it is in the page cache.",
        f"- 1st gen: method {FIRST_METHOD} from a freshly opened window, the file parsed; from the click on "
        "Generate! to `IsOnline()` false. \"Of which loading\": until the walk's first progress text. 2nd gen: "
        f"method {SECOND_METHOD} straight after, on the kept document. \"(CPU)\": the same ratio in the process's "
        "CPU time (user + system, every thread), which outside load barely moves.",
        "- GUI stall: the longest gap between ticks of a 10 ms timer on the GUI thread, from the click until "
        "the window is idle, including the result shown in the post box. In brackets, the GUI thread's own "
        "CPU time within that gap: a long gap with little CPU time is the machine's other work keeping the "
        "thread waiting, not the window.",
        f"- Cancel: {cancels} presses of Cancel per round, at moments drawn uniformly over the round's first "
        f"generation (seed {seed}, the same in every round), each in a fresh run of method {FIRST_METHOD} that "
        "parses the file again (the kept document is dropped first, and the previous run has ended). A run "
        "that ended before its moment does not count and another is started (\"pressed\" of "
        "\"started\"). Timed from the press to `IsOnline()` "
        "false. Cancel is seen at the next post while posts are walked; during the parse the window gives "
        "the run up after 200 ms.",
        "- Crop: after the cancels, Tools > Crop saved XML file... on the same backup, its two file dialogs "
        "answered in advance; from the command to the summary. The GUI stall is measured as for a generation.",
        f"- Cancel in the big load: last in each round, {LOAD_CANCELS} fresh runs of method {FIRST_METHOD} on "
        f"{load_backup.name} ({load_posts:,} posts, {load_backup.stat().st_size / 1e6:.1f} MB, read once before"
        f"{'; the 100k backup in place of the 1M one in a quick run' if quick else ''}), Cancel pressed "
        + ", ".join(f"{ms:.0f}" for ms in planned) + " ms after the click on Generate! (or as soon as the "
        "progress display shows), each run after the previous one has ended. A press before the walk's first "
        f"progress text (\"{WALK_TEXT}...\") interrupted the load and counts (\"cancels in the big load\").",
        f"- Floor: `quiverleaf_per_post_floor` on the same {POSTS:,}-post backup after each round (median of "
        f"{FLOOR_RUNS} runs after a warm-up, whole process): the file mapped, each post parsed alone by pugixml, "
        "no checks. \"2nd / floor\": the second generation's time over it.",
        f"- {len(results)} rounds, one window_bench process each; the 1-minute load average at each round's "
        "start and end is in the table (2 cores; the benchmark alone makes about 1).",
        "",
        *table(results),
        "",
        "### Targets",
        "",
        *verdicts(results, load_posts),
        "",
    ]
