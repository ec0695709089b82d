"""The privileged helpers of the real program as they run on a machine without systemd: varnel-services
(root) serving the fan helper and the energy helper on their sockets under /run/varnel, a captured
machine's tree that the program's sensors read and the helpers drive, and a stand-in logind that puts
root at the console.

The program and the helpers meet at fixed paths under /run/varnel, so a scenario that uses them runs
in a mount namespace of its own with a private /run (see `in_private_run`): nothing of this machine's
/run is seen or changed.

The machine is the applesmc laptop of the Linux layer's fixtures (two fans with a mode and an rpm
target, which the fan helper drives through their files, the allow-list in the tree's /etc/varnel),
with the RAPL zones of the energy sampler's fixture, whose counters run on at a steady pace in files
that only their owner, another user, may read. The program runs without the capabilities that let
root read any file, so its sensors can read those counters only from the energy helper's snapshot.
"""

import json
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time

from varnel_driver import DriverError, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
FAN_SERVICE = "com.ostrand.VarnelZuvuz.helper"
ENERGY_SERVICE = "com.ostrand.VarnelZuvuz.energy"
RUN = "/run/varnel"
CONTROL = RUN + "/com.ostrand.VarnelZuvuz.services.sock"
PRIVATE_RUN = "VARNEL_E2E_PRIVATE_RUN"
# The owner of the counters' files: not root, so that root without its file capabilities may not read them.
COUNTERS_OWNER = 65534
# The capabilities the program runs without.
FILE_CAPABILITIES = "-dac_override,-dac_read_search"


def in_private_run():
    return os.environ.get(PRIVATE_RUN) == "1"


def private_run_command(command):
    """`command` in a new mount namespace whose /run is an empty tmpfs."""
    return ["unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
            'mount -t tmpfs -o mode=0755 varnel-run /run && exec "$@"', "sh", *command]


def tools(program):
    """The helpers' executables, from the build folder the program was built in."""
    build = os.path.dirname(os.path.dirname(os.path.abspath(program)))
    found = {
        "services": os.path.join(build, "Tools", "varnel-services", "varnel-services"),
        "fan": os.path.join(build, "FanHelper", "VarnelHelper"),
        "energy": os.path.join(build, "EnergyHelper", "VarnelEnergyHelper"),
        "sampler": os.path.join(build, "EnergyHelper", "varnel-energy-sampler"),
    }
    missing = [path for path in found.values() if not os.access(path, os.X_OK)]
    return found, missing


class RunningCounters:
    """Raises the package counters of the tree at a steady pace (µJ per second), replacing each file
    every 20 ms as the kernel's counters run on."""

    def __init__(self, zones):
        self.zones = zones
        self.stopping = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    @property
    def watts(self):
        return sum(rate for _, _, rate in self.zones) * 1e-6

    def run(self):
        begun = time.monotonic()
        while not self.stopping:
            seconds = time.monotonic() - begun
            for folder, start, rate in self.zones:
                following = os.path.join(folder, "energy_uj.next")
                with open(following, "w") as f:
                    f.write(f"{start + int(seconds * rate)}\n")
                os.chown(following, COUNTERS_OWNER, COUNTERS_OWNER)
                os.chmod(following, 0o400)
                os.rename(following, os.path.join(folder, "energy_uj"))
            time.sleep(0.02)

    def stop(self):
        self.stopping = True
        self.thread.join()


class HelperServices:
    """The supervisor with both helpers on the captured machine. Use as a context manager, inside a
    private /run.

    With `simulated_fans` the machine is the captured Intel laptop, which has no fans, and the fan
    helper drives the simulated controller of the M5 Max fixture instead, its values in a state file
    (`smc_state`): the layout `scripts/run --helpers` makes on a machine without fans."""

    def __init__(self, program, artifacts, simulated_fans=False):
        self.simulated_fans = simulated_fans
        if not in_private_run():
            raise DriverError("the helpers need a private /run")
        self.program = os.path.realpath(program)
        self.artifacts = os.path.abspath(artifacts)
        self.tools, missing = tools(program)
        if missing:
            raise DriverError(f"missing {missing}")
        self.base = tempfile.mkdtemp(prefix="varnel-e2e-helpers-")
        self.machine = os.path.join(self.base, "machine")
        self.counters = self.logind = self.bus = self.supervisor = None

    def path(self, name):
        return os.path.join(self.base, name)

    @property
    def hwmon(self):
        """The applesmc fans' folder in the tree."""
        return os.path.join(self.machine, "sys/devices/platform/applesmc.768/hwmon/hwmon1")

    def fan(self, name):
        with open(os.path.join(self.hwmon, name)) as f:
            return f.read().strip()

    def set_fan(self, name, value):
        """Writes a file of the fans' folder, as the controller would show a change."""
        with open(os.path.join(self.hwmon, name), "w") as f:
            f.write(value + "\n")

    @property
    def snapshot(self):
        return os.path.join(self.machine, "run/varnel/energy-counters")

    def program_environment(self):
        """What the program is given: the tree its sensors and its fan gate read."""
        return {"VARNEL_SENSORS_ROOT": self.machine}

    def launcher(self):
        """The program's prefix: root without the capabilities that read any file."""
        return ["setpriv", f"--inh-caps={FILE_CAPABILITIES}", f"--bounding-set={FILE_CAPABILITIES}", "--"]

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, kind, value, trace):
        self.stop()
        return False

    @property
    def smc_state(self):
        """The simulated controller's state file (with `simulated_fans`)."""
        return self.path("state/smc-state")

    def smc_offset(self, key):
        """Where the value bytes of `key` stand in the simulated controller's state file, or None."""
        try:
            with open(self.smc_state, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None
        if len(data) < 20 or struct.unpack_from("<I", data, 0)[0] != 0x564E534D:
            return None
        code = int.from_bytes(key.encode("ascii"), "big")
        for i in range(struct.unpack_from("<I", data, 4)[0]):
            offset = 20 + 36 * i
            if struct.unpack_from("<I", data, offset)[0] == code:
                return offset + 4
        return None

    def smc_value(self, key):
        """The 32 value bytes of `key` ("F0Tg") in the simulated controller's state file, or None while
        the file or the key is not there. The file is the controller's shared table: a header (magic,
        key count, exchanges, write count), then per key its code and 32 value bytes."""
        offset = self.smc_offset(key)
        if offset is None:
            return None
        with open(self.smc_state, "rb") as f:
            f.seek(offset)
            return f.read(32)

    def set_smc_float(self, key, value):
        """Sets a "flt " key of the simulated controller while its helper runs, as the fan would
        change its speed."""
        offset = self.smc_offset(key)
        if offset is None:
            raise DriverError(f"no key {key} in the simulated controller")
        with open(self.smc_state, "r+b") as f:
            f.seek(offset)
            f.write(struct.pack("<f", value))

    def smc_float(self, key):
        """The value of a "flt " key of the simulated controller, or None."""
        value = self.smc_value(key)
        return struct.unpack_from("<f", value)[0] if value else None

    def make_machine(self):
        fixtures = os.path.join(SOURCE, "Platform", "Linux", "Tests", "Fixtures")
        captured = "sensors-intel-laptop" if self.simulated_fans else "sensors-intel-mac"
        shutil.copytree(os.path.join(fixtures, captured), self.machine, symlinks=True)
        os.makedirs(os.path.join(self.machine, "etc/varnel"))
        shutil.copy(os.path.join(SOURCE, "Resources", "Helper", "fan-control.json"),
                    os.path.join(self.machine, "etc/varnel/fan-control.json"))
        powercap = os.path.join(self.machine, "sys/class/powercap")
        shutil.rmtree(powercap, ignore_errors=True)
        shutil.copytree(os.path.join(SOURCE, "EnergyHelper", "Sampler", "Tests", "Fixtures", "powercap"), powercap,
                        symlinks=True)
        # With a GPU whose states the sensors read, as the energy tests have it.
        if not self.simulated_fans:
            shutil.copytree(os.path.join(fixtures, "sensors-intel-laptop", "sys/class/drm"),
                            os.path.join(self.machine, "sys/class/drm"), symlinks=True)
        os.makedirs(os.path.join(self.machine, "run/varnel"))
        self.counters = RunningCounters([(os.path.join(powercap, "intel-rapl:0"), 71234567890, 12_500_000),
                                         (os.path.join(powercap, "intel-rapl-mmio:0"), 71234000001, 3_000_000)])

    def write(self, name, document, mode=0o644):
        with open(self.path(name), "w") as f:
            json.dump(document, f)
        os.chmod(self.path(name), mode)

    def configure(self):
        os.makedirs(self.path("bin"))
        sampler = self.path("bin/varnel-energy-sampler")
        shutil.copy(self.tools["sampler"], sampler)
        self.write("bin/varnel-energy-sampler.json",
                   {"powercapRoot": os.path.join(self.machine, "sys/class/powercap"), "snapshot": self.snapshot})
        if self.simulated_fans:
            os.makedirs(self.path("state"), exist_ok=True)
            fixture = self.path("m5-max.json")
            shutil.copy(os.path.join(SOURCE, "Platform", "Simulated", "Fixtures", "m5-max.json"), fixture)
            os.chmod(fixture, 0o644)
            self.write("helper.json", {"application": self.program, "backend": "simulated", "fixture": fixture,
                                       "stateFile": self.smc_state})
        else:
            self.write("helper.json", {"application": self.program, "sysfsRoot": self.machine,
                                       "allowList": os.path.join(self.machine, "etc/varnel/fan-control.json"),
                                       "cpuinfo": os.path.join(self.machine, "proc/cpuinfo"),
                                       "lock": self.path("helper.lock")})
        self.write("energy-helper.json", {"application": self.program, "sampler": sampler,
                                          "powercapRoot": os.path.join(self.machine, "sys/class/powercap")})
        fan = {"name": FAN_SERVICE, "socket": f"{RUN}/{FAN_SERVICE}.sock", "executable": self.tools["fan"],
               "arguments": [self.path("helper.json")], "log": os.path.join(self.artifacts, "fan-helper.log"),
               "afterEnd": [self.tools["fan"], "--restore-automatic", self.path("helper.json")]}
        energy = {"name": ENERGY_SERVICE, "socket": f"{RUN}/{ENERGY_SERVICE}.sock",
                  "executable": self.tools["energy"], "arguments": [self.path("energy-helper.json")],
                  "log": os.path.join(self.artifacts, "energy-helper.log")}
        self.write("services.json", {"application": self.program, "control": CONTROL,
                                     "registry": self.path("state/services.json"), "services": [fan, energy]})

    def start_logind(self):
        """A private bus with the stand-in logind, for the helpers' question who is at the console."""
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = self.bus.stdout.readline().decode().strip()
        if not address:
            raise DriverError("dbus-daemon did not report an address")
        script = os.path.join(SOURCE, "App", "System", "Tests", "Support", "fake_system_services.py")
        self.logind = subprocess.Popen(["/usr/bin/python3", script],
                                       env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address, FAKE_CONSOLE_UID="0"),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.logind.stdout.readline().decode().strip()
        if line != "ready":
            raise DriverError(f"the stand-in logind did not start: {line!r}")
        return address

    def start(self):
        self.make_machine()
        self.configure()
        os.makedirs(RUN, mode=0o755, exist_ok=True)
        address = self.start_logind()
        self.supervisor_log = open(os.path.join(self.artifacts, "supervisor.log"), "wb")
        environment = {"PATH": "/usr/bin:/bin", "DBUS_SYSTEM_BUS_ADDRESS": address}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                environment[name] = os.environ[name]
        self.supervisor = subprocess.Popen([self.tools["services"], self.path("services.json")], env=environment,
                                           stdout=self.supervisor_log, stderr=self.supervisor_log)
        wait_until(lambda: os.path.exists(CONTROL), 20, 0.1, "the supervisor's control socket")

    def command(self, verb, service):
        """Root's command line on a service ("approve", "deny", "forget"): its exit status."""
        return subprocess.run([self.tools["services"], verb, service, self.path("services.json")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def sampler_runs(self):
        sampler = self.path("bin/varnel-energy-sampler")
        for entry in os.listdir("/proc"):
            try:
                if entry.isdigit() and os.readlink(f"/proc/{entry}/exe") == sampler:
                    return True
            except OSError:
                pass
        return False

    def snapshot_is_fresh(self):
        try:
            with open(self.snapshot) as f:
                taken = int(f.read().split()[2])
        except (OSError, ValueError, IndexError):
            return False
        return (time.clock_gettime_ns(time.CLOCK_BOOTTIME) - taken) < 5e9

    def stop(self):
        if self.supervisor is not None and self.supervisor.poll() is None:
            self.supervisor.terminate()
            try:
                self.supervisor.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.supervisor.kill()
                self.supervisor.wait()
        for process in (self.logind, self.bus):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.counters is not None:
            self.counters.stop()
        if getattr(self, "supervisor_log", None):
            self.supervisor_log.close()
        shutil.rmtree(self.base, ignore_errors=True)
