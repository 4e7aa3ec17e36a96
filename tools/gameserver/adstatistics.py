"""The statistics a game sends: the ad statistics, records of its ad
collection checked whole before any is kept, since a damaged record would
count items never shown; and the player statistics, kept as they came.
"""

import base64
import binascii
import struct
import zlib

from gameserver.commandtext import BadArgument, as_int


class AdStatistics:
    """The ad statistics command of the database server."""

    # Ad statistics: "name,flag,collection,racesummary,version" records joined by
    # ";"; the collection is a base64 big-endian record ending in its CRC-32.
    AD_RECORD_LIMIT = 1000

    @staticmethod
    def ad_split(text, separator, quote):
        """Splits at the separator; a part that begins with the quote runs to the
        next quote (what follows it up to the separator is dropped). Empty parts
        stay: a record without race summary has two separators in a row."""
        parts, position = [], 0
        while True:
            start, end = position, None
            if position < len(text) and text[position] == quote:
                start = position + 1
                end = text.find(quote, start)
                end = len(text) if end < 0 else end
                position = min(end + 1, len(text))
            stop = text.find(separator, position)
            stop = len(text) if stop < 0 else stop
            parts.append(text[start:stop if end is None else end])
            if stop >= len(text):
                return parts
            position = stop + 1

    @staticmethod
    def ad_collection_items(text):
        """The item count of a collection record, or None when it is damaged."""
        try:
            data = base64.b64decode(text, validate=True)
        except (binascii.Error, ValueError):
            return None
        if len(data) < 12 or struct.unpack(">I", data[-4:])[0] != zlib.crc32(data[:-4]) & 0xFFFFFFFF:
            return None
        version, count = struct.unpack(">ii", data[:8])
        if version > 4 or count < 0 or 8 + count * 60 + 4 != len(data):
            return None
        return count

    def cmd_stats_omra(self, values, nick):
        self.db.execute("CREATE TABLE IF NOT EXISTS ad_statistics (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "nick TEXT, player TEXT, named INTEGER, items INTEGER, collection TEXT, races TEXT, "
                        "layout INTEGER, edition TEXT)")
        records = [r for r in self.ad_split(values.get("data", ""), ";", '"') if r]
        if not records or len(records) > self.AD_RECORD_LIMIT:
            raise BadArgument()
        rows = []
        for record in records:
            fields = self.ad_split(record, ",", "'")
            if len(fields) != 5 or fields[1] not in ("0", "1"):
                raise BadArgument()
            items = self.ad_collection_items(fields[2])
            if items is None:
                raise BadArgument()
            if fields[3]:
                try:
                    base64.b64decode(fields[3], validate=True)
                except (binascii.Error, ValueError):
                    raise BadArgument()
            rows.append((nick, fields[0], int(fields[1]), items, fields[2], fields[3], as_int(fields[4]),
                         values.get("edition", "")))
        self.db.executemany("INSERT INTO ad_statistics (nick, player, named, items, collection, races, layout, "
                            "edition) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", rows)
        return ["0"]

    # The player statistics a game sends now and then (its runs' frame rates
    # and the like, a text of its own): kept as they came, a bounded text.
    PLAYER_STATISTICS_LIMIT = 65536

    def cmd_stats_player(self, values, nick):
        data = values.get("data", "")
        if len(data) > self.PLAYER_STATISTICS_LIMIT:
            raise BadArgument()
        self.db.execute("CREATE TABLE IF NOT EXISTS player_statistics (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "nick TEXT, installation TEXT, edition TEXT, data TEXT)")
        self.db.execute("INSERT INTO player_statistics (nick, installation, edition, data) VALUES (?, ?, ?, ?)",
                        (nick, values.get("id_installation", "")[:256], values.get("edition", "")[:64], data))
        return ["0"]
