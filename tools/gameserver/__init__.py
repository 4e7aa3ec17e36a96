"""The local game server's rooms, by concern; tools/gameserver.py starts it.

The server answers the game's requests for tests and the demo. It is one
program, but its concerns (accounts, races, rankings, tournaments, friends,
validation, achievements, broadcasts, the cash races, the request loop and its
limits) are kept apart here, each in a module named after what it holds, so
that a change to one reads and reviews without the others. README.md in
tools/ lists them.
"""
