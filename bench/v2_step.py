"""The JSON part of bench/run: method 17 (empty search) on the same posts as the XML backup, as
one API v2 /posts response and as a tumblr-backup folder (one JSON file per post), both written by
quiverleaf_make_backup from the same N and seed. Rounds alternate the three inputs; the report
gives medians, the ratios to XML and peak memory. bench/run gives the paths, the logging and the
machine's description."""

import shutil
import statistics
import subprocess
import time

import peak_memory
import report_doc

METHOD = 17
ROUNDS = 5
RESPONSE_TARGET = 1.5  # a v2 response: wall time at most this times the XML backup's
FOLDER_TARGET = 3.0    # a tumblr-backup folder: at most this times
MEMORY_TARGET = 1.1    # peak resident memory at most this times the XML run's
TIMEOUT_S = 900


def inputs(make_backup, xml_backup, posts, seed, log):
    """The v2 response and the folder of the same posts, made once beside the XML backup."""
    response = xml_backup.with_name(xml_backup.stem + "-v2.json")
    folder = xml_backup.with_name(xml_backup.stem + "-v2-folder")
    for path, kind in ((response, "v2"), (folder, "v2-folder")):
        if path.exists():
            continue
        partial = path.with_name(path.name + ".partial")
        if partial.is_dir():
            shutil.rmtree(partial)
        log(f"$ {make_backup} {posts} {seed} {partial} {kind}")
        subprocess.run([str(make_backup), str(posts), str(seed), str(partial), kind], check=True)
        partial.rename(path)
    return response, folder


def command(program, backup):
    # Standard output: the disk's fsync of a written file would blur the comparison.
    return [str(program), str(backup), str(METHOD), "", "0", "-"]


def measure(program, inputs_by_label, env, rounds, out_dir, log):
    """Median wall time and peak memory of each input, in alternating rounds after a warm-up."""
    times = {label: [] for label in inputs_by_label}
    memory = {}
    for label, path in inputs_by_label.items():  # warm-up, with the memory probe
        done = peak_memory.run(command(program, path), env, out_dir / f"v2-{label}.txt",
                               out_dir / "v2-stderr.txt", TIMEOUT_S)
        if done.get("exit_code") != 0 or done.get("stderr"):
            raise SystemExit(f"method {METHOD} on {path} failed: {done.get('stderr', '')[:200]}")
        memory[label] = (done["rss_kb"], done["anon_kb"])
    for round_number in range(rounds):
        for label, path in inputs_by_label.items():
            started = time.perf_counter()
            subprocess.run(command(program, path), env=env, stdout=subprocess.DEVNULL, check=True)
            times[label].append(time.perf_counter() - started)
        log(f"round {round_number + 1}/{rounds}: " +
            ", ".join(f"{label} {times[label][-1]:.3f} s" for label in inputs_by_label))
    return {label: {"median_s": statistics.median(times[label]), "rss_kb": memory[label][0],
                    "anon_kb": memory[label][1]} for label in inputs_by_label}


def table(posts, results):
    xml = results["xml"]
    lines = ["| posts | input | median s | x XML | peak RSS MiB | x XML | peak anon MiB |",
             "|---|---|---|---|---|---|---|"]
    for label, row in results.items():
        lines.append(f"| {posts:,} | {label} | {row['median_s']:.3f} | {row['median_s'] / xml['median_s']:.2f} | "
                     f"{row['rss_kb'] / 1024:.1f} | {row['rss_kb'] / xml['rss_kb']:.2f} | {row['anon_kb'] / 1024:.1f} |")
    return lines


def verdicts(posts, results):
    xml = results["xml"]
    lines = []
    for label, target in (("response", RESPONSE_TARGET), ("folder", FOLDER_TARGET)):
        ratio = results[label]["median_s"] / xml["median_s"]
        lines.append(f"- {'PASS' if ratio <= target else 'FAIL'}: method {METHOD}, {posts:,} posts as a v2 "
                     f"{label}: wall time at most {target}x the XML backup's: {ratio:.2f}x")
        memory = results[label]["rss_kb"] / xml["rss_kb"]
        lines.append(f"- {'PASS' if memory <= MEMORY_TARGET else 'FAIL'}: peak resident memory of the {label} "
                     f"at most {MEMORY_TARGET}x the XML run's: {memory:.2f}x")
    return lines


def section(command_line, when, revision, machine, build_label, posts, sizes_mb, results, loads):
    return ["## JSON backups (API v2 response, tumblr-backup folder)", ""] + report_doc.run_lines(
        command_line, when, revision, machine, build_label) + [
        f"- Inputs (`quiverleaf_make_backup {posts} SEED OUT [v2|v2-folder]`): the XML backup "
        f"{sizes_mb['xml']:.1f} MB, the v2 response {sizes_mb['response']:.1f} MB, the folder "
        f"{sizes_mb['folder']:.1f} MB in {posts:,} files; the same posts. "
        f"1-minute load average before and after: {loads[0]:.2f} -> {loads[1]:.2f}.",
        "",
    ] + table(posts, results) + [""] + verdicts(posts, results)
