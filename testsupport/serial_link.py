#!/usr/bin/env python3
"""Serial links for the tests: a Windows program under wine gets COM ports whose other end is the
simulated source's socket.

Usage: serial_link.py <wine prefix> <command...>

Runs the command with ZK_SERIAL_LINK set to a loopback port where this script takes requests, one
per connection: the line "attach <port>" makes a pseudo-terminal, names it COMn in the prefix's
devices (the lowest number free), connects to the source on 127.0.0.1:<port>, answers
"ASRL<n>::INSTR" and then carries bytes both ways between the terminal and the source until the
requesting connection closes; then COMn goes. Each time bytes from the source have reached the
terminal, the running count of such bytes goes back on the request connection as a line, so that a
test knows when what the source sent waits at the port. The command's exit code is this script's.
"""
import fcntl
import os
import pty
import select
import socket
import subprocess
import sys
import threading
import tty

FIRST_PORT, LAST_PORT = 20, 250


def allocate(devices, target):
    """Names the terminal COMn for the lowest n free, under a lock shared by every run on the prefix."""
    with open(os.path.join(devices, ".zk-serial-link.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        for n in range(FIRST_PORT, LAST_PORT + 1):
            link = os.path.join(devices, "com%d" % n)
            if os.path.islink(link) and not os.path.exists(link):
                os.unlink(link)  # left by a run that was killed
            try:
                os.symlink(target, link)
                return n, link
            except FileExistsError:
                continue
    raise RuntimeError("no free COM port in " + devices)


def carry(request, devices):
    master = slave = source = None
    link = None
    try:
        words = request.makefile("r").readline().split()
        if len(words) != 2 or words[0] != "attach":
            request.sendall(b"error: expected 'attach <port>'\n")
            return
        if not os.path.isdir(devices):
            raise OSError("no wine prefix with a devices folder at " + devices)
        master, slave = pty.openpty()
        tty.setraw(slave)
        number, link = allocate(devices, os.ttyname(slave))
        source = socket.create_connection(("127.0.0.1", int(words[1])))
        source.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        request.sendall(b"ASRL%d::INSTR\n" % number)
        os.set_blocking(master, False)
        waiting = b""  # from the source, not yet taken by the terminal
        delivered = 0
        while True:
            readable = [master, request] + ([source] if not waiting else [])
            ready, writable, _ = select.select(readable, [master] if waiting else [], [])
            if request in ready and not request.recv(1):
                return
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except BlockingIOError:
                    data = None
                if data == b"":
                    return
                if data:
                    source.sendall(data)
            if source in ready:
                data = source.recv(65536)
                if not data:
                    return  # the source closed its end: the port stays quiet from now on
                waiting += data
            if waiting:
                try:
                    n = os.write(master, waiting)
                except BlockingIOError:
                    n = 0
                waiting = waiting[n:]
                delivered += n
                if n:
                    # The terminal hands written bytes on to the port's input queue later, in a
                    # kernel worker; a look at the port's end for input waits for that hand-over,
                    # so a count reported means the bytes are what the port says it holds.
                    select.select([slave], [], [], 0)
                    request.sendall(b"%d\n" % delivered)
    except OSError as error:
        try:
            request.sendall(("error: %s\n" % error).encode())
        except OSError:
            pass
    finally:
        if link:
            os.unlink(link)
        for f in (master, slave):
            if f is not None:
                os.close(f)
        for s in (source, request):
            if s is not None:
                s.close()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    # The prefix the wine wrapper runs in: the one its environment names, else the build's. It is
    # made by the wrapper's first run, so it is looked at only once a program asks for a port.
    devices = os.path.join(os.environ.get("ZK_WINEPREFIX") or sys.argv[1], "dosdevices")
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)

    def serve():
        while True:
            request, _ = listener.accept()
            threading.Thread(target=carry, args=(request, devices), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    env = dict(os.environ, ZK_SERIAL_LINK=str(listener.getsockname()[1]))
    sys.exit(subprocess.call(sys.argv[2:], env=env))


if __name__ == "__main__":
    main()
