#!/usr/bin/env python3
"""Makes the updater's content by hand (Python 3 standard library only): packets
for an update server's folder and the scrambled configuration file.

  updatepacket.py packet --source DIR --name NAME --out FILE [--url HOST/PATH] PATH...
      writes the packet of the files PATH (relative to DIR) to FILE, scrambled
      under NAME (the packet's file name), and prints its version-file record:
      "<digest> <url>/<name> <size> patch", the paths, an empty line.
      --type install makes an install record.
  updatepacket.py config --out FILE TEXT
      writes TEXT (options, "-game g -edition e ...") scrambled under FILE's
      name as the updater reads its gameconfig.bin.

Installed files of the scrambled types (all but .exe, .dll, .icns, .plist,
.dylib, .lum, .zip) lie scrambled under their relative path; a packet's digest
is the XOR of the SHA-256 digests of its files as installed.
"""

import argparse
import bz2
import hashlib
import os
import struct
import sys

PLAIN = (".exe", ".dll", ".icns", ".plist", ".dylib", ".lum", ".zip")


def key_hash(key):
    value = 5381
    for byte in key.lower().replace("\\", "/").encode("utf-8"):
        signed = byte - 256 if byte >= 128 else byte
        value = (value * 33 + signed) & 0xFFFFFFFF
    return value


def keystream(seed):
    """The engine's multiply-with-carry generator."""
    history = []
    s = seed
    for _ in range(4):
        s = (s * 29943829 - 1) & 0xFFFFFFFF
        history.append(s)
    s = (s * 29943829 - 1) & 0xFFFFFFFF
    carry = s

    def step():
        nonlocal carry
        total = 2111111111 * history[3] + 1492 * history[2] + 1776 * history[1] + 5115 * history[0] + carry
        history[3], history[2], history[1] = history[2], history[1], history[0]
        history[0] = total & 0xFFFFFFFF
        carry = (total >> 32) & 0xFFFFFFFF
        return history[0]

    for _ in range(19):
        step()
    while True:
        yield step()


def scramble(key, data):
    out = bytearray(data)
    stream = keystream(key_hash(key))
    for start in range(0, len(out), 4):
        value = next(stream)
        for i in range(min(4, len(out) - start)):
            out[start + i] ^= (value >> (8 * i)) & 0xFF
    return bytes(out)


def is_scrambled(path):
    dot = path.rfind(".")
    return dot >= 0 and path[dot:].lower() not in PLAIN


def installed(path, data):
    path = path.replace("\\", "/")
    return scramble(path, data) if is_scrambled(path) else data


def packet(files):
    directory = 5 + sum(4 + len(path.encode("utf-8")) + 1 for path, _ in files)
    head = bytearray()
    offset = directory
    for path, data in files:
        encoded = path.encode("utf-8")
        if len(encoded) > 122:
            raise SystemExit("updatepacket: path longer than 122 bytes: " + path)
        head += struct.pack("<I", offset) + encoded + b"\0"
        offset += len(data)
    content = bytes(head) + b"\0" * 5 + b"".join(data for _, data in files)
    return struct.pack("<I", len(content)) + bz2.compress(content, 9)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    make = commands.add_parser("packet")
    make.add_argument("--source", required=True)
    make.add_argument("--name", required=True)
    make.add_argument("--out", required=True)
    make.add_argument("--url", default="@HOST@/files")
    make.add_argument("--type", default="patch")
    make.add_argument("paths", nargs="*")
    config = commands.add_parser("config")
    config.add_argument("--out", required=True)
    config.add_argument("text")
    arguments = parser.parse_args()

    if arguments.command == "config":
        key = os.path.basename(arguments.out)
        with open(arguments.out, "wb") as out:
            out.write(scramble(key, arguments.text.encode("utf-8")))
        return
    files = []
    for path in arguments.paths:
        with open(os.path.join(arguments.source, path), "rb") as source:
            files.append((path, source.read()))
    data = scramble(arguments.name, packet(files))
    with open(arguments.out, "wb") as out:
        out.write(data)
    digest = bytearray(32)
    for path, content in files:
        for i, byte in enumerate(hashlib.sha256(installed(path, content)).digest() if content else bytes(32)):
            digest[i] ^= byte
    sys.stdout.write("%s %s/%s %d %s\r\n" % (digest.hex(), arguments.url, arguments.name, len(data), arguments.type))
    for path, _ in files:
        sys.stdout.write(path + "\r\n")
    sys.stdout.write("\r\n")


if __name__ == "__main__":
    main()
