"""The fetch part of bench/run: fetch_bench drives Get XML in the main window (offscreen, in
temporary folders) against a loopback server that answers every request, as a proxy given by hand,
with a 1 GiB answer; the report gets a section with a verdict per target. bench/run gives the paths,
the logging and the machine's description."""

import json
import socket
import subprocess
import tempfile
import threading
from pathlib import Path

import report_doc

ANSWER_BYTES = 1 << 30
STOPS = 5
STOP_AFTER = 256 << 20
STALL_TARGET_MS = 50
STOP_TARGET_MS = 300
RSS_TARGET_MIB = 128
PIECE = (b"<post type=\"photo\"><photo-url>http://media.example.org/x.jpg</photo-url></post>\n" * 13108)[:1 << 20]


class BigAnswerServer:
    """Answers each connection on 127.0.0.1 with ANSWER_BYTES bytes after its request head, a
    mebibyte at a time, until done or the client goes away. Its own thread per connection."""

    def __init__(self, size):
        self.size = size
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    def answer(self, connection):
        with connection:
            head = b""
            while b"\r\n\r\n" not in head:
                got = connection.recv(4096)
                if not got:
                    return
                head += got
            try:
                connection.sendall(f"HTTP/1.1 200 OK\r\nContent-Length: {self.size}\r\nConnection: close\r\n\r\n"
                                   .encode())
                sent = 0
                while sent < self.size:
                    piece = PIECE[:min(len(PIECE), self.size - sent)]
                    connection.sendall(piece)
                    sent += len(piece)
            except OSError:
                return  # the client stopped

    def close(self):
        self.listener.close()


def measure(fetch_bench, base_env, out_dir, log):
    load_before = load_average()
    server = BigAnswerServer(ANSWER_BYTES)
    json_path = out_dir / "fetch.json"
    command = [str(fetch_bench), str(server.port), str(ANSWER_BYTES), "--stops", str(STOPS), "--stop-after",
               str(STOP_AFTER), "--json", str(json_path)]
    try:
        with tempfile.TemporaryDirectory(prefix="fetch-bench-") as folder:
            env = dict(base_env)
            for name in ("config", "data", "runtime"):
                (Path(folder) / name).mkdir(mode=0o700)
            env.update({"QT_QPA_PLATFORM": "offscreen", "XDG_CONFIG_HOME": f"{folder}/config",
                        "XDG_DATA_HOME": f"{folder}/data", "XDG_RUNTIME_DIR": f"{folder}/runtime",
                        "TMPDIR": folder})
            log(f"$ {' '.join(command)}")
            done = subprocess.run(command, env=env, capture_output=True, text=True)
    finally:
        server.close()
    log(done.stdout.rstrip())
    if done.returncode != 0:
        raise SystemExit(f"fetch_bench failed (exit {done.returncode}): {done.stderr.strip()[-500:]}")
    figures = json.loads(json_path.read_text())
    figures["load"] = (load_before, load_average())
    return figures


def load_average():
    return float(Path("/proc/loadavg").read_text().split()[0])


def verdicts(figures):
    def verdict(ok):
        return "PASS" if ok else "FAIL"

    gap = figures["fetch_gap"]
    stops = figures["stop_ms"]
    rss_mib = figures["peak_rss_kib"] / 1024
    return [
        f"- {verdict(gap['wall_ms'] <= STALL_TARGET_MS)}: the GUI thread stalls at most {STALL_TARGET_MS} ms "
        f"while a {figures['bytes'] / (1 << 30):.0f} GiB answer is fetched: longest gap {gap['wall_ms']:.1f} ms "
        f"(the GUI thread itself busy {gap['busy_ms']:.1f} ms of it, {gap['at_ms']:.0f} ms after the click); "
        f"the whole fetch took {figures['fetch_ms'] / 1000:.1f} s; during the stopped fetches the longest gap was "
        f"{figures['stop_gap']['wall_ms']:.1f} ms.",
        f"- {verdict(max(stops) <= STOP_TARGET_MS)}: Esc leaves the window idle within {STOP_TARGET_MS} ms: worst "
        f"{max(stops):.1f} ms over {len(stops)} fetches stopped with {figures['stop_after'] / (1 << 20):.0f} MiB in "
        "the temporary file; per stop " + ", ".join(f"{ms:.1f}" for ms in stops) + " ms.",
        f"- {verdict(rss_mib <= RSS_TARGET_MIB)}: the window's process stays under {RSS_TARGET_MIB} MiB of "
        f"resident memory: peak {rss_mib:.1f} MiB (VmHWM, the whole run).",
    ]


def section(command_line, when, revision, machine, build_label, figures):
    return [
        "## Fetching a large answer",
        "",
        "`fetch_bench PORT BYTES` opens the main window offscreen with empty settings and data folders and a "
        "proxy given by hand at a loopback server of bench/run, which answers every request with BYTES bytes "
        "(Content-Length given, a mebibyte at a time), and drives Get XML through the window's own controls.",
        "",
        *report_doc.run_lines(command_line, when, revision, machine, build_label, "; Qt offscreen platform"),
        f"- Whole fetch: {figures['bytes'] / (1 << 30):.0f} GiB from the click on Get XML until `IsOnline()` is "
        "false, Received.XML then checked for its size. GUI stall: the longest gap between ticks of a 10 ms "
        "timer on the GUI thread, from the click to idle; in brackets the GUI thread's own CPU time in that gap.",
        f"- Esc: {STOPS} fresh fetches, Esc pressed once the temporary file beside Received.XML holds "
        f"{figures['stop_after'] / (1 << 20):.0f} MiB, timed to `IsOnline()` false; Received.XML must be "
        "unchanged and the temporary file gone.",
        "- Peak resident memory: VmHWM of the window's process at the end (the server runs in bench/run's own "
        "process).",
        f"- The 1-minute load average was {figures['load'][0]:.2f} when the run began and {figures['load'][1]:.2f} "
        "when it ended (2 cores; the benchmark alone makes about 1). The machine is shared: a long gap with "
        "little GUI CPU time is other work keeping the thread off the processor, not the window.",
        "",
        "### Targets",
        "",
        *verdicts(figures),
        "",
    ]
