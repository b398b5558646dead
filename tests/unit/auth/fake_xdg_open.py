#!/usr/bin/env python3
"""Stands in for xdg-open in the browser sign-in test: requests the address without
following the redirect, sends the redirect's request line to the loopback callback,
and appends the callback's answer to $FAKE_BROWSER_LOG."""
import os
import socket
import sys
import urllib.error
import urllib.parse
import urllib.request


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


log = os.environ["FAKE_BROWSER_LOG"]
try:
    urllib.request.build_opener(urllib.request.ProxyHandler({}), NoRedirect).open(sys.argv[1], timeout=10)
    location = None
except urllib.error.HTTPError as redirect:
    location = redirect.headers.get("Location")
if not location:
    with open(log, "a") as f:
        f.write("no redirect\n")
    sys.exit(1)
target = urllib.parse.urlsplit(location)
with socket.create_connection((target.hostname, target.port), timeout=10) as connection:
    connection.sendall(f"GET {target.path}?{target.query} HTTP/1.1\r\nHost: {target.netloc}\r\n\r\n".encode())
    answer = b""
    while chunk := connection.recv(65536):
        answer += chunk
with open(log, "ab") as f:
    f.write(answer + b"\n")
