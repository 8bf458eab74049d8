"""The preview part of bench/run: preview_bench drives the thumbnails view (offscreen, in temporary
folders) on PICTURES pictures served by bench_picture_server, DELAY_MS after each request, as the
proxy given by hand; the report gets a section with a verdict per target. bench/run gives the
paths, the logging and the machine's description."""

import json
import subprocess
import tempfile
from pathlib import Path

import report_doc

PICTURES = 10_000
DELAY_MS = 20
STALL_TARGET_MS = 50
ABOVE_IDLE_TARGET_MIB = 150


def measure(bin_dir, base_env, out_dir, log):
    load_before = load_average()
    server = subprocess.Popen([str(bin_dir / "bench_picture_server"), str(DELAY_MS)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    json_path = out_dir / "preview.json"
    try:
        port = int(server.stdout.readline())
        command = [str(bin_dir / "preview_bench"), str(port), "--pictures", str(PICTURES), "--json", str(json_path)]
        with tempfile.TemporaryDirectory(prefix="preview-bench-") as folder:
            env = dict(base_env)
            for name in ("config", "data", "cache", "runtime"):
                (Path(folder) / name).mkdir(mode=0o700)
            env.update({"QT_QPA_PLATFORM": "offscreen", "XDG_CONFIG_HOME": f"{folder}/config",
                        "XDG_DATA_HOME": f"{folder}/data", "XDG_CACHE_HOME": f"{folder}/cache",
                        "XDG_RUNTIME_DIR": f"{folder}/runtime", "TMPDIR": folder})
            log(f"$ {' '.join(command)}")
            done = subprocess.run(command, env=env, capture_output=True, text=True)
    finally:
        server.stdin.close()
        served = server.stdout.read().strip()
        server.wait()
    log(done.stdout.rstrip())
    if done.returncode != 0:
        raise SystemExit(f"preview_bench failed (exit {done.returncode}): {done.stderr.strip()[-500:]}")
    figures = json.loads(json_path.read_text())
    figures["served"] = served
    figures["load"] = (load_before, load_average())
    return figures


def load_average():
    return float(Path("/proc/loadavg").read_text().split()[0])


def verdicts(figures):
    def verdict(ok):
        return "PASS" if ok else "FAIL"

    load, scroll = figures["load_gap"], figures["scroll_gap"]
    above = (figures["peak_rss_kib"] - figures["idle_rss_kib"]) / 1024
    return [
        f"- {verdict(load['wall_ms'] <= STALL_TARGET_MS)}: the GUI thread stalls at most {STALL_TARGET_MS} ms while "
        f"the first screen of {figures['pictures']:,} thumbnails loads: longest gap {load['wall_ms']:.1f} ms (the "
        f"GUI thread itself busy {load['busy_ms']:.1f} ms of it); the screen was complete after "
        f"{figures['first_screen_ms']:.0f} ms.",
        f"- {verdict(scroll['wall_ms'] <= STALL_TARGET_MS)}: the GUI thread stalls at most {STALL_TARGET_MS} ms while "
        f"the view scrolls from top to bottom, a screen every 100 ms, the thumbnails loading behind: longest gap "
        f"{scroll['wall_ms']:.1f} ms (busy {scroll['busy_ms']:.1f} ms, {scroll['at_ms']:.0f} ms into the "
        f"{figures['scroll_ms'] / 1000:.1f} s scroll of {figures['scroll_steps']} steps).",
        f"- {verdict(above <= ABOVE_IDLE_TARGET_MIB)}: the process's peak resident memory stays within "
        f"{ABOVE_IDLE_TARGET_MIB} MiB of its idle size: idle {figures['idle_rss_kib'] / 1024:.1f} MiB, peak "
        f"{figures['peak_rss_kib'] / 1024:.1f} MiB (VmHWM), {above:.1f} MiB above idle; the decoded thumbnails "
        f"held at the end {figures['held_bytes'] / (1 << 20):.1f} MiB, the disk cache "
        f"{figures['cache_bytes'] / 1e6:.1f} MB.",
    ]


def section(command_line, when, revision, machine, build_label, figures):
    return [
        "## The preview's thumbnails",
        "",
        f"`preview_bench PORT --pictures {figures['pictures']}` shows the thumbnails view offscreen (1000 x 700) "
        f"on {figures['pictures']:,} pictures, 4 a post ({figures['rows']:,} tiles with the posts' headers), served "
        f"by `bench_picture_server {DELAY_MS}` (the tests' picture server: 200 x 150 JPEG and PNG pictures made "
        f"with QImage, each answer {DELAY_MS} ms after its request) as the proxy given by hand, with an empty "
        "cache.",
        "",
        *report_doc.run_lines(command_line, when, revision, machine, build_label, "; Qt offscreen platform"),
        "- GUI stall: the longest gap between ticks of a 10 ms timer on the GUI thread; in brackets the GUI "
        "thread's own CPU time in that gap. First from setting the pictures until every tile in view has its "
        "thumbnail, then from the first scroll step until the last screen has its thumbnails.",
        "- Memory: VmRSS once the empty view stood idle for half a second, against VmHWM at the end (the "
        f"server runs in a process of its own). The server answered {figures['served']}: pictures scrolled past "
        "before their turn were never fetched.",
        f"- The 1-minute load average was {figures['load'][0]:.2f} when the run began and {figures['load'][1]:.2f} "
        "when it ended.",
        "",
        "### Targets",
        "",
        *verdicts(figures),
        "",
    ]
