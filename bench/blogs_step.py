"""The blogs part of bench/run: whole-blog fetches of a simulated blog behind the fake Tumblr on
127.0.0.1 (fake_tumblr_server, each answer 20 ms after its request), through the real entry
`quiverleaf --fetch` (which starts quiverleaf-fetch in its place, in the same process) with its
settings in a temporary XDG_CONFIG_HOME: API v1 through the fake as the manual HTTP proxy, API v2
at the fake's address (the settings key "API v2 Address") with the key in QUIVERLEAF_TUMBLR_API_KEY,
under both answers to `before=` (taking its own second or not), then an update after new posts;
and blog_window_bench driving Whole blog in the main window. The report gets a section with a
verdict per target. bench/run gives the paths, the logging and the machine's description."""

import json
import math
import os
import re
import subprocess
import tempfile
from pathlib import Path

import peak_memory
import report_doc

POSTS_FULL = 100_000
POSTS_QUICK = 10_000
# The full run also fetches the quick run's blog, to show what the blog's size does to memory.
SIZES_FULL = [POSTS_QUICK, POSTS_FULL]
DELAY_MS = 20
HOST = "blog.example.com"
V1_PAGE = 50
V2_PAGE = 20
EXTRA_CALLS = 2            # whole blog: at most ceil(posts / page) + this many calls
ANON_TARGET_MIB = 64       # peak anonymous memory of the fetching process, whatever the size
NEW_POSTS = 100
UPDATE_CALLS_TARGET = 3
STALL_TARGET_MS = 50
STOP_TARGET_MS = 300
STOPS_FULL = 10
STOPS_QUICK = 4
FETCH_TIMEOUT_S = 1800
# The project's CI machine has two cores: the fetch, the window and the fake run on these two.
PINNED_CPUS = (10, 11)
SUMMARY = re.compile(r"\((\d+) calls?, ")
FETCHED = re.compile(r"^Fetched (\d+) posts? of ")
ADDED = re.compile(r"^Added (\d+) new posts? to .*, which now holds (\d+) posts? ")


def pinning():
    """The taskset prefix that keeps the measured programs and the fake on two cores, and the
    cores as the report names them. A run already limited to two cores or fewer keeps its own."""
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) <= 2:
        return [], ",".join(map(str, allowed)) + " (bench/run's own affinity)"
    cpus = PINNED_CPUS if set(PINNED_CPUS) <= set(allowed) else tuple(allowed[-2:])
    listed = ",".join(map(str, cpus))
    return ["taskset", "-c", listed], listed


class FakeServer:
    """fake_tumblr_server in a process of its own, told what to do on its standard input."""

    def __init__(self, program, posts, prefix, log):
        command = prefix + [str(program), "--posts", str(posts), "--delay-ms", str(DELAY_MS), "--host", HOST]
        log("$ " + " ".join(command))
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.facts = {}
        for line in self.process.stdout:
            line = line.strip()
            if line == "ready":
                break
            name, _, value = line.partition(" ")
            self.facts[name] = value
        if "port" not in self.facts:
            self.process.kill()
            raise SystemExit(f"fake_tumblr_server did not start (exit {self.process.wait()})")
        self.port = int(self.facts["port"])
        self.key = self.facts["key"]

    def tell(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if not answer or answer.startswith("unknown"):
            raise SystemExit(f"fake_tumblr_server did not take {command!r}: {answer!r}")
        return answer

    def calls(self):
        return int(self.tell("calls").split()[1])

    def close(self):
        try:
            self.tell("quit")
            self.process.wait(timeout=30)
        except (OSError, SystemExit, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


def write_settings(config, text):
    folder = Path(config) / "Fernhollow"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "Quiverleaf.ini").write_text(text)


def fetch_env(base_env, home, key=None):
    env = dict(base_env)
    env.pop("QUIVERLEAF_TUMBLR_API_KEY", None)
    env.update({"HOME": str(home), "XDG_CONFIG_HOME": f"{home}/config", "XDG_DATA_HOME": f"{home}/data",
                # No session bus: no run reaches a keyring.
                "DBUS_SESSION_BUS_ADDRESS": f"unix:path={home}/no-session-bus"})
    if key:
        env["QUIVERLEAF_TUMBLR_API_KEY"] = key
    return env


def run_fetch(quiverleaf, server, api, out, home, base_env, prefix, out_dir, label, log, update=False):
    """One `quiverleaf --fetch` to its end: the fake's count of calls, the program's own, wall
    time and peak memory (peak_memory.py: GNU time's max RSS and RssAnon sampled every 5 ms)."""
    if api == "v1":
        # The fake takes the proxy's whole-address targets for the blog's host.
        write_settings(f"{home}/config", f"[HTTP%20Proxy]\nMode=2\nKind=0\nHost=127.0.0.1\nPort={server.port}\n")
        env = fetch_env(base_env, home)
    else:
        write_settings(f"{home}/config", "[General]\nAPI%20v2%20Address=http://127.0.0.1:"
                       f"{server.port}\n[HTTP%20Proxy]\nMode=1\n")
        env = fetch_env(base_env, home, server.key)
    command = prefix + [str(quiverleaf), "--fetch", HOST, "--api", api] + (["--update"] if update else []) + [str(out)]
    log("$ " + " ".join(command))
    before = server.calls()
    done = peak_memory.run(command, env, out_dir / f"{label}.out", out_dir / f"{label}.err", FETCH_TIMEOUT_S)
    calls = server.calls() - before
    if done["timed_out"]:
        raise SystemExit(f"{label}: timed out after {FETCH_TIMEOUT_S} s")
    said = (out_dir / f"{label}.out").read_text()
    if done["exit_code"] != 0 or done["stderr"] or "rss_kb" not in done:
        raise SystemExit(f"{label}: exit {done['exit_code']}: {done['stderr'][:500]}")
    found = SUMMARY.search(said)
    figures = {"calls": calls, "program_calls": int(found.group(1)) if found else None, "wall_s": done["wall_s"],
               "rss_kb": done["rss_kb"], "anon_kb": done["anon_kb"], "bytes": Path(out).stat().st_size,
               "said": said.strip()}
    # The backup must hold the blog: every post once, the new ones of an update added.
    if update:
        added = ADDED.search(said)
        figures["new_posts"], figures["held"] = (int(added.group(1)), int(added.group(2))) if added else (0, 0)
    else:
        fetched = FETCHED.search(said)
        figures["held"] = int(fetched.group(1)) if fetched else 0
    log(f"{label}: {calls} calls, {done['wall_s']:.1f} s, peak anon {done['anon_kb'] / 1024:.1f} MiB, "
        f"max RSS {done['rss_kb'] / 1024:.1f} MiB: {figures['said']}")
    return figures


def run_window(program, server, posts, stops, prefix, base_env, out_dir, log):
    json_path = out_dir / "blog-window.json"
    command = prefix + [str(program), str(server.port), HOST, str(posts), "--cancels", str(stops), "--json",
                        str(json_path)]
    with tempfile.TemporaryDirectory(prefix="blog-window-") as folder:
        env = dict(base_env)
        for name in ("config", "data", "runtime"):
            (Path(folder) / name).mkdir(mode=0o700)
        env.update({"QT_QPA_PLATFORM": "offscreen", "HOME": folder, "XDG_CONFIG_HOME": f"{folder}/config",
                    "XDG_DATA_HOME": f"{folder}/data", "XDG_RUNTIME_DIR": f"{folder}/runtime",
                    "TMPDIR": folder, "DBUS_SESSION_BUS_ADDRESS": f"unix:path={folder}/no-session-bus"})
        log("$ " + " ".join(command))
        done = subprocess.run(command, env=env, capture_output=True, text=True)
    log(done.stdout.rstrip())
    if done.returncode != 0:
        raise SystemExit(f"blog_window_bench failed (exit {done.returncode}): {done.stderr.strip()[-500:]}")
    return json.loads(json_path.read_text())


def load_average():
    return float(Path("/proc/loadavg").read_text().split()[0])


def measure(bin_dir, base_env, quick, out_dir, log):
    prefix, cpus = pinning()
    sizes = [POSTS_QUICK] if quick else SIZES_FULL
    largest = sizes[-1]
    results = {"cpus": cpus, "sizes": sizes, "fetches": [], "load": [load_average()]}
    with tempfile.TemporaryDirectory(prefix="blog-fetch-") as folder:
        for posts in sizes:
            server = FakeServer(bin_dir / "fake_tumblr_server", posts, prefix, log)
            try:
                home = Path(folder) / f"home-{posts}"
                runs = [("v1", None), ("v2", "yes"), ("v2", "no")]
                for api, inclusive in runs:
                    if inclusive:
                        server.tell(f"before-takes-its-second {inclusive}")
                    label = f"blogs-{posts}-{api}" + (f"-before-{inclusive}" if inclusive else "")
                    out = Path(folder) / (f"blog-{posts}-v1.xml" if api == "v1" else f"{label}.json")
                    figures = run_fetch(bin_dir / "quiverleaf", server, api, out, home, base_env, prefix, out_dir,
                                        label, log)
                    figures.update(posts=posts, api=api, inclusive=inclusive, kind="whole")
                    if figures["held"] != posts:
                        raise SystemExit(f"{label}: the backup holds {figures['held']} posts, not {posts}")
                    results["fetches"].append(figures)
                    if api == "v2":
                        out.unlink()
                if posts == largest:
                    results["window"] = run_window(bin_dir / "blog_window_bench", server, posts,
                                                   STOPS_QUICK if quick else STOPS_FULL, prefix, base_env, out_dir,
                                                   log)
                    results["window_posts"] = posts
                    server.tell(f"add {NEW_POSTS}")
                    figures = run_fetch(bin_dir / "quiverleaf", server, "v1", Path(folder) / f"blog-{posts}-v1.xml",
                                        home, base_env, prefix, out_dir, f"blogs-{posts}-v1-update", log, update=True)
                    figures.update(posts=posts, api="v1", inclusive=None, kind="update")
                    if (figures["new_posts"], figures["held"]) != (NEW_POSTS, posts + NEW_POSTS):
                        raise SystemExit(f"update: {figures['said']!r}, not {NEW_POSTS} new posts added to {posts}")
                    results["fetches"].append(figures)
            finally:
                server.close()
            (Path(folder) / f"blog-{posts}-v1.xml").unlink(missing_ok=True)
    results["load"].append(load_average())
    return results


def whole_target(fetch):
    return math.ceil(fetch["posts"] / (V1_PAGE if fetch["api"] == "v1" else V2_PAGE)) + EXTRA_CALLS


def label_of(fetch):
    if fetch["kind"] == "update":
        return f"v1 update after {NEW_POSTS} new posts"
    if fetch["api"] == "v1":
        return "v1 whole blog"
    return "v2 whole blog, before= " + ("takes its second" if fetch["inclusive"] == "yes" else "skips its second")


def table(results):
    lines = ["| posts | fetch | calls (program's count) | target | wall s | ms per call | peak anon MiB | "
             "max RSS MiB | backup MB |", "|---:|---|---:|---:|---:|---:|---:|---:|---:|"]
    for fetch in results["fetches"]:
        update = fetch["kind"] == "update"
        target = UPDATE_CALLS_TARGET if update else whole_target(fetch)
        # An update's time is mostly reading the kept backup, not its calls.
        per_call = "-" if update else f"{fetch['wall_s'] * 1000 / max(fetch['calls'], 1):.1f}"
        lines.append(f"| {fetch['posts']:,} | {label_of(fetch)} | {fetch['calls']:,} ({fetch['program_calls']}) | "
                     f"≤ {target:,} | {fetch['wall_s']:.1f} | {per_call} | "
                     f"{fetch['anon_kb'] / 1024:.1f} | {fetch['rss_kb'] / 1024:.1f} | {fetch['bytes'] / 1e6:.1f} |")
    return lines


def verdicts(results):
    def verdict(ok):
        return "PASS" if ok else "FAIL"

    lines = []
    wholes = [f for f in results["fetches"] if f["kind"] == "whole"]
    for api, inclusive in (("v1", None), ("v2", "no"), ("v2", "yes")):
        chosen = [f for f in wholes if f["api"] == api and f["inclusive"] == inclusive]
        if not chosen:
            continue
        ok = all(f["calls"] <= whole_target(f) for f in chosen)
        page = V1_PAGE if api == "v1" else V2_PAGE
        shown = "; ".join(f"{f['posts']:,} posts {f['calls']:,} calls of at most {whole_target(f):,}" for f in chosen)
        note = ""
        if inclusive == "yes":
            note = (" (with before= taking its own second, each page after the first repeats the post it was asked "
                    f"from, so a page brings {page - 1} new posts: about posts / {page - 1} calls)")
        lines.append(f"- {verdict(ok)}: {label_of(chosen[0])} in at most ceil(posts / {page}) + {EXTRA_CALLS} calls: "
                     f"{shown}{note}.")
    measured = results["fetches"]
    worst = max(measured, key=lambda f: f["anon_kb"])
    per_size = "; ".join(f"{posts:,} posts {max(f['anon_kb'] for f in measured if f['posts'] == posts) / 1024:.1f} MiB"
                         for posts in results["sizes"])
    growth = ""
    if len(results["sizes"]) >= 2:
        # What the blog's size does: the peak's growth per post between the smallest and the largest blog.
        small, large = results["sizes"][0], results["sizes"][-1]
        peak = {posts: max(f["anon_kb"] for f in measured if f["posts"] == posts) for posts in (small, large)}
        per_post_kb = (peak[large] - peak[small]) / (large - small)
        growth = (f" From {small:,} to {large:,} posts the peak grows by {per_post_kb * 1024:.0f} bytes a post "
                  f"({per_post_kb * 100_000 / 1024:.1f} MiB per 100,000 posts)")
        if per_post_kb > 0 and peak[large] < ANON_TARGET_MIB * 1024:
            reach = large + (ANON_TARGET_MIB * 1024 - peak[large]) / per_post_kb
            growth += f": at that rate it would pass {ANON_TARGET_MIB} MiB near {round(reach, -4):,.0f} posts (not measured)"
        growth += "."
    lines.append(f"- {verdict(worst['anon_kb'] / 1024 <= ANON_TARGET_MIB)}: peak anonymous memory of the fetching "
                 f"process at most {ANON_TARGET_MIB} MiB whatever the blog's size: highest {worst['anon_kb'] / 1024:.1f} "
                 f"MiB ({label_of(worst)}, {worst['posts']:,} posts); highest per size: {per_size}.{growth}")
    for update in (f for f in results["fetches"] if f["kind"] == "update"):
        lines.append(f"- {verdict(update['calls'] <= UPDATE_CALLS_TARGET)}: an update after {NEW_POSTS} new posts "
                     f"(API v1, {update['posts']:,} kept) in at most {UPDATE_CALLS_TARGET} calls: {update['calls']} "
                     f"calls, {update['wall_s']:.1f} s; the backup then held {update['held']:,} posts.")
    window = results.get("window")
    if window:
        gap = window["whole_gap"]
        lines.append(f"- {verdict(gap['wall_ms'] <= STALL_TARGET_MS)}: the GUI thread stalls at most "
                     f"{STALL_TARGET_MS} ms while Whole blog fetches {window['posts']:,} posts (API v1): longest gap "
                     f"{gap['wall_ms']:.1f} ms (the GUI thread itself busy {gap['busy_ms']:.1f} ms of it, "
                     f"{gap['at_ms']:.0f} ms after the click); the whole fetch took {window['whole_ms'] / 1000:.1f} s "
                     f"to the summary; during the stopped fetches the longest gap was "
                     f"{max(window['stop_gap']['wall_ms'], window['write_stop_gap']['wall_ms']):.1f} ms.")
        stops = [t for t in window["stops"] if t["pressed"]]
        worst_stop = max(t["latency_ms"] for t in stops)
        lines.append(f"- {verdict(worst_stop <= STOP_TARGET_MS)}: Cancel or Esc leaves the window idle within "
                     f"{STOP_TARGET_MS} ms while the pages come: worst {worst_stop:.1f} ms over {len(stops)} fresh fetches "
                     f"stopped at random moments of their first {window['cancel_span_ms'] / 1000:.0f} s; per stop "
                     + ", ".join(f"{t['how']} {t['latency_ms']:.1f}" for t in stops) + " ms.")
        write = window["write_stop"]
        if write["pressed"]:
            outcome = ("the fetch finished all the same (its summary came): once every page is in, the backup is "
                       "written without a look at the cancel flag" if write["finished"]
                       else "the fetch stopped, its pages kept for the next")
            lines.append(f"- {verdict(write['latency_ms'] <= STOP_TARGET_MS)}: Esc leaves the window idle within "
                         f"{STOP_TARGET_MS} ms when pressed as the last page is in ({write['calls']:,} calls), while "
                         f"the backup is written: {write['latency_ms']:.1f} ms to idle; {outcome}.")
        else:
            lines.append("- NOT MEASURED: Esc while the backup is written: the fetch had ended before the window "
                         "saw its last page's progress.")
    return lines


def section(command_line, when, revision, machine, build_label, results, quick):
    largest = results["sizes"][-1]
    window = results.get("window")
    lines = [
        "## Fetching a whole blog" + (" (quick run)" if quick else ""),
        "",
        "`quiverleaf --fetch HOST [--api v2] [--update] OUT`, the batch program's real entry, against a simulated "
        "blog behind the fake Tumblr on 127.0.0.1 (`fake_tumblr_server --posts N --delay-ms "
        f"{DELAY_MS}`: the synthetic posts of bench/ in both APIs' words, photo posts only, a minute apart, every "
        f"answer {DELAY_MS} ms after its request), and `blog_window_bench` driving Whole blog in the main window. "
        "Written by the command below.",
        "",
        *report_doc.run_lines(command_line, when, revision, machine, build_label),
        f"- Pinned: the fetching program, the window and the fake run on CPUs {results['cpus']} (`taskset`), as on "
        "the project's 2-core CI machine. The 1-minute load average was "
        f"{results['load'][0]:.2f} when the part began and {results['load'][1]:.2f} when it ended.",
        "- API v1: through the fake as the manual HTTP proxy (the settings file's `[HTTP%20Proxy]`, in a temporary "
        "XDG_CONFIG_HOME), pages of 50. API v2: at the fake's address, the settings key \"API v2 Address\", with "
        "the key in QUIVERLEAF_TUMBLR_API_KEY and no proxy, pages of 20, once with `before=` taking the posts of its "
        "own second (as the fake does by default) and once skipping them.",
        "- Calls: counted by the fake (in brackets the program's own summary). Wall: GNU time's elapsed time of the "
        "whole process, start to exit, the backup written. Peak anon: the highest RssAnon in /proc/PID/status of the "
        f"fetching process (`quiverleaf`, which execs quiverleaf-fetch in the same process), read every "
        f"{peak_memory.SAMPLE_S * 1000:.0f} ms while it ran (bench/peak_memory.py); max RSS: GNU time's `%M`, file "
        "pages included.",
        f"- Update: {NEW_POSTS} posts added to the fake's blog, newer than every other, then `--update` on the v1 "
        "backup just fetched.",
        "",
        *table(results),
        "",
    ]
    if window:
        lines += [
            f"- Window: `blog_window_bench PORT HOST POSTS` on the {results['window_posts']:,}-post blog, offscreen, "
            "with empty settings and data folders and the fake as the proxy given by hand; Whole blog with API v1 "
            "into a fresh copy, from the click to the summary (answered in advance). GUI stall: the longest gap "
            "between ticks of a 10 ms timer on the GUI thread, from the click to idle; in brackets the GUI thread's "
            "own CPU time in that gap. The whole fetch: "
            f"{window['whole_ms'] / 1000:.1f} s, its last page in at {window['last_page_ms'] / 1000:.1f} s (the "
            f"rest is writing the backup), {window['progress_reports']:,} progress reports, process CPU "
            f"{window['cpu_ms'] / 1000:.1f} s.",
            f"- Stops: {len(window['stops'])} fresh fetches (the copy and its unfinished fetch removed first), "
            "Cancel and Esc in turn at a moment drawn uniformly over the first "
            f"{window['cancel_span_ms'] / 1000:.0f} s (seed 1), timed from the press to `IsOnline()` false; then "
            "one more fresh fetch with Esc pressed as soon as the runner's progress tells every post in.",
            "",
        ]
    lines += ["### Targets", "", *verdicts(results), ""]
    if largest < POSTS_FULL:
        lines.insert(-1, f"- Quick mode: {largest:,} posts only.")
    return lines
