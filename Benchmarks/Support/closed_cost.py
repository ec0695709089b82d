"""What the closed program costs beside the bare Qt strip, on desktops with and without a window
manager and with other programs' windows: Benchmarks/closed-cost and Benchmarks/desktop-cost run it.

    closed_cost.py <program> <bare strip> --cases none:0,openbox:30 [--seconds S] [--rounds R]
                   [--before <program>] [--threads]

Each case is a window manager (none, or openbox) and a number of other top-level windows. In each
round of a case, side by side for the same seconds, each contender runs on an Xvfb display of its own
with that window manager and that many windows (a process holding ordinary 320 x 200 windows):
  - the bare Qt window of 120 x 22 repainting every 2 s (varnel-repaint-control);
  - the program with its default items, dropdown closed, as dropdown-cost starts it (its own HOME and
    session bus), and with --before a second build of it (an earlier one, to compare in one run).
Per contender it prints, per minute: CPU in ms, wake-ups (voluntary context switches), the CPU its
X server spent (the display's Xvfb, which serves that contender, the window manager and the idle
windows), the X requests it sent and how many of them were round trips (requests that wait for the
server's answer: reading the desktop's windows, properties, atoms, pixels), counted by the server's
RECORD extension; then the closed program / bare strip ratio. The summary gives each case's figures
and checks the goals of the program (not of --before): closed / bare strip at most 1.1 in every
case, at most 10 round trips a minute, and, per window manager, its CPU with the most windows within
10 % of its CPU with none. A missed goal is named and the exit status is 1.
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "App", "Tests", "EndToEnd"))
sys.path.insert(0, HERE)
import desktop  # noqa: E402
import varnel_driver  # noqa: E402

SAMPLING = "Varnel sampling"
WINDOW_MANAGERS = {"none": None, "openbox": ["openbox", "--sm-disable"]}
GOAL_RATIO = 1.1
GOAL_ROUND_TRIPS = 10
GOAL_GROWTH = 0.10


def threads(pid):
    """Per thread: name, CPU in ns and voluntary context switches; none once the process ended."""
    found = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return found
    for tid in tids:
        folder = f"/proc/{pid}/task/{tid}"
        try:
            with open(f"{folder}/schedstat") as f:
                cpu = int(f.read().split()[0])
            with open(f"{folder}/status") as f:
                wakes = next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches:"))
            with open(f"{folder}/comm") as f:
                name = f.read().strip()
        except (FileNotFoundError, ProcessLookupError):
            continue
        found[tid] = (name, cpu, wakes)
    return found


def cost(before, after, minutes):
    """The whole process's CPU (ms) and wake-ups a minute, and the same per thread."""
    rows = []
    for tid, (name, cpu, wakes) in after.items():
        _, cpu0, wakes0 = before.get(tid, (name, 0, 0))
        rows.append((name, (cpu - cpu0) / 1e6 / minutes, (wakes - wakes0) / minutes))
    return sum(r[1] for r in rows), sum(r[2] for r in rows), rows


def furnish(session, manager, windows):
    """Starts the window manager and the other windows on the session's display."""
    if manager:
        process = session.start_client(manager)

        def ready():
            if process.poll() is not None:
                raise varnel_driver.DriverError(f"the window manager ended with status {process.returncode}")
            return session.x("wmctrl", "-m", check=False).startswith("Name:") and session.window_manager_lists()

        varnel_driver.wait_until(ready, 60, 0.2, "the window manager")
    if windows:
        holder = desktop.top_windows(session.display, windows)
        session.clients.append(holder)
        if holder.stdout.readline().strip() != b"ready":
            raise varnel_driver.DriverError("the other windows did not show")


def window_of(display, pid):
    """A window of process `pid` on `display` (by _NET_WM_PID); none when it has none."""
    x = varnel_driver._Display.of(display)
    return next((wid for wid in x.tree() if x.numbers(wid, "_NET_WM_PID")[:1] == [pid]), None)


class Contender:
    def __init__(self, title, session, pid, program):
        self.title, self.session, self.pid, self.program = title, session, pid, program


def start_contenders(programs, control, manager, windows, artifacts):
    contenders = []
    yardstick = varnel_driver.Session(None)
    contenders.append(Contender("bare Qt 120 x 22 repainted every 2 s", yardstick, None, False))
    yardstick.start_display()
    yardstick.start_bus()
    furnish(yardstick, manager, windows)
    bare = yardstick.start_client([control, "120", "22", "2000"])
    contenders[0].pid = bare.pid
    for label, program in programs:
        session = varnel_driver.Session(program, [], artifacts=os.path.join(artifacts, label),
                                        window_manager=manager,
                                        before_program=lambda s: furnish(s, None, windows))
        contenders.append(Contender(f"VarnelZuvuz{' ' + label if label else ''}, default items, closed", session,
                                    None, True))
        session.start()
        session.wait_for_strip()
        contenders[-1].pid = session.app.pid
    return contenders


def measure_round(contenders, seconds, show_threads):
    time.sleep(8)  # the first passes and the first drawing
    recorders = []
    for contender in contenders:
        window = window_of(contender.session.display, contender.pid)
        recorders.append(desktop.Requests(contender.session.display, window) if window else None)
    before = [(threads(c.pid), threads(c.session.xvfb.pid)) for c in contenders]
    began = time.monotonic()
    time.sleep(seconds)
    after = [(threads(c.pid), threads(c.session.xvfb.pid)) for c in contenders]
    minutes = (time.monotonic() - began) / 60
    counts = [recorder.stop() if recorder else {} for recorder in recorders]
    figures = []
    for contender, (own0, server0), (own1, server1), counted, recorder in zip(contenders, before, after, counts,
                                                                               recorders):
        if not own1 or (contender.program and contender.session.app.poll() is not None):
            raise varnel_driver.DriverError(f"{contender.title} ended during the round")
        cpu, wakes, rows = cost(own0, own1, minutes)
        server, _, _ = cost(server0, server1, minutes)
        requests = sum(counted.values()) / minutes
        trips = desktop.reads(counted) / minutes
        commonest = sorted(counted.items(), key=lambda item: -item[1])[:6]
        named = ", ".join(f"{recorder.name(k)} {n / minutes:.0f}" for k, n in commonest) if recorder else "-"
        figures.append({"cpu": cpu, "wakes": wakes, "server": server, "requests": requests, "trips": trips,
                        "rows": rows, "named": named, "counted": recorder is not None})
    load = " ".join(open("/proc/loadavg").read().split()[:3])
    print(f"  {minutes * 60:.0f} s, load average {load}")
    print(f"  {'contender':<48} {'CPU ms/min':>10} {'wake-ups':>9} {'X server':>9} {'requests':>9} "
          f"{'round trips':>11}   (per minute)")
    for contender, got in zip(contenders, figures):
        requests = f"{got['requests']:>9.0f} {got['trips']:>11.1f}" if got["counted"] else f"{'-':>9} {'-':>11}"
        print(f"  {contender.title:<48} {got['cpu']:>10.1f} {got['wakes']:>9.0f} {got['server']:>9.1f} {requests}")
        if contender.program and show_threads:
            for name, thread_cpu, thread_wakes in sorted(got["rows"], key=lambda r: -r[1]):
                if thread_cpu >= 0.01 or thread_wakes:
                    print(f"    thread {name!r:<41} {thread_cpu:>10.2f} {thread_wakes:>9.0f}")
        print(f"    its commonest requests: {got['named']}")
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("control")
    parser.add_argument("--cases", default="none:0")
    parser.add_argument("--seconds", type=float, default=180)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--before")
    parser.add_argument("--threads", action="store_true")
    parser.add_argument("--artifacts", default=os.path.join(ROOT, "build", "closed-cost"))
    options = parser.parse_args()
    programs = [("", os.path.abspath(options.program))]
    if options.before:
        programs = [("(this build)", programs[0][1]), ("(before)", os.path.abspath(options.before))]
    cases = []
    for case in options.cases.split(","):
        manager, windows = case.split(":")
        cases.append((manager, int(windows)))
    results = {}
    for manager, windows in cases:
        for number in range(1, options.rounds + 1):
            print(f"{'no window manager' if manager == 'none' else manager}, {windows} other windows, "
                  f"round {number}:", flush=True)
            contenders = []
            try:
                contenders = start_contenders(programs, os.path.abspath(options.control), WINDOW_MANAGERS[manager],
                                              windows, options.artifacts)
                figures = measure_round(contenders, options.seconds, options.threads)
            except varnel_driver.DriverError as error:
                print(f"closed-cost: {error}; NOT MEASURED")
                sys.exit(1)
            finally:
                for contender in reversed(contenders):
                    contender.session.stop()
            strip = figures[0]["cpu"]
            for (label, _), got in zip(programs, figures[1:]):
                ratio = got["cpu"] / strip
                sampling = sum(r[1] for r in got["rows"] if r[0] == SAMPLING) / strip
                print(f"  closed {label or 'program'} / bare strip: {ratio:.2f} (its sampling thread / bare strip "
                      f"{sampling:.2f}, the rest of it / bare strip {ratio - sampling:.2f})", flush=True)
                entry = results.setdefault((manager, windows, label), [])
                entry.append(got | {"ratio": ratio, "sampling": sampling})
    print()
    print(f"{'desktop':<28} {'program':<14} {'CPU ms/min':>10} {'wake-ups':>9} {'X server':>9} {'requests':>9} "
          f"{'round trips':>11} {'/ bare strip':>13}")
    mean = lambda rows, key: sum(r[key] for r in rows) / len(rows)
    for (manager, windows, label), rows in results.items():
        place = f"{'no window manager' if manager == 'none' else manager}, {windows} windows"
        ratios = " ".join(f"{r['ratio']:.2f}" for r in rows)
        print(f"{place:<28} {label or 'program':<14} {mean(rows, 'cpu'):>10.1f} {mean(rows, 'wakes'):>9.0f} "
              f"{mean(rows, 'server'):>9.1f} {mean(rows, 'requests'):>9.0f} {mean(rows, 'trips'):>11.1f} "
              f"{mean(rows, 'ratio'):>6.2f} ({ratios})")
    missed = []
    label = programs[0][0]
    for manager, windows in cases:
        rows = results[(manager, windows, label)]
        place = f"{'no window manager' if manager == 'none' else manager} with {windows} windows"
        if mean(rows, "ratio") > GOAL_RATIO:
            missed.append(f"closed / bare strip {mean(rows, 'ratio'):.2f} {place} (goal: at most {GOAL_RATIO})")
        if mean(rows, "trips") > GOAL_ROUND_TRIPS:
            missed.append(f"{mean(rows, 'trips'):.1f} round trips a minute {place} (goal: at most {GOAL_ROUND_TRIPS})")
    for manager in {m for m, _ in cases}:
        counts = sorted(w for m, w in cases if m == manager)
        if len(counts) < 2 or counts[0] != 0:
            continue
        none = mean(results[(manager, 0, label)], "cpu")
        most = mean(results[(manager, counts[-1], label)], "cpu")
        if most > none * (1 + GOAL_GROWTH):
            missed.append(f"{'no window manager' if manager == 'none' else manager}: {most:.1f} CPU ms/min with "
                          f"{counts[-1]} windows against {none:.1f} with none (goal: within {GOAL_GROWTH:.0%})")
    print(f"goals: closed / bare strip at most {GOAL_RATIO}, at most {GOAL_ROUND_TRIPS} round trips a minute, "
          f"CPU with the most windows within {GOAL_GROWTH:.0%} of none")
    for line in missed:
        print(f"GOAL MISSED: {line}")
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
