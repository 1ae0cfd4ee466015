#!/usr/bin/env python3
"""Serves a folder over HTTPS on 127.0.0.1 for the updater's tests.

usage: https_server.py ROOT CERT KEY REQUEST_LOG
Prints the port on the first line of standard output, then serves until ended.
Each request line ("GET /path?query") and its User-Agent go to REQUEST_LOG.
"""
import functools
import http.server
import ssl
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        with open(self.server.request_log, "a", encoding="utf-8") as log:
            log.write(f"{self.command} {self.path} {self.headers.get('User-Agent', '')}\n")
        super().do_GET()


def main():
    root, cert, key, request_log = sys.argv[1:5]
    handler = functools.partial(Handler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.request_log = request_log
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
