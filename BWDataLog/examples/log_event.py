#!/usr/bin/python3
"""Logs one event through the data marshal on the session bus (python3-dbus),
for project "PayCalc": the sample project that ./scripts/run opens, so the
event shows in its tool window.

The LogData object lives as long as this connection: a client's objects are
released when it leaves the bus, so create the object once and keep the
connection open for every call.
"""
import dbus

bus = dbus.SessionBus()
marshal = bus.get_object("com.brackwell.BWDataLog", "/")
server = dbus.Interface(marshal, "com.brackwell.ComponentServer")
path = server.CreateObject("LogData")  # starts BWDataLog when it is not running
log = dbus.Interface(bus.get_object("com.brackwell.BWDataLog", path), "com.brackwell.BWDataLog.LogData")

# Machine facts 1 + 16 (operating system, user), then name/value pairs of variables.
variables = dbus.Array(["FileName", "april.csv", "Rows", dbus.Int32(42)], signature="v")
comment = log.LogEvent("17", "Payroll", "PayCalc", "Files", "Saved", "cmdSave_Click",
                       "", "Low", "1", "NoFlag", variables)
print("logged; comment written back as %r" % str(comment))

server.ReleaseObject(path)  # hands over what the marshal queued
