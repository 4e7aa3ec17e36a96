#!/usr/bin/env python3
"""Starts the chat server players at home chat through: Debian's prosody, as
the user who starts it, with its configuration, accounts and log in one
folder, listening on loopback only (or on the address --listen names).

Writes FOLDER/prosody.cfg.lua (client port, the domain's virtual host,
in-band registration open, each account's publishing service, no
server-to-server links, no web ports), keeps
the accounts in FOLDER/data and prosody's log in FOLDER/prosody.log, waits
until prosody takes connections and prints its port on the first line of
standard output, then waits for prosody. The folder is the owner's alone
(0700). Prosody refuses to run as root unless its configuration allows it:
the configuration written allows it only when this script runs as root.
SIGTERM, SIGINT or (with --exit-with-stdin) the end of standard input stop
prosody too.

Python standard library only.
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time


def lua_string(text):
    """A Lua string literal of the text (folder names may hold anything)."""
    return '"' + "".join("\\%03d" % b if b < 32 or b in (34, 92) or b > 126 else chr(b)
                         for b in text.encode("utf-8")) + '"'


def die_with_parent():
    """Prosody ends when this script does, however it ends (Linux's parent-death signal)."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def free_port(address):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind((address, 0))
        return probe.getsockname()[1]


def write_config(folder, address, port, domain):
    data = os.path.join(folder, "data")
    os.makedirs(data, mode=0o700, exist_ok=True)
    os.makedirs(os.path.join(folder, "certs"), mode=0o700, exist_ok=True)
    lines = [
        "-- Written by tools/chatserver.py on every start.",
        "data_path = %s" % lua_string(data),
        "pidfile = %s" % lua_string(os.path.join(folder, "prosody.pid")),
        "log = { { levels = { min = \"info\" }, to = \"file\", filename = %s } }"
        % lua_string(os.path.join(folder, "prosody.log")),
        "interfaces = { %s }" % lua_string(address),
        "local_interfaces = { %s }" % lua_string(address),
        "c2s_ports = { %d }" % port,
        "s2s_ports = { }",
        "component_ports = { }",
        "http_ports = { }",
        "https_ports = { }",
        "c2s_direct_tls_ports = { }",
        "legacy_ssl_ports = { }",
        "certificates = %s" % lua_string(os.path.join(folder, "certs")),
        # Each account's publishing service (pep) is how a client learns
        # whether a name has an account (chatxmpp.py, Find): prosody keeps no
        # directory of its users.
        "modules_enabled = { \"roster\", \"saslauth\", \"disco\", \"register\", \"presence\", \"message\","
        " \"iq\", \"ping\", \"posix\", \"pep\" }",
        "modules_disabled = { \"s2s\", \"tls\", \"offline\" }",
        "authentication = \"internal_hashed\"",
        "storage = \"internal\"",
        "allow_registration = true",
        # The players' passwords cross loopback (or the home network) only.
        "c2s_require_encryption = false",
        "allow_unencrypted_plain_auth = true",
        "daemonize = false",
    ]
    if os.getuid() == 0:
        lines.append("run_as_root = true")
    lines += ["", "VirtualHost %s" % lua_string(domain)]
    path = os.path.join(folder, "prosody.cfg.lua")
    with open(path + ".tmp", "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(path + ".tmp", path)
    return path


def wait_listening(address, port, process, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if process.poll() is not None:
            return False
        try:
            with socket.create_connection((address, port), timeout=1):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--folder", required=True, help="configuration, accounts and log (made when missing)")
    parser.add_argument("--domain", default="localhost", help="the chat addresses' domain (%(default)s)")
    parser.add_argument("--listen", default="127.0.0.1", help="address to listen on (%(default)s)")
    parser.add_argument("--port", type=int, default=0, help="client port (0: a free one)")
    parser.add_argument("--prosody", default=shutil.which("prosody") or "/usr/bin/prosody",
                        help="the prosody program (%(default)s)")
    parser.add_argument("--log", help="append this script's own lines to this file too")
    parser.add_argument("--exit-with-stdin", action="store_true", help="end when standard input closes")
    options = parser.parse_args(argv)

    os.makedirs(options.folder, mode=0o700, exist_ok=True)
    os.chmod(options.folder, 0o700)
    folder = os.path.abspath(options.folder)
    process = None
    for _ in range(5):
        port = options.port or free_port(options.listen)
        config = write_config(folder, options.listen, port, options.domain)
        with open(os.path.join(folder, "prosody.out"), "ab") as out:
            process = subprocess.Popen([options.prosody, "-F", "--config", config], stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        if wait_listening(options.listen, port, process, 30):
            break
        # The free port was taken meanwhile, or prosody failed: try again.
        if process.poll() is None:
            process.terminate()
            process.wait()
        process = None
        if options.port:
            break
    if process is None:
        sys.stderr.write("chatserver: prosody did not start; see %s\n" % os.path.join(folder, "prosody.log"))
        return 1

    def stop(*_):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if options.exit_with_stdin:
        def watch_stdin():
            while sys.stdin.buffer.read(4096):
                pass
            stop()
        threading.Thread(target=watch_stdin, daemon=True).start()
    print(port, flush=True)
    if options.log:
        with open(options.log, "a", encoding="utf-8") as out:
            out.write("prosody on %s:%d, domain %s\n" % (options.listen, port, options.domain))
    print("chatserver: prosody on %s:%d, domain %s, folder %s" % (options.listen, port, options.domain, folder),
          flush=True)
    return process.wait()


if __name__ == "__main__":
    sys.exit(main())
