#!/usr/bin/env python3
"""Serves one listing reply of SIZE bytes (default 1 GiB) to every request, written as it goes,
with its length declared when DECLARED is "yes".

    serve_listing.py PORT [SIZE] [DECLARED]
"""
import socketserver
import sys

PORT = int(sys.argv[1])
SIZE = int(sys.argv[2]) if len(sys.argv) > 2 else 1 << 30
DECLARED = len(sys.argv) > 3 and sys.argv[3] == "yes"
HEAD = b'{"code":0,"message":"","data":{"has_more":false,"list":['
TAIL = b']}}'
ENTRY = b'{"id":"1","name":"' + b'n' * 4000 + b'","node_type":2,"size":1},'
CHUNK = ENTRY * 256


class Listing(socketserver.StreamRequestHandler):
    def handle(self):
        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
            pass
        entries = max(0, (SIZE - len(HEAD) - len(TAIL) - len(ENTRY) + 1) // len(CHUNK))
        length = len(HEAD) + entries * len(CHUNK) + len(ENTRY) - 1 + len(TAIL)
        declared = b"Content-Length: %d\r\n" % length if DECLARED else b""
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + declared +
                         b"Connection: close\r\n\r\n" + HEAD)
        try:
            for _ in range(entries):
                self.wfile.write(CHUNK)
            self.wfile.write(ENTRY[:-1] + TAIL)
        except (BrokenPipeError, ConnectionResetError):
            pass


socketserver.TCPServer.allow_reuse_address = True
with socketserver.TCPServer(("127.0.0.1", PORT), Listing) as server:
    server.serve_forever()
