"""Runs a command once under GNU time and takes its peak memory: the peak resident set (`%M`) and
the peak of its anonymous memory, sampled from /proc/PID/status (RssAnon) while it runs. Resident
memory counts the pages of a file the command maps; anonymous memory is what it allocated itself,
the heap included.

GNU time starts the command from a process of its own, whose small memory is all the command
inherits; started from Python, the kernel would count this script's memory in the command's peak."""

import os
import signal
import subprocess
import time
from pathlib import Path

GNU_TIME = "/usr/bin/time"
SAMPLE_S = 0.005  # a spike shorter than this between two samples can be missed


def _child_of(parent):
    """The process whose parent is parent, or None while there is none yet."""
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            stat = Path(entry.path, "stat").read_bytes()
        except OSError:
            continue
        # After the command's name in brackets: its state, then its parent's id.
        if int(stat[stat.rindex(b")") + 2:].split()[1]) == parent:
            return int(entry.name)
    return None


def _rss_anon_kb(status_fd):
    """RssAnon from an open /proc/PID/status; None once the process has exited."""
    try:
        text = os.pread(status_fd, 8192, 0)
    except OSError:
        return None
    for line in text.splitlines():
        if line.startswith(b"RssAnon:"):
            return int(line.split()[1])
    return None


def run(command, env, stdout_path, stderr_path, timeout_s):
    """Runs command with standard output and error in the files given. Returns its exit code and
    standard error, or timed_out; on success also wall seconds and the peak resident and peak
    anonymous memory in KB."""
    times_path = Path(stderr_path).with_suffix(".time")
    with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
        timer = subprocess.Popen([GNU_TIME, "-f", "%e %M", "-o", str(times_path)] + [str(p) for p in command],
                                 stdout=out, stderr=err, env=env)
    started = time.monotonic()
    pid = None
    status_fd = None
    peak_anon = 0
    try:
        while timer.poll() is None:
            if time.monotonic() - started > timeout_s:
                os.kill(pid, signal.SIGKILL) if pid is not None else timer.kill()
                timer.wait()
                return {"timed_out": True}
            if pid is None and (pid := _child_of(timer.pid)) is not None:
                try:
                    status_fd = os.open(f"/proc/{pid}/status", os.O_RDONLY)
                except OSError:
                    pass  # it has already exited
            if status_fd is not None:
                peak_anon = max(peak_anon, _rss_anon_kb(status_fd) or 0)
            time.sleep(SAMPLE_S)
    finally:
        if status_fd is not None:
            os.close(status_fd)
    stderr = Path(stderr_path).read_text(errors="replace").strip()
    result = {"timed_out": False, "exit_code": timer.returncode, "stderr": stderr}
    fields = times_path.read_text().split()
    if len(fields) >= 2:
        result.update(wall_s=float(fields[-2]), rss_kb=int(fields[-1]), anon_kb=peak_anon)
    return result
