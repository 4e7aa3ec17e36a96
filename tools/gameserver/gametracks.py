"""The tracks and weathers the game has: the only ones a plain run, and the
qualifying listed for it, may name.

A run on a track the game does not have cannot have been raced, and every
such pair would list a qualifying of its own to every player (see pushes.py).
The seed names the tracks ("tracks": [{"id", "weathers"}]) for content other
than the demo's; without it they are the demo content's one track in the
weathers its track selection offers. The tracks and weathers of the seed's
tournaments and private tournaments are the game's too: they are raced.
"""

# The demo content's track 1 ("demo") in ice, sun and fresh snow.
DEMO_TRACKS = {1: frozenset((2, 3, 4))}


def read_tracks(seed):
    """The {track: weathers} the seed names, the demo content's without them."""
    if not seed or "tracks" not in seed:
        return dict(DEMO_TRACKS)
    tracks = {}
    for entry in seed["tracks"]:
        try:
            track, weathers = int(entry["id"]), frozenset(int(weather) for weather in entry["weathers"])
        except (KeyError, TypeError, ValueError):
            raise SystemExit("gameserver: seed \"tracks\" wants entries {\"id\": n, \"weathers\": [n, ...]}")
        tracks[track] = tracks.get(track, frozenset()) | weathers
    return tracks


class GameTracks:
    """The game's tracks of the database server (race_tracks: the seed's)."""

    def has_race(self, track, weather):
        """Whether the game has the track in the weather."""
        if weather in self.race_tracks.get(track, ()):
            return True
        for table in ("tournaments", "private_tournaments"):
            if self.db.execute("SELECT 1 FROM %s WHERE track = ? AND weather = ?" % table,
                               (track, weather)).fetchone():
                return True
        return False
