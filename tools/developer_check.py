#!/usr/bin/env python3
"""Prints the developer check value the game obeys its own command line with
("-quarn"): the digest of the developer key, RO3_DEVELOPER_KEY when it holds
8 hexadecimal digits, else the key the game is built with."""
import os
import re
import struct
import sys

tools = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(tools)
sys.path.insert(0, tools)
from gameserver.digests import digest, read_steps  # noqa: E402


def main():
    steps = read_steps(os.path.join(root, "core/codecs/SharedConstants.h"))
    with open(os.path.join(root, "app/startup/DeveloperSwitch.h"), encoding="utf-8") as header:
        key = int(re.search(r"kDefaultKey\s*=\s*(0x[0-9A-Fa-f]+)", header.read()).group(1), 16)
    setting = os.environ.get("RO3_DEVELOPER_KEY", "")
    if re.fullmatch(r"[0-9A-Fa-f]{8}", setting):
        key = int(setting, 16)
    print(digest(struct.pack("<I", key), steps))


if __name__ == "__main__":
    main()
