# A slow X server for the tests: listens at a display of its own and passes
# every connection on to a real X server, holding back the server's answer
# until <delay> seconds after the connection came; from then on the bytes
# pass both ways as they come.
#
# It takes a display number no other server or test holds: the first from
# <first> on whose lock file (/tmp/.X<n>-lock) it can create, as X servers
# do, and whose socket and TCP port (6000 + n, on 127.0.0.1 and on ::1 where
# the machine has IPv6) it can bind. Then it writes "<n> <ipv6: 0 or 1>" to
# <ready file>. It removes its socket and lock file when it is terminated.
# Usage: slow_x_server.py <real display number> <delay> <first> <ready file>
import os
import signal
import socket
import sys
import threading
import time

real, delay, first, ready = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
taken = []  # files to remove at the end


def leave(*_):
    for path in taken:
        try:
            os.unlink(path)
        except OSError:
            pass
    os._exit(0)


signal.signal(signal.SIGTERM, leave)
signal.signal(signal.SIGINT, leave)


def claim(n):
    """The listening sockets of display n, or None when any is held."""
    lock = "/tmp/.X%d-lock" % n
    try:
        fd = os.open(lock, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o444)
    except OSError:
        return None
    os.write(fd, b"%10d\n" % os.getpid())
    os.close(fd)
    taken.append(lock)
    listening = []
    path = "/tmp/.X11-unix/X%d" % n
    try:
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        u = socket.socket(socket.AF_UNIX)
        u.bind(path)
        taken.append(path)
        listening.append(u)
        t = socket.socket(socket.AF_INET)
        t.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        t.bind(("127.0.0.1", 6000 + n))
        listening.append(t)
    except OSError:
        for s in listening:
            s.close()
        leave_files = taken[:]
        del taken[:]
        for f in leave_files:
            os.unlink(f)
        return None
    try:
        v6 = socket.socket(socket.AF_INET6)
        v6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        v6.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        v6.bind(("::1", 6000 + n))
        listening.append(v6)
    except OSError:
        pass  # no IPv6 here: the test leaves its IPv6 form out
    return listening


def pass_on(source, target, hold_until=None):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if hold_until is not None:
                wait = hold_until - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                hold_until = None
            target.sendall(data)
    except OSError:
        pass
    for s in (source, target):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(listener):
    listener.listen(64)
    while True:
        client = listener.accept()[0]
        came = time.monotonic()
        server = socket.socket(socket.AF_UNIX)
        try:
            server.connect("/tmp/.X11-unix/X%d" % real)
        except OSError:
            client.close()  # the real server is gone: so is this one
            continue
        threading.Thread(target=pass_on, args=(client, server), daemon=True).start()
        threading.Thread(target=pass_on, args=(server, client, came + delay), daemon=True).start()


n = first
while True:
    listening = claim(n)
    if listening:
        break
    n += 1
for s in listening:
    threading.Thread(target=serve, args=(s,), daemon=True).start()
with open(ready + ".part", "w") as f:
    f.write("%d %d\n" % (n, 1 if len(listening) == 3 else 0))
os.rename(ready + ".part", ready)
while True:
    time.sleep(3600)
