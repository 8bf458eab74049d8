"""The memory part of bench/run: what fresh memory and transparent huge pages cost on this machine,
and what huge pages do to a whole batch run.

A batch run on a big backup spends much of its time on memory: the kernel's page faults on the
file buffer and the document (system time), and walks over a document of hundreds of megabytes
(user time, partly address translation). Huge pages save translation misses but are cleared whole
on first touch. Two measurements tell which side wins here:
- quiverleaf_memory_probe: first touch of a region in 4 KB pages and in huge pages, from one thread
  and from two, "fresh" (after a pause, as a program started now gets it) and "reused" (memory
  another region gave back a moment ago), and a random pointer chase over it;
- the batch mode (method 17 on the 100k backup, empty search) with and without glibc's tunable
  that puts its whole heap in huge pages (GLIBC_TUNABLES=glibc.malloc.hugetlb=1), each run after a
  pause (fresh) and again at once (reused), in the same rounds.
bench/run gives the paths, the logging and the machine's description."""

import json
import shlex
import statistics
import subprocess
import time
from pathlib import Path

import report_doc

POSTS = 100_000  # the backup of the batch runs
PROBE_MB = 512
PROBE_ROUNDS_FULL = 3
PROBE_ROUNDS_QUICK = 1
BATCH_ROUNDS_FULL = 5
BATCH_ROUNDS_QUICK = 2
BATCH_METHOD = 17
# Memory a process gives back is reported to the host by a virtual machine's balloon about 2 s
# later; a pause longer than that makes the next run's memory fresh.
SETTLE_S = 4
TUNABLE = "glibc.malloc.hugetlb=1"
# Huge pages are worth building in when a batch run with them takes at most this share of the time.
HUGE_PAGES_TARGET = 0.55
THP = Path("/sys/kernel/mm/transparent_hugepage")
BALLOON = Path("/sys/bus/virtio/drivers/virtio_balloon")
BALLOON_REPORTING_BIT = 5  # VIRTIO_BALLOON_F_REPORTING: free page reporting to the host


def read_first_line(path):
    try:
        return Path(path).read_text().splitlines()[0].strip()
    except (OSError, IndexError):
        return "unknown"


def balloon_description():
    """Whether this is a virtual machine whose balloon gives free memory back to the host."""
    devices = sorted(BALLOON.glob("virtio*")) if BALLOON.exists() else []
    if not devices:
        return "no virtio balloon"
    features = read_first_line(devices[0] / "features")
    reports = len(features) > BALLOON_REPORTING_BIT and features[BALLOON_REPORTING_BIT] == "1"
    return "a virtio balloon " + ("that reports free memory to the host (free page reporting)" if reports
                                  else "without free page reporting")


def run_probe(bin_dir, rounds, log):
    command = [str(bin_dir / "quiverleaf_memory_probe"), str(PROBE_MB), str(rounds)]
    log("$ " + shlex.join(command))
    done = subprocess.run(command, capture_output=True, text=True, check=True)
    rows = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
    cases = {}
    for row in rows:
        cases.setdefault((row["pages"], row["threads"], row["memory"]), []).append(row)
    summary = {}
    for key, found in cases.items():
        summary[key] = {
            "gb_s": statistics.median(r["touch_gb_s"] for r in found),
            "huge_mb": min(r["huge_mb"] for r in found),
            "hop_ns": statistics.median(r["hop_ns"] for r in found) if "hop_ns" in found[0] else None,
        }
    return summary


def time_once(command, env, json_path):
    subprocess.run(["hyperfine", "-N", "--style", "none", "--runs", "1", "--export-json", str(json_path),
                    shlex.join(command)], env=env, check=True, stdout=subprocess.DEVNULL)
    result = json.loads(json_path.read_text())["results"][0]
    return {"wall": result["times"][0], "user": result["user"], "sys": result["system"]}


def time_batch(bin_dir, backup, env, rounds, out_dir, log):
    """Medians of wall, user and system time of the batch run with and without the tunable, fresh
    and reused, over rounds."""
    command = [str(bin_dir / "quiverleaf"), str(backup), str(BATCH_METHOD), "", "0", str(out_dir / "post.txt")]
    tuned_env = dict(env, GLIBC_TUNABLES=TUNABLE)
    json_path = out_dir / "memory-hyperfine.json"
    times = {}
    for round_index in range(rounds):
        for setup, run_env in (("4 KB pages", env), ("huge pages", tuned_env)):
            time.sleep(SETTLE_S)
            for memory in ("fresh", "reused"):
                times.setdefault((setup, memory), []).append(time_once(command, run_env, json_path))
        log(f"memory round {round_index + 1}/{rounds}: " + ", ".join(
            f"{setup} {memory} {found[-1]['wall']:.3f} s" for (setup, memory), found in times.items()))
    (out_dir / "post.txt").unlink(missing_ok=True)
    return {key: {part: statistics.median(t[part] for t in found) for part in ("wall", "user", "sys")}
            for key, found in times.items()}


def measure(bin_dir, backup, env, quick, out_dir, log):
    probe = run_probe(bin_dir, PROBE_ROUNDS_QUICK if quick else PROBE_ROUNDS_FULL, log)
    rounds = BATCH_ROUNDS_QUICK if quick else BATCH_ROUNDS_FULL
    batch = time_batch(bin_dir, backup, env, rounds, out_dir, log)
    return {"probe": probe, "batch": batch, "rounds": rounds, "backup": backup,
            "thp": read_first_line(THP / "enabled"), "defrag": read_first_line(THP / "defrag"),
            "balloon": balloon_description()}


def probe_table(probe):
    lines = ["| pages | threads | first touch, fresh | first touch, reused | random access | huge pages granted |",
             "|---|---:|---:|---:|---:|---:|"]
    for pages in ("4k", "huge"):
        for threads in (1, 2):
            fresh = probe.get((pages, threads, "fresh"))
            reused = probe.get((pages, threads, "reused"))
            if not fresh or not reused:
                continue
            hop = f"{fresh['hop_ns']:.0f} ns per hop" if fresh["hop_ns"] else "-"
            lines.append(f"| {'4 KB' if pages == '4k' else 'huge (MADV_HUGEPAGE)'} | {threads} | "
                         f"{fresh['gb_s']:.2f} GB/s | {reused['gb_s']:.2f} GB/s | {hop} | "
                         f"{fresh['huge_mb']:.0f} of {PROBE_MB} MB |")
    return lines


def batch_table(batch):
    lines = ["| memory | pages | wall | user | system | wall / 4 KB pages |", "|---|---|---:|---:|---:|---:|"]
    for memory in ("fresh", "reused"):
        plain = batch[("4 KB pages", memory)]
        for setup in ("4 KB pages", "huge pages"):
            t = batch[(setup, memory)]
            lines.append(f"| {memory} | {setup} | {t['wall']:.3f} s | {t['user']:.3f} s | {t['sys']:.3f} s | "
                         f"{t['wall'] / plain['wall']:.2f}x |")
    return lines


def findings(results):
    probe, batch = results["probe"], results["batch"]

    def speed(pages, threads, memory):
        return probe[(pages, threads, memory)]["gb_s"]

    fresh_ratio = speed("huge", 1, "fresh") / speed("4k", 1, "fresh")
    reused_ratio = speed("huge", 1, "reused") / speed("4k", 1, "reused")
    hop_ratio = probe[("4k", 1, "fresh")]["hop_ns"] / probe[("huge", 1, "fresh")]["hop_ns"]
    run_ratio = {memory: batch[("huge pages", memory)]["wall"] / batch[("4 KB pages", memory)]["wall"]
                 for memory in ("fresh", "reused")}
    met = run_ratio["fresh"] <= HUGE_PAGES_TARGET and run_ratio["reused"] <= HUGE_PAGES_TARGET
    return [
        f"- First touch in huge pages runs at {fresh_ratio:.2f}x the speed of 4 KB pages on fresh memory and "
        f"{reused_ratio:.2f}x on memory given back a moment ago; random access over the region is "
        f"{hop_ratio:.2f}x as fast in huge pages.",
        f"- {'PASS' if met else 'FAIL'}: a batch run with its memory in huge pages takes at most "
        f"{HUGE_PAGES_TARGET}x the time of the same run in 4 KB pages: {run_ratio['fresh']:.2f}x started "
        f"fresh, {run_ratio['reused']:.2f}x started right after another run.",
    ]


def section(command_line, when, revision, machine, build_label, results, quick):
    """The report's section on memory, as lines of Markdown."""
    backup = Path(results["backup"])
    return [
        "## Fresh memory and huge pages" + (" (quick run)" if quick else ""),
        "",
        "What the first touch of fresh memory and transparent huge pages cost on this machine, and what huge "
        "pages do to a whole batch run. Written by the command below.",
        "",
        *report_doc.run_lines(command_line, when, revision, machine, build_label),
        f"- Transparent huge pages: enabled `{results['thp']}`, defrag `{results['defrag']}`; "
        f"{results['balloon']}.",
        f"- `quiverleaf_memory_probe {PROBE_MB}`: a {PROBE_MB} MB region advised against huge pages "
        "(MADV_NOHUGEPAGE) or for them (MADV_HUGEPAGE); first touch is one write per 4 KB page, from one "
        f"thread or two; \"fresh\" after a {SETTLE_S} s pause, \"reused\" at once after the same region was "
        "given back; random access is a pointer chase through the region's 64-byte slots in one random "
        "cycle. Medians of the rounds.",
        "",
        *probe_table(results["probe"]),
        "",
        f"- Batch run: `quiverleaf {backup.name} {BATCH_METHOD} \"\" 0 OUT`, in 4 KB pages as shipped and with "
        f"`GLIBC_TUNABLES={TUNABLE}` (glibc puts its whole heap, the file buffer and the document included, "
        f"in huge pages). Each round runs each setup after a {SETTLE_S} s pause (fresh) and again at once "
        f"(reused); medians of {results['rounds']} rounds (hyperfine, whole process).",
        "",
        *batch_table(results["batch"]),
        "",
        "### Findings",
        "",
        *findings(results),
        "",
    ]
