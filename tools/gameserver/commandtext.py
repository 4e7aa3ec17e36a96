"""The text of a command line: key=value pairs joined by "&", with the
separators escaped as "\\<code>", and the numbers inside them.

Every command reads its values through here, so that a value that is not what
its key needs is refused (error 7) in one way rather than read half-way.
"""

import re


ESCAPES = {"\n": "\\10", "&": "\\38", ";": "\\59", "=": "\\61", "\\": "\\92"}
UNESCAPES = {"10": "\n", "38": "&", "59": ";", "61": "=", "92": "\\"}


def escape(text):
    return "".join(ESCAPES.get(character, character) for character in text)


UNESCAPE = re.compile(r"\\(10|38|59|61|92)")


def unescape(text):
    # One pass in the regular expression engine, left to right as the escapes
    # were made: a body's megabyte of text is read in milliseconds.
    return UNESCAPE.sub(lambda match: UNESCAPES[match.group(1)], text)


def parse_command(line):
    values = {}
    keys = []
    for pair in line.split("&"):
        key, _, value = pair.partition("=")
        key = unescape(key)
        keys.append(key)
        values.setdefault(key, unescape(value))
    return keys, values

NUMBER = re.compile(r"-?[0-9]{1,20}\Z")
INT32 = (-(1 << 31), (1 << 31) - 1)
INT64 = (-(1 << 63), (1 << 63) - 1)


class BadArgument(Exception):
    """A request value that is not what its key needs: the command gets error 7."""


def as_int(text, default=0, limits=INT32):
    """The decimal value of a request text; default when absent or empty.

    Anything but an optional minus and decimal digits, or a value outside the
    limits (32-bit signed unless told), raises BadArgument.
    """
    if text is None or text == "":
        return default
    if not NUMBER.match(text):
        raise BadArgument(text)
    value = int(text)
    if not limits[0] <= value <= limits[1]:
        raise BadArgument(text)
    return value


def item_text(text):
    """A text placed inside a bracket list: its separators and brackets cannot
    be escaped there, so they are dropped rather than read as more items."""
    return "".join(character for character in str(text) if character not in "(),")
