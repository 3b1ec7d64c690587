"""A server in front of a CardDAV server, for tests of what Radicale alone
never does: with --digest it takes only Digest authentication (MD5,
qop=auth) and passes each request it accepts on with Basic authentication;
with --fail-puts-after N it answers every PUT after the first N with 503;
with --multiget-hook FILE, when FILE exists as an addressbook-multiget
arrives, its text is run by /bin/sh and the file removed before the
request goes on (another program's write in the middle of a sync); with
--record FILE it appends the Authorization header of each request ("-"
when none) to FILE; with --redirect-to URL it answers every request with a
301 to URL and the request's path; with --foreign-hrefs URL the hrefs of
its answers that start with '/' are made absolute on URL instead.

Usage: dav_proxy.py UPSTREAM_URL USER PASSWORD [--digest] [--fail-puts-after N] [--multiget-hook FILE]
       [--record FILE] [--redirect-to URL] [--foreign-hrefs URL]
Prints "PORT PID" on its first line once it listens on 127.0.0.1.
"""
import base64
import hashlib
import http.client
import http.server
import os
import re
import secrets
import subprocess
import sys
import urllib.parse

UPSTREAM, USER, PASSWORD = sys.argv[1], sys.argv[2], sys.argv[3]
DIGEST = "--digest" in sys.argv
PUTS_LEFT = [int(sys.argv[sys.argv.index("--fail-puts-after") + 1])] if "--fail-puts-after" in sys.argv else None


def option(name):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else None


HOOK = option("--multiget-hook")
RECORD = option("--record")
REDIRECT = option("--redirect-to")
FOREIGN = option("--foreign-hrefs")
REALM = "velnora-test"
NONCES = set()


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def fields(header):
    return {k: v1 or v2 for k, v1, v2 in re.findall(r'(\w+)=(?:"([^"]*)"|([^\s,]*))', header)}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def challenge(self):
        nonce = secrets.token_hex(16)
        NONCES.add(nonce)
        self.send_response(401)
        if DIGEST:
            self.send_header("WWW-Authenticate", 'Digest realm="%s", qop="auth", nonce="%s", algorithm=MD5' % (REALM, nonce))
        else:
            self.send_header("WWW-Authenticate", 'Basic realm="%s"' % REALM)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def authorized(self):
        header = self.headers.get("Authorization", "")
        if not DIGEST:
            return header == "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
        if not header.startswith("Digest "):
            return False
        f = fields(header[7:])
        if f.get("username") != USER or f.get("nonce") not in NONCES or f.get("uri") != self.path:
            return False
        ha1 = md5("%s:%s:%s" % (USER, REALM, PASSWORD))
        ha2 = md5("%s:%s" % (self.command, f["uri"]))
        expected = md5("%s:%s:%s:%s:%s:%s" % (ha1, f["nonce"], f.get("nc", ""), f.get("cnonce", ""), f.get("qop", ""), ha2))
        return f.get("response") == expected

    def forward(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0") or "0"))
        if RECORD:
            with open(RECORD, "a") as f:
                f.write(self.headers.get("Authorization", "-") + "\n")
        if REDIRECT:
            self.send_response(301)
            self.send_header("Location", REDIRECT.rstrip("/") + self.path)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not self.authorized():
            self.challenge()
            return
        if HOOK and b"addressbook-multiget" in body and os.path.exists(HOOK):
            with open(HOOK) as f:
                command = f.read()
            os.remove(HOOK)
            subprocess.run(["/bin/sh", "-c", command], check=True)
        if self.command == "PUT" and PUTS_LEFT is not None:
            if PUTS_LEFT[0] <= 0:
                self.send_response(503)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            PUTS_LEFT[0] -= 1
        upstream = urllib.parse.urlsplit(UPSTREAM)
        connection = http.client.HTTPConnection(upstream.hostname, upstream.port)
        headers = {k: v for k, v in self.headers.items() if k.lower() in ("content-type", "depth", "if-match", "if-none-match")}
        headers["Authorization"] = "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
        connection.request(self.command, self.path, body=body, headers=headers)
        answer = connection.getresponse()
        data = answer.read()
        if FOREIGN:
            data = re.sub(rb"(<(?:[\w-]+:)?href>)/", lambda m: m.group(1) + FOREIGN.rstrip("/").encode() + b"/", data)
        self.send_response(answer.status)
        for name in ("Content-Type", "ETag", "Location"):
            if answer.getheader(name):
                self.send_header(name, answer.getheader(name))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_MKCOL = forward


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("%d %d" % (server.server_address[1], os.getpid()), flush=True)
server.serve_forever()
