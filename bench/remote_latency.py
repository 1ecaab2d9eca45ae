#!/usr/bin/env python3
"""How fast a key bound to "holvena-pd7 --play ..." is heard: the time from
the command's exec to the audio callback that hands the clip's first
samples to the device, beside the in-process figure of the same plays (the
request reaching the running program to those samples), from one run of
the program with its latency trace.

    remote_latency.py PROGRAM [plays] [CLIENT]

Needs DISPLAY. The program runs hidden with SDL's disk driver writing to
a file (which paces its callback like a device), in private HOME, data
and runtime folders. CLIENT, when given, is timed the same way in the same
run. Prints one line per command: "<label> exec median p99 trigger median
p99 n" in milliseconds, after the line "true spawn-to-exit median p99 n" of
/bin/true, the floor any command pays on this machine at this moment."""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

program = sys.argv[1]
plays = int(sys.argv[2]) if len(sys.argv) > 2 else 100
clients = [("holvena-pd7", [program])] + ([(os.path.basename(sys.argv[3]), [sys.argv[3]])] if len(sys.argv) > 3 else [])

home = tempfile.mkdtemp(prefix="pd7-remote-bench-")
try:
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    trace = os.path.join(home, "trace.txt")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_RUNTIME_DIR=runtime,
               SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(home, "audio.raw"))
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    log = open(os.path.join(home, "program.log"), "w")
    running = subprocess.Popen([program, "-hide"], env=dict(env, PD7_LATENCY_TRACE=trace),
                               stdout=log, stderr=subprocess.STDOUT)
    sock = os.path.join(runtime, "holvena-pd7-control.sock")
    deadline = time.monotonic() + 60
    while not os.path.exists(sock):
        if time.monotonic() > deadline or running.poll() is not None:
            log.close()
            sys.exit("the program did not come up:\n" + open(log.name).read())
        time.sleep(0.05)
    # The first play opens the device: not counted.
    subprocess.run([program, "--play", "3600"], env=env, check=True)
    time.sleep(0.5)
    execs = {label: [] for label, _ in clients}
    rng = random.Random(7)
    for i in range(plays):
        for label, command in clients:
            mood = "3601" if i % 2 else "3600"
            t0 = time.monotonic_ns()  # CLOCK_MONOTONIC, as the trace
            pid = os.posix_spawn(command[0], command + ["--play", mood], env)
            _, status = os.waitpid(pid, 0)
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit("%s --play failed" % label)
            execs[label].append(t0)
            time.sleep(0.03 + rng.random() * 0.04)
    # What starting any program costs on this machine now: spawn and exit
    # of /bin/true.
    bare = []
    for _ in range(plays):
        t0 = time.monotonic_ns()
        os.waitpid(os.posix_spawn("/bin/true", ["/bin/true"], env), 0)
        bare.append((time.monotonic_ns() - t0) / 1e6)
    running.terminate()
    running.wait(30)
    log.close()

    requests, samples = [], []
    for line in open(trace):
        point, ns = line.split()
        if point == "2":
            requests.append(int(ns))
        elif point == "1":
            samples.append(int(ns))
    requests, samples = requests[1:], samples[1:]  # the first opened the device
    order = sorted((t, label) for label, ts in execs.items() for t in ts)
    if len(requests) != len(order) or len(samples) < len(order):
        sys.exit("trace has %d requests and %d clip starts for %d commands" % (len(requests), len(samples), len(order)))

    def first_after(t):
        return next(s for s in samples if s >= t)

    results = {label: ([], []) for label, _ in clients}
    for (t0, label), request in zip(order, requests):
        sound = first_after(request)
        results[label][0].append((sound - t0) / 1e6)
        results[label][1].append((sound - request) / 1e6)

    def p99(v):
        v = sorted(v)
        return v[int(0.99 * (len(v) - 1))]
    print("true spawn-to-exit %.2f %.2f n %d" % (statistics.median(bare), p99(bare), len(bare)))
    for label, (from_exec, from_request) in results.items():
        print("%s exec %.2f %.2f trigger %.2f %.2f n %d" % (
            label, statistics.median(from_exec), p99(from_exec), statistics.median(from_request), p99(from_request),
            len(from_exec)))
finally:
    shutil.rmtree(home, ignore_errors=True)
