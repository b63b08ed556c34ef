#!/bin/sh
# The Wine prefix and session the Windows tests run in.
#   wine-session.sh prepare|start|stop WINE WINESERVER
# WINEPREFIX and the rest of Wine's environment come from the caller.
#
# prepare: creates the prefix (its log goes to $WINEPREFIX.log), turns off
# the crash dialog, and waits for the server to write the registry out.
#
# start, stop: the first program of a Wine session starts helper processes
# (services.exe, winedevice.exe, ...) that live as long as the session and
# inherit that program's standard output and error. Were that a test, CTest
# would wait on the test's pipes until the whole session ended, after every
# test. Started here, detached from all pipes, the session outlives each
# test instead and ends 60 seconds after the last program, or at "stop".
set -u
wine=$2
wineserver=$3
case "$1" in
  prepare)
    if ! { "$wine" wineboot --init &&
           "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f &&
           "$wineserver" -w; } >"$WINEPREFIX.log" 2>&1; then
      cat "$WINEPREFIX.log" >&2
      exit 1
    fi
    ;;
  start)
    "$wineserver" -p60 </dev/null >/dev/null 2>&1  # already running: nothing to do
    exec "$wine" wineboot </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1
    exit 0
    ;;
  *)
    exit 2
    ;;
esac
