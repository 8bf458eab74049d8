"""The crop's part of bench/run: `quiverleaf --crop` against a baseline that loads the same file the
same way and saves the document unchanged (quiverleaf_crop_baseline), timed in the same rounds, with
peak resident memory against the file's size and peak anonymous memory. bench/run gives the paths,
the logging and the machine's description."""

import json
import shlex
import statistics
import subprocess
from pathlib import Path

import peak_memory
import report_doc

# The targets are held on the big backups; on small ones the program's fixed start-up dominates.
SMALLEST_POSTS = 100_000
ROUNDS_FULL = 5
ROUNDS_QUICK = 3
TIME_TARGET = 0.5     # crop wall time at most this times the baseline's
MEMORY_TARGET = 2.5   # crop peak resident memory at most this times the file
ANON_TARGET_MIB = 64  # and its peak anonymous memory at most this
TIMEOUT_S = 900
# The synthetic backups carry no GUIDs; their planted search word becomes one, so that some of the
# photo posts (about 4%) are kept for a GUID in the caption or in a tag and the crop writes a real file.
PLANTED_WORD = b"autumn"
GUID = b"0f8fad5b-d9cb-469f-a165-70867728950e"


def guid_backup(backup, log):
    """The backup with its planted word replaced by a GUID, made once beside it in the cache."""
    path = backup.with_name(backup.stem + "-guid.xml")
    if path.exists() and path.stat().st_mtime >= backup.stat().st_mtime:
        return path
    partial = path.with_suffix(".partial")
    with open(backup, "rb") as source, open(partial, "wb") as target:
        carry = b""
        while chunk := source.read(1 << 24):
            text = carry + chunk
            # Keep the tail that could hold the start of a word cut by the chunk's end.
            cut = max(len(text) - len(PLANTED_WORD) + 1, 0)
            target.write(text[:cut].replace(PLANTED_WORD, GUID))
            carry = text[cut:]
        target.write(carry.replace(PLANTED_WORD, GUID))
    partial.rename(path)
    log(f"made {path.name}")
    return path


def commands(bin_dir, backup, out_dir):
    return {
        "crop": [str(bin_dir / "quiverleaf"), "--crop", str(backup), str(out_dir / "cropped.xml")],
        "baseline": [str(bin_dir / "quiverleaf_crop_baseline"), str(backup), str(out_dir / "baseline.xml")],
    }


def peak_memory_kb(command, env, out_dir):
    """Runs command once; its peak resident and peak anonymous memory in KB, and its standard output."""
    out_file, err_file = out_dir / "crop-stdout.txt", out_dir / "crop-stderr.txt"
    done = peak_memory.run(command, env, out_file, err_file, TIMEOUT_S)
    if done["timed_out"] or done["exit_code"] != 0 or "rss_kb" not in done:
        why = (f"timed out after {TIMEOUT_S} s" if done["timed_out"]
               else f"exit {done['exit_code']}: {done['stderr'][:300]}")
        raise RuntimeError(f"{shlex.join(command)} failed ({why})")
    return done["rss_kb"], done["anon_kb"], out_file.read_text()


def summary_counts(summary):
    """The five counts of the crop's summary, by label."""
    counts = {}
    for line in summary.splitlines():
        label, _, value = line.partition(":")
        if value.strip().isdigit():
            counts[label.strip()] = int(value)
    return counts


def measure(bin_dir, backups, env, rounds, out_dir, wait_for_quiet, load_average, log):
    """Per backup: the median wall and CPU times of the crop and the baseline over rounds (each
    round runs both once, one after the other), their peak memory and the crop's counts."""
    results = []
    for backup in backups:
        guid_file = guid_backup(backup, log)
        runs = commands(bin_dir, guid_file, out_dir)
        crop_kb, crop_anon_kb, summary = peak_memory_kb(runs["crop"], env, out_dir)
        baseline_kb, baseline_anon_kb, _ = peak_memory_kb(runs["baseline"], env, out_dir)
        cropped_size = (out_dir / "cropped.xml").stat().st_size
        wait_for_quiet()
        load_before = load_average()
        times = {name: {"wall": [], "cpu": []} for name in runs}
        json_path = out_dir / "crop-hyperfine.json"
        for round_index in range(rounds):
            command = ["hyperfine", "-N", "--style", "none", "--runs", "1", "--export-json", str(json_path)]
            for name in runs:
                command += ["--command-name", name]
            command += [shlex.join(runs[name]) for name in runs]
            subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL)
            for name, result in zip(runs, json.loads(json_path.read_text())["results"]):
                times[name]["wall"].append(result["times"][0])
                times[name]["cpu"].append(result["user"] + result["system"])
            log(f"crop round {round_index + 1}/{rounds}, {guid_file.name}: "
                + ", ".join(f"{name} {times[name]['wall'][-1]:.3f} s" for name in runs))
        results.append({
            "backup": guid_file.name,
            "posts": summary_counts(summary).get("Were before", 0),
            "file_bytes": guid_file.stat().st_size,
            "cropped_bytes": cropped_size,
            "counts": summary_counts(summary),
            "crop_kb": crop_kb,
            "baseline_kb": baseline_kb,
            "crop_anon_kb": crop_anon_kb,
            "baseline_anon_kb": baseline_anon_kb,
            "crop_s": statistics.median(times["crop"]["wall"]),
            "baseline_s": statistics.median(times["baseline"]["wall"]),
            "crop_cpu_s": statistics.median(times["crop"]["cpu"]),
            "baseline_cpu_s": statistics.median(times["baseline"]["cpu"]),
            "rounds": rounds,
            "load": (load_before, load_average()),
        })
        for leftover in ("cropped.xml", "baseline.xml", "crop-stdout.txt", "crop-stderr.txt", "crop-stderr.time"):
            (out_dir / leftover).unlink(missing_ok=True)
    return results


def table(results):
    lines = ["| backup | posts | file | kept | crop | baseline | crop / baseline (CPU) | crop peak | peak / file "
             "| crop peak anon | baseline peak | baseline peak anon | load |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"]
    for r in results:
        lines.append(
            f"| {r['backup']} | {r['posts']:,} | {r['file_bytes'] / 1e6:.0f} MB | "
            f"{r['counts'].get('Become after', 0):,} ({r['cropped_bytes'] / 1e6:.1f} MB) | {r['crop_s']:.3f} s | "
            f"{r['baseline_s']:.3f} s | {r['crop_s'] / r['baseline_s']:.2f}x "
            f"({r['crop_cpu_s'] / r['baseline_cpu_s']:.2f}x) | {r['crop_kb'] / 1024:.0f} MiB | "
            f"{r['crop_kb'] * 1024 / r['file_bytes']:.2f}x | {r['crop_anon_kb'] / 1024:.1f} MiB | "
            f"{r['baseline_kb'] / 1024:.0f} MiB | {r['baseline_anon_kb'] / 1024:.1f} MiB | "
            f"{r['load'][0]:.2f} to {r['load'][1]:.2f} |")
    return lines


def verdicts(results):
    def verdict(ok):
        return "PASS" if ok else "FAIL"

    time_ratios = [r["crop_s"] / r["baseline_s"] for r in results]
    memory_ratios = [r["crop_kb"] * 1024 / r["file_bytes"] for r in results]
    anon_mib = [r["crop_anon_kb"] / 1024 for r in results]
    return [
        f"- {verdict(max(time_ratios) <= TIME_TARGET)}: the crop takes at most {TIME_TARGET}x a bare load "
        f"and save of the same file: " + ", ".join(
            f"{ratio:.2f}x on {r['posts']:,} posts" for ratio, r in zip(time_ratios, results)) + ".",
        f"- {verdict(max(memory_ratios) <= MEMORY_TARGET)}: peak resident memory at most {MEMORY_TARGET}x the file: "
        + ", ".join(f"{ratio:.2f}x on {r['posts']:,} posts" for ratio, r in zip(memory_ratios, results)) + ".",
        f"- {verdict(max(anon_mib) <= ANON_TARGET_MIB)}: peak anonymous memory at most {ANON_TARGET_MIB} MiB: "
        + ", ".join(f"{mib:.1f} MiB on {r['posts']:,} posts" for mib, r in zip(anon_mib, results)) + ".",
        "- The window stays responsive while a crop runs: the crop runs on a thread of its own after the "
        "dialogs, as a generation does (the window's busy state meanwhile; see \"The window\" for the GUI "
        "thread's stalls during such work).",
    ]


def section(command_line, when, revision, machine, build_label, results, quick):
    """The report's section on the crop, as lines of Markdown."""
    return [
        "## The crop" + (" (quick run)" if quick else ""),
        "",
        "`quiverleaf --crop IN OUT` loads a backup keeping its layout, removes the posts that are not photo "
        "posts and the photo posts without a GUID, and saves the rest. The baseline, "
        "`quiverleaf_crop_baseline IN OUT`, loads the same file the same way and saves the document "
        "unchanged. Written by the command below.",
        "",
        *report_doc.run_lines(command_line, when, revision, machine, build_label),
        "- Backups: the batch part's synthetic backups with their planted search word replaced by a GUID "
        f"(`{GUID.decode()}`), so that some of the photo posts carry one in the caption or a tag and stay "
        "(the \"kept\" column).",
        f"- Times: medians of {results[0]['rounds'] if results else 0} rounds, whole process (hyperfine), each "
        "round running the crop and then the baseline once; in brackets the same ratio in CPU time (user + "
        "system). Peak memory: one run each before the rounds; \"peak\" is GNU time's maximum resident set "
        "(`%M`), the pages of a mapped file included, and \"peak anon\" the highest RssAnon in /proc/PID/status, "
        f"read every {peak_memory.SAMPLE_S * 1000:.0f} ms while it ran: what the program allocated itself.",
        "",
        *table(results),
        "",
        "### Targets",
        "",
        *verdicts(results),
        "",
    ]
