"""scripts/census-slurm on a one-node Slurm of the test's own: munge,
slurmctld and slurmd on 127.0.0.1, configured and kept in a temporary folder;
the array's merged total is the bytes of one census over all the soups, and
a task re-run alone gives them again. Every daemon the test starts is
stopped by its process id, whatever happens."""

import os
import shutil
import signal
import socket
import subprocess
import time
import unittest

import harness
from harness import kit, read, temp_dir

SOUPS = 300
SHARDS = 4
DAEMONS = ("munged", "mungekey", "slurmctld", "slurmd", "sbatch", "squeue", "sinfo", "scancel")


def find(name):
    """A program on PATH or in the sbin folders, or None."""
    return shutil.which(name) or next(
        (p for p in ("/usr/sbin/" + name, "/sbin/" + name) if os.access(p, os.X_OK)), None)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, timeout=60, daemons=()):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for name, proc in daemons:
            if proc.poll() is not None:
                raise AssertionError("%s ended (status %s) while waiting for %s" % (name, proc.returncode, what))
        if check():
            return
        time.sleep(0.2)
    raise AssertionError("timed out waiting for " + what)


@unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0,
                     "a private Slurm needs root (slurmd runs jobs as their user)")
@unittest.skipUnless(all(find(p) for p in DAEMONS),
                     "needs Debian's slurm-wlm and munge (scripts/debian-packages)")
class CensusSlurmTest(unittest.TestCase):
    def setUp(self):
        self.tmp = temp_dir()
        self.dir = self.tmp.__enter__()
        self.addCleanup(self.tmp.__exit__, None, None, None)
        self.daemons = []
        # Cleanups run last first: the daemons stop before the folder goes.
        self.addCleanup(self.stop_daemons)
        self.addCleanup(self.cancel_jobs)
        self.start_slurm()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def start(self, name, argv):
        log = open(self.path(name + ".out"), "wb")
        self.addCleanup(log.close)
        proc = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                start_new_session=True, env=self.env)
        self.daemons.append((name, proc))
        return proc

    def stop_daemons(self):
        for name, proc in reversed(self.daemons):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    def cancel_jobs(self):
        """Jobs still queued or running when a test fails (every job of this
        private cluster is the test's): cancelled by id and waited for, so
        that no job step outlives slurmd."""
        if not any(name == "slurmctld" and proc.poll() is None for name, proc in self.daemons):
            return
        try:
            jobs = [line.split()[0] for line in self.queue() if line.strip()]
            if jobs:
                subprocess.run([find("scancel"), *jobs], env=self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=30)
                wait_for("the cancelled jobs to end", lambda: not self.queue(), timeout=30)
        except (AssertionError, subprocess.TimeoutExpired):
            pass

    def queue(self):
        result = subprocess.run([find("squeue"), "-h", "-o", "%i %T"], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=30)
        return result.stdout.decode().split("\n") if result.stdout.strip() else []

    def start_slurm(self):
        d = self.dir
        for folder in ("munge", "state", "spool", "jobs"):
            os.mkdir(self.path(folder), 0o700)
        key = self.path("munge", "munge.key")
        subprocess.run([find("mungekey"), "--create", "--keyfile", key], check=True, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=60)
        os.chmod(key, 0o600)
        munge_socket = self.path("munge", "munge.socket")
        self.env = dict(os.environ, SLURM_CONF=self.path("slurm.conf"))
        for name in list(self.env):
            if name.startswith(("SLURM_", "SBATCH_", "SQUEUE_")) and name != "SLURM_CONF":
                del self.env[name]
        self.start("munged", [find("munged"), "--foreground", "--force", "--key-file", key,
                              "--socket", munge_socket, "--pid-file", self.path("munge", "munged.pid"),
                              "--log-file", self.path("munge", "munged.log"),
                              "--seed-file", self.path("munge", "munged.seed")])
        wait_for("munged's socket", lambda: os.path.exists(munge_socket), daemons=self.daemons)

        host = socket.gethostname().split(".")[0]
        cpus = max(2, min(4, os.cpu_count() or 1))
        conf = f"""\
ClusterName=tablife
SlurmctldHost={host}(127.0.0.1)
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={munge_socket}
StateSaveLocation={d}/state
SlurmdSpoolDir={d}/spool
SlurmctldPidFile={d}/slurmctld.pid
SlurmdPidFile={d}/slurmd.pid
SlurmctldLogFile={d}/slurmctld.log
SlurmdLogFile={d}/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
ReturnToService=2
MailProg=/bin/true
NodeName=tablife-node NodeAddr=127.0.0.1 NodeHostname={host} CPUs={cpus} State=UNKNOWN
PartitionName=census Nodes=tablife-node Default=YES MaxTime=INFINITE State=UP
"""
        with open(self.path("slurm.conf"), "w") as f:
            f.write(conf)
        self.start("slurmctld", [find("slurmctld"), "-D", "-i", "-f", self.path("slurm.conf")])
        self.start("slurmd", [find("slurmd"), "-D", "-N", "tablife-node", "-f", self.path("slurm.conf")])

        def node_idle():
            result = subprocess.run([find("sinfo"), "-h", "-N", "-o", "%T"], env=self.env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=30)
            return result.stdout.decode().strip() == "idle"
        try:
            wait_for("the node to come up idle", node_idle, timeout=90, daemons=self.daemons)
        except AssertionError as e:
            raise AssertionError("%s\n%s" % (e, self.logs())) from None

    def logs(self):
        text = ""
        for name in ("slurmctld.log", "slurmd.log", "slurmctld.out", "slurmd.out", "munged.out"):
            if os.path.exists(self.path(name)):
                text += "--- %s\n%s\n" % (name, read(self.dir, name).decode(errors="replace")[-3000:])
        return text

    def census_slurm(self, *args):
        script = os.path.abspath(os.path.join(harness.ARGS.source, "scripts", "census-slurm"))
        env = dict(self.env, TABLIFE_KIT=os.path.abspath(harness.ARGS.kit))
        result = subprocess.run([script, "--wait", *args], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=300, cwd=self.dir)
        out = result.stdout.decode()
        self.assertEqual(result.returncode, 0, out + result.stderr.decode() + self.logs())
        return out

    def test_the_array_merged_is_one_census_and_a_task_reruns_alone(self):
        d = self.dir
        kit("census", "B3/S23", "--soups", str(SOUPS), "--jobs", "2", "-o", "one.census", cwd=d, check=True)
        one = read(d, "one.census")

        out = self.census_slurm("B3/S23", str(SOUPS), str(SHARDS), self.path("jobs"), "--jobs", "1")
        for i in range(SHARDS):
            self.assertTrue(os.path.exists(self.path("jobs", "shard-%d.census" % i)), out)
        self.assertEqual(read(self.path("jobs"), "total.census"), one)
        # The soups split: 75 each, the seed ranges one after another.
        self.assertIn(b"@SEEDS 75-150\n", read(self.path("jobs"), "shard-1.census"))

        # A lost task, re-run alone with the line the script printed.
        rerun = next(line.strip() for line in out.splitlines() if "--tasks I" in line)
        self.assertIn("census-slurm --tasks I ", rerun)
        os.remove(self.path("jobs", "shard-2.census"))
        os.remove(self.path("jobs", "total.census"))
        shard_3 = os.stat(self.path("jobs", "shard-3.census")).st_mtime_ns
        self.census_slurm("--tasks", "2", "B3/S23", str(SOUPS), str(SHARDS), self.path("jobs"), "--jobs", "1")
        self.assertEqual(read(self.path("jobs"), "total.census"), one)
        self.assertEqual(os.stat(self.path("jobs", "shard-3.census")).st_mtime_ns, shard_3)


if __name__ == "__main__":
    harness.main()
