#!/usr/bin/env python3
"""Times how long the window's program lives after its window has gone.

Starts a private X server (Xvfb) with a window manager (openbox, when installed) on a free
display, runs quiverleaf-window there with fresh settings and data folders, presses Esc in
the idle window and measures two spans per run: from the key press until the window is no
longer shown (the closing saves), and from then until the process has ended. Prints every
run, the medians and the worst, and PASS or FAIL against 300 ms for the second span.

Needs Xvfb and xdotool; uses only the Python standard library.
    bench/window_exit.py build/bin/quiverleaf-window [--runs 10] [--display :82]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TARGET_MS = 300


def wait_for(condition, timeout=10.0, step=0.002):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(step)
    return False


def shown_window(env, pid):
    found = subprocess.run(["xdotool", "search", "--pid", str(pid), "--onlyvisible", "--name", "^Quiverleaf$"],
                           env=env, capture_output=True, text=True)
    ids = found.stdout.split()
    return ids[-1] if ids else None


def one_run(program, env):
    with tempfile.TemporaryDirectory() as home:
        run_env = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                       XDG_DATA_HOME=os.path.join(home, "data"))
        process = subprocess.Popen([program], env=run_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = None
        if not wait_for(lambda: (window := shown_window(run_env, process.pid)) is not None):
            process.kill()
            raise RuntimeError("the window did not show")
        window = shown_window(run_env, process.pid)
        time.sleep(0.5)  # let the window settle (focus, first paint)
        pressed = time.monotonic()
        subprocess.run(["xdotool", "key", "--window", window, "Escape"], env=run_env, check=True)
        if not wait_for(lambda: shown_window(run_env, process.pid) is None):
            process.kill()
            raise RuntimeError("the window did not close")
        gone = time.monotonic()
        process.wait(timeout=30)
        ended = time.monotonic()
        return (gone - pressed) * 1000, (ended - gone) * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--display", default=":82")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed")

    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["DISPLAY"] = args.display
    server = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    manager = None
    try:
        time.sleep(1)
        if shutil.which("openbox"):
            manager = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        closing, ending = [], []
        for run in range(args.runs):
            saved, lived = one_run(os.path.abspath(args.program), env)
            closing.append(saved)
            ending.append(lived)
            print(f"run {run + 1}: Esc to window gone {saved:.1f} ms, window gone to process end {lived:.1f} ms")
        print(f"Esc to window gone: median {statistics.median(closing):.1f} ms, worst {max(closing):.1f} ms")
        print(f"window gone to process end: median {statistics.median(ending):.1f} ms, worst {max(ending):.1f} ms")
        verdict = "PASS" if max(ending) <= TARGET_MS else "FAIL"
        print(f"{verdict}: the process ends within {TARGET_MS} ms of its window closing (worst {max(ending):.1f} ms)")
    finally:
        for process in (manager, server):
            if process:
                process.terminate()
                process.wait()


if __name__ == "__main__":
    main()
