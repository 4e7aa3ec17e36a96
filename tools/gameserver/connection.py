"""One connection of the game server: its requests answered as the scenario's
steps say, the usual way or with the fault a test asks for (late, cut, chunked,
redirected, never).
"""

import time

import peerserver


def send_answer(connection, status, body, version, keep, extra=b""):
    reason = {200: b"OK", 301: b"Moved Permanently", 302: b"Found", 404: b"Not Found"}.get(status, b"Status")
    peerserver.send_answer(connection, status, reason, b"text/plain; charset=utf-8", body, keep, extra)


def serve_connection(server, connection):
    try:
        # The client whose slow work takes turns and is counted against its limits.
        client = connection.getpeername()[0]
    except OSError:
        return

    def answer_request(request, keep):
        raw, method, target, version, headers, body = request
        with server.arrival_lock:
            server.request_count += 1
            server.log_request(raw)
            step = server.next_step()
        kind = step.get("kind", "normal")
        answer = None
        if kind in ("normal", "delay", "lose", "chunked", "close"):
            answer = server.answer_request_body(body, target.decode("latin-1") if isinstance(target, bytes)
                                                else target, client)
        if kind == "delay":
            time.sleep(float(step.get("seconds", 1)))
        if kind == "silent" or kind == "lose":
            return False
        if kind == "hang":
            while connection.recv(65536):
                pass
            return False
        if kind == "raw":
            connection.sendall(step.get("data", "").encode("latin-1"))
            return False
        if kind == "status":
            send_answer(connection, int(step.get("status", 500)), step.get("body", "").encode("utf-8"),
                        version, keep)
        elif kind == "redirect":
            send_answer(connection, int(step.get("status", 302)), b"",
                        version, keep, b"Location: %s\r\n" % step["location"].encode("latin-1"))
        elif kind == "chunked":
            size = max(1, int(step.get("size", 7)))
            head = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
            if not keep:
                head += b"Connection: close\r\n"
            out = head + b"\r\n"
            for start in range(0, len(answer), size):
                piece = answer[start:start + size]
                size_text = ("%04x" if step.get("four_digits", True) else "%x") % len(piece)
                out += size_text.encode() + b"\r\n" + piece + b"\r\n"
            out += (b"0000" if step.get("four_digits", True) else b"0") + b"\r\n\r\n"
            connection.sendall(out)
        elif kind == "close":
            connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + answer)
            return False
        else:
            send_answer(connection, 200, answer, version, keep)
        return True

    peerserver.serve_requests(connection, answer_request, 2 * server.max_body)
