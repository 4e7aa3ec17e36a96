"""The user owning the other end of a loopback TCP connection, read from the
kernel's socket tables (Linux: /proc/net/tcp and /proc/net/tcp6).

Each table line names a socket by its local and remote address and port and
gives the user id that owns it. The client's end of a connection accepted by
us is the line whose local end is the client's address and port and whose
remote end is ours; its owner is the process that connected.

An owner is told only when it is certain. A client end its process closed
already (before we accepted the connection, say) stays in the table as an
orphan, with no file (inode 0) and the user id 0 whoever made it: that 0 is
not root's, and a server running as root must not take it for its own user.
"""

import ipaddress
import socket


TABLES = ("/proc/net/tcp", "/proc/net/tcp6")


def table_address(text):
    """(address, port) of a table's "HEX:HEX" field: the address in the
    kernel's byte order (each 32-bit word as the host stores it), the port as
    a plain hexadecimal number."""
    address, _, port = text.partition(":")
    raw = bytes.fromhex(address)
    if len(raw) not in (4, 16):
        raise ValueError(text)
    # Each 32-bit word is printed as the host stores it: little-endian here.
    words = b"".join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4))
    return ipaddress.ip_address(words), int(port, 16)


def plain(address):
    """The address as IPv4 when it is an IPv4 one mapped into IPv6."""
    if isinstance(address, ipaddress.IPv6Address) and address.ipv4_mapped is not None:
        return address.ipv4_mapped
    return address


def owner_in(tables, client, server):
    """The user id owning the socket whose local end is client and remote end
    server ((address text, port) each) in the tables' texts, or None when the
    tables do not tell it for certain: no such socket, an orphaned one (its
    process closed it: inode 0, and a user id that is nobody's), or more than
    one line of that pair."""
    wanted = ((plain(ipaddress.ip_address(client[0])), client[1]),
              (plain(ipaddress.ip_address(server[0])), server[1]))
    found = []
    for text in tables:
        for line in text.splitlines()[1:]:
            fields = line.split()
            if len(fields) < 10:
                continue
            try:
                local, remote = table_address(fields[1]), table_address(fields[2])
                uid, inode = int(fields[7]), int(fields[9])
            except ValueError:
                continue
            if ((plain(local[0]), local[1]), (plain(remote[0]), remote[1])) == wanted:
                found.append((uid, inode))
    if len(found) != 1 or found[0][1] == 0:
        return None
    return found[0][0]


def read_tables(paths=TABLES):
    texts = []
    for path in paths:
        try:
            with open(path, encoding="ascii", errors="replace") as table:
                texts.append(table.read())
        except OSError:
            pass
    return texts


def connection_owner(connection, paths=TABLES):
    """The user id of the process at the other end of an accepted loopback
    connection, or None when the tables do not tell it for certain (no such
    table, the client gone already, its end closed before we accepted)."""
    try:
        client = connection.getpeername()[:2]
        server = connection.getsockname()[:2]
    except OSError:
        return None
    if connection.family not in (socket.AF_INET, socket.AF_INET6):
        return None
    return owner_in(read_tables(paths), client, server)
