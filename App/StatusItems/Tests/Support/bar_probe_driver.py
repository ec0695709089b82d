#!/usr/bin/python3
"""Runs the placement probe's scenarios as an outside driver would and judges their lines.

Usage: bar_probe_driver.py PROGRAM

Every run gets a temporary XDG_CONFIG_HOME (shared by the scenarios that build on one another) and
the offscreen platform. Each stdout line is parsed with json, keeping the members' order, and
checked against the checkpoint's member order; the exit statuses, orders and saved keys are checked
against what the scenarios promise. Exits 0 when everything holds, 1 with the failures listed.
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time

# Waits are stretched by this factor where the machine is slow or busy (scripts/test sets it).
TIME_SCALE = float(os.environ.get("VARNEL_E2E_TIME_SCALE", "1"))

MEMBERS = ["name", "order", "hidden", "frames", "keys", "applied", "kept", "recreated", "reordered", "modules"]
REQUIRED = {"name", "hidden", "frames", "keys", "applied", "reordered"}
POSITION = "NSStatusItem Preferred Position "

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


class Members(dict):
    """A JSON object that remembers its members as written: their names in order, and whether a
    name came twice."""

    def __init__(self, pairs):
        super().__init__(pairs)
        self.names = [name for name, _ in pairs]
        self.repeated = len(set(self.names)) != len(self.names)


def parse(line, where):
    try:
        members = json.loads(line, object_pairs_hook=Members)
    except ValueError as error:
        failures.append(f"{where}: not JSON ({error}): {line!r}")
        return None
    if not isinstance(members, Members):
        failures.append(f"{where}: not an object: {line!r}")
        return None
    return members


def checkpoint(line, where):
    """The checkpoint as a dict, after checking member order, required members and no nulls."""
    members = parse(line, where)
    if members is None:
        return None
    names = members.names
    check(names == [m for m in MEMBERS if m in names] and set(names) <= set(MEMBERS),
          f"{where}: members out of order or unknown: {names}")
    check(REQUIRED <= set(names), f"{where}: required members missing: {sorted(REQUIRED - set(names))}")
    check(all(value is not None for value in members.values()), f"{where}: a member is null: {line}")
    check(not members.repeated and not members["frames"].repeated and not members["keys"].repeated,
          f"{where}: a repeated member: {line}")
    check(all(isinstance(f, list) and len(f) == 2 for f in members["frames"].values()), f"{where}: frames {line}")
    check(" " not in line.replace('"taken out"', "").replace('"next change"', ""), f"{where}: not compact: {line}")
    return members


def defaults_file(home):
    return os.path.join(home, "com.ostrand.VarnelZuvuz", "defaults.json")


def read_defaults(home):
    try:
        with open(defaults_file(home), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def write_defaults(home, values):
    os.makedirs(os.path.dirname(defaults_file(home)), mode=0o700, exist_ok=True)
    with open(defaults_file(home), "w", encoding="utf-8") as f:
        json.dump(values, f)


def run(program, home, arguments, timeout=None, limit=120):
    """Runs the program to its end; (status, stdout lines)."""
    env = {"QT_QPA_PLATFORM": "offscreen", "XDG_CONFIG_HOME": home, "HOME": home, "LC_ALL": "C.UTF-8",
           "PATH": "/usr/bin:/bin"}
    if timeout is not None:
        env["VARNEL_PROBE_TIMEOUT"] = str(timeout)
    done = subprocess.run([program, *arguments], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          timeout=limit * TIME_SCALE)
    return done.returncode, done.stdout.decode("utf-8").splitlines()


def probe(program, home, scenario, prefix, *extra, timeout=None):
    return run(program, home, ["-barProbe", scenario, "-barProbePrefix", prefix, *extra], timeout=timeout)


def scenario_lines(program, home, scenario, prefix, expected):
    """Runs a scenario; checks status 0, the checkpoint names and orders; answers the checkpoints."""
    status, lines = probe(program, home, scenario, prefix)
    check(status == 0, f"{scenario}: status {status}")
    points = [checkpoint(line, f"{scenario} line {i + 1}") for i, line in enumerate(lines)]
    points = [p for p in points if p is not None]
    check([p["name"] for p in points] == [name for name, _ in expected],
          f"{scenario}: checkpoints {[p['name'] for p in points]}")
    for point, (name, order) in zip(points, expected):
        if order is not None:
            check(point.get("order") == order, f"{scenario} {name}: order {point.get('order')}, wanted {order}")
    return points


def blocks_sigterm(pid):
    """Whether process `pid` has SIGTERM blocked (its SigBlk mask in /proc)."""
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith("SigBlk:"):
                    return int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)) != 0
    except OSError:
        pass
    return False


def normal_application_run(program, home, arguments):
    """What the arguments start, as a text when it is not the normal application (which keeps
    running, prints nothing on standard output and ends with status 0 on SIGTERM), else None."""
    env = {"QT_QPA_PLATFORM": "offscreen", "XDG_CONFIG_HOME": home, "HOME": home, "PATH": "/usr/bin:/bin"}
    with tempfile.TemporaryFile() as errors:
        child = subprocess.Popen([program, *arguments], env=env, stdout=subprocess.PIPE, stderr=errors)
        # SIGTERM only once the program takes it (it blocks the signal first thing in main(), to
        # read it in its event loop): before that, on a busy machine, it would kill the program.
        deadline = time.monotonic() + 60 * TIME_SCALE
        while child.poll() is None and not blocks_sigterm(child.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(3)
        running = child.poll() is None
        child.send_signal(signal.SIGTERM)
        try:
            output, _ = child.communicate(timeout=60 * TIME_SCALE)
        except subprocess.TimeoutExpired:
            child.kill()
            output, _ = child.communicate()
            status = "did not end within %d s of SIGTERM" % (60 * TIME_SCALE)
        else:
            status = f"ended with {child.returncode}"
        if running and output == b"" and child.returncode == 0:
            return None
        errors.seek(0)
        tail = errors.read().decode(errors="replace").strip().splitlines()[-3:]
        return (f"{'running' if running else 'already ended'} 3 s after its start, {status}, "
                f"standard output {output[:200]!r}, last lines of standard error {tail}")


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="varnel-probe-") as home:
        prefix = "VarnelProbeDriver"
        launch = scenario_lines(program, home, "simple-launch", prefix, [("launched", ["cpu", "memory", "disks"])])
        for point in launch:
            check("modules" not in point, "simple-launch: has modules")
            check(point["hidden"] is False and point["applied"] is True, f"simple-launch: {point}")
            check(set(point["frames"]) == {"cpu", "memory", "disks"}, f"simple-launch frames: {point['frames']}")

        drop = scenario_lines(program, home, "simple-drop", prefix,
                              [("launched", ["cpu", "memory", "disks"]), ("dropped", ["cpu", "disks", "memory"])])
        if len(drop) == 2:
            recreated = drop[1].get("recreated")
            check(isinstance(recreated, list) and set(recreated) <= {"cpu", "memory", "disks"},
                  f"simple-drop: recreated {recreated}")
            check("recreated" not in drop[0] and "kept" not in drop[0], "simple-drop launched: kept or recreated")

        drag = scenario_lines(program, home, "drag", prefix,
                              [("launched", ["cpu", "memory", "disks"]), ("adopted", None),
                               ("next change", ["memory", "cpu", "disks", "network"])])
        if len(drag) == 3:
            check(drag[1]["reordered"] == [["memory", "cpu", "disks"]], f"drag adopted: {drag[1]['reordered']}")
            check(drag[2]["reordered"] == [["memory", "cpu", "disks"]], f"drag next change: {drag[2]['reordered']}")

        combined = scenario_lines(program, home, "combined-launch", prefix,
                                  [("launched", ["combined", "disks", "memory"])])
        for point in combined:
            check(set(point.get("modules", [])) <= {"cpu", "memory", "network", "disks", "weather"},
                  f"combined-launch modules: {point.get('modules')}")
        dropped = scenario_lines(program, home, "combined-drop", prefix,
                                 [("launched", ["combined", "disks", "memory"]),
                                  ("dropped", ["disks", "combined", "memory"])])
        if len(dropped) == 2:
            check(isinstance(dropped[1].get("kept"), bool), "combined-drop: kept missing")
        stored = read_defaults(home).get(prefix + ".modules")
        check(isinstance(stored, list) and stored[:1] == ["disks"], f"combined-drop stored {stored}")
        scenario_lines(program, home, "combined-relaunch", prefix, [("launched", ["disks", "combined", "memory"])])
        of_two = scenario_lines(program, home, "combined-of-two", prefix,
                                [("launched", ["combined", "disks"]), ("taken out", ["cpu", "memory", "disks"])])
        if len(of_two) == 2:
            check(isinstance(of_two[1].get("kept"), bool), "combined-of-two: kept missing")

        # Foreign: only its one line; the saved position only when the key is a strict number. The
        # first run is cut short by an injected 1 s time-out.
        status, lines = probe(program, home, "foreign", prefix, "-barProbeKey", "120.5", timeout=1)
        check(status == 2 and lines == ['{"foreign":true}', '{"timeout":true}'], f"foreign, 1 s: {status} {lines}")
        check(read_defaults(home).get(POSITION + prefix + ".foreign") == 120.5, "foreign: 120.5 not stored")
        other = "VarnelProbeBlank"
        status, lines = probe(program, home, "foreign", other, "-barProbeKey", " 120.5", timeout=1)
        check(status == 2, f"foreign, blank key: status {status}")
        check(POSITION + other + ".foreign" not in read_defaults(home), "foreign: ' 120.5' stored")
        status, lines = probe(program, home, "foreign", prefix)
        check(status == 0 and lines == ['{"foreign":true}'], f"foreign: {status} {lines}")

        # Of two -barProbe the first counts.
        status, lines = run(program, home, ["-barProbe", "simple-launch", "-barProbePrefix", prefix,
                                            "-barProbe", "cleanup"])
        check(status == 0 and len(lines) == 1 and json.loads(lines[0])["name"] == "launched",
              f"two -barProbe: {status} {lines}")

        # Cleanup: every key holding the prefix anywhere goes; the others stay.
        values = read_defaults(home)
        values["Before." + prefix + ".middle"] = 1
        values["Unrelated.key"] = 2
        write_defaults(home, values)
        check(any(prefix in key for key in values), "cleanup: nothing to remove")
        status, lines = probe(program, home, "cleanup", prefix)
        check(status == 0 and lines == [], f"cleanup: {status} {lines}")
        left = read_defaults(home)
        check(not any(prefix in key for key in left), f"cleanup left {[k for k in left if prefix in k]}")
        check(left.get("Unrelated.key") == 2, "cleanup removed an unrelated key")

        # Not a probe: the normal application starts and prints nothing.
        for arguments in (["-barProbe", "Drag", "-barProbePrefix", prefix],
                          ["-barProbe", "drag", "-barProbePrefix", "Probe"],
                          ["-barProbe", "drag", "-barProbePrefix"],
                          ["-barProbePrefix", prefix, "-barProbe"]):
            with tempfile.TemporaryDirectory(prefix="varnel-app-") as app_home:
                found = normal_application_run(program, app_home, arguments)
                check(found is None, f"not the normal app: {arguments}: {found}")

    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
