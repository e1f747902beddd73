#!/usr/bin/env python3
"""A small instrument on a pseudo-terminal, linked as a COM port of the build's wine prefix, so that a
serial resource can be opened end to end without serial hardware.

    pty_instrument.py start <dosdevices link> <state dir>   starts it in the background
    pty_instrument.py stop <dosdevices link> <state dir>    stops the one started there

It answers "*IDN?", "*OPC?", "*ESE?", "*SRE?", the over-voltage levels ("VOLT:PROT?", "VOLT:PROT? MAX") that
Initialize reads for each phase, "TRAC:DATA?" (a definite-length block), "SYST:CHAS?", "SYST:TEMP?" and,
late, "SYST:VERS?", the queries of one line in one message joined by ";" (as a driver getting back in
step asks them: "*IDN?;*ESE?;*ESE?"), and appends each line it receives to <state dir>/lines.log together
with the line settings the port had at that moment: speed, data bits, parity, stop bits, flow control.
"""
import os
import pty
import select
import signal
import sys
import termios
import time

# The data of the block "TRAC:DATA?" answers: the bytes that end or split a line on a serial port.
BLOCK = b"a\nb\r\x00c"

# The answer of each query it knows.
ANSWERS = {
    b"*IDN?": b"Zelkor,1853eY,SN9,1.0",
    b"*OPC?": b"1",
    b"*ESE?": b"0",
    b"*SRE?": b"0",
    b"VOLT:PROT?": b"600",
    b"VOLT:PROT? MAX": b"600",
    b"TRAC:DATA?": b"#16" + BLOCK,
    b"SYST:CHAS?": b"4",
    b"SYST:TEMP?": b"31.5",
    b"SYST:VERS?": b"1999.0",
}

# How late "SYST:VERS?" is answered.
LATE_SECONDS = 0.8

SPEEDS = {getattr(termios, "B%d" % b): b for b in (300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400)}
BITS = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}


def settings(fd):
    iflag, _, cflag, _, ispeed, _, _ = termios.tcgetattr(fd)
    parity = "none" if not cflag & termios.PARENB else ("odd" if cflag & termios.PARODD else "even")
    flow = "rtscts" if cflag & termios.CRTSCTS else ("xonxoff" if iflag & termios.IXON else "none")
    stop = 2 if cflag & termios.CSTOPB else 1
    return "%s\t%d\t%s\t%d\t%s" % (SPEEDS.get(ispeed, ispeed), BITS[cflag & termios.CSIZE], parity, stop, flow)


def serve(link, state):
    master, slave = pty.openpty()
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    with open(os.path.join(state, "pid"), "w") as f:
        f.write(str(os.getpid()))
    log = open(os.path.join(state, "lines.log"), "ab", buffering=0)
    pending = b""
    deadline = time.time() + 1800  # never outlives a forgotten stop by long
    while time.time() < deadline:
        ready, _, _ = select.select([master], [], [], 0.5)
        if not ready:
            continue
        try:
            pending += os.read(master, 4096)
        except OSError:
            time.sleep(0.05)
            continue
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            line = line.rstrip(b"\r")
            log.write(line + b"\t" + settings(slave).encode() + b"\n")
            answers = []
            for unit in line.split(b";"):
                unit = unit.strip()
                if unit == b"SYST:VERS?":
                    # Answered late: after a 500 ms read has given up, before the next query has waited
                    # out one more timeout.
                    time.sleep(LATE_SECONDS)
                if unit in ANSWERS:
                    answers.append(ANSWERS[unit])
            if answers:
                os.write(master, b";".join(answers) + b"\n")


def start(link, state):
    os.makedirs(state, exist_ok=True)
    for name in ("pid", "lines.log"):
        if os.path.exists(os.path.join(state, name)):
            os.unlink(os.path.join(state, name))
    if os.fork() == 0:
        os.setsid()
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):  # ctest waits for every holder of its output pipe
            os.dup2(null, fd)
        try:
            serve(link, state)
        finally:
            os._exit(0)
    for _ in range(100):
        if os.path.exists(os.path.join(state, "pid")):
            return 0
        time.sleep(0.05)
    return 1


def stop(link, state):
    try:
        with open(os.path.join(state, "pid")) as f:
            os.kill(int(f.read()), signal.SIGTERM)
    except (OSError, ValueError):
        pass
    if os.path.lexists(link):
        os.unlink(link)
    return 0


if __name__ == "__main__":
    action, link, state = sys.argv[1:4]
    sys.exit(start(link, state) if action == "start" else stop(link, state))
