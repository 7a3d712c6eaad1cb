#!/usr/bin/python3
"""A plain bus client of the event-road benchmark (python3-dbus): creates its
LogData object, waits for "go" on standard input, makes its logging calls one
after another and writes one line per call to the file given:
"<seq> <call start, us since the epoch> <call time, ns>".

    bench_eventroad_client.py <client number> <calls> <output file>
"""
import sys
import time

import dbus

client, calls, output = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
bus = dbus.SessionBus()
server = dbus.Interface(bus.get_object("com.brackwell.BWDataLog", "/"), "com.brackwell.ComponentServer")
path = server.CreateObject("LogData")
log = dbus.Interface(bus.get_object("com.brackwell.BWDataLog", path), "com.brackwell.BWDataLog.LogData")
print("ready", flush=True)
sys.stdin.readline()

made = []
for seq in range(calls):
    variables = dbus.Array(["client", dbus.Int32(client), "seq", dbus.Int32(seq),
                            "strFile", "/home/user/report.txt", "dblRatio", dbus.Double(0.25),
                            "bPosted", dbus.Boolean(True)], signature="v")
    start_us = time.time_ns() // 1000
    began = time.perf_counter_ns()
    log.LogEvent("8191", "Bench App", "Bench Project", "Benchmark", "Event %d" % (seq % 50), "Main",
                 "A benchmark event", "Low", "1", "NoFlag", variables)
    made.append((start_us, time.perf_counter_ns() - began))
    if seq + 1 == calls // 2:
        print("half", flush=True)

with open(output, "w") as out:
    out.writelines("%d %d %d\n" % (seq, start, ns) for seq, (start, ns) in enumerate(made))
server.ReleaseObject(path)
