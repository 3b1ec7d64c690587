#!/usr/bin/python3
"""Whole-process timings of vnr-card sync against a real Radicale on loopback,
beside vdirsyncer's for the same book sizes. Figures, not a test.

Usage: bench/sync_bench.py [BUILD_DIR] [CARDS]   (defaults: build, 1000)

Measures, each on a fresh address book of its own:
  - vnr-card sync: the first sync of a device with CARDS cards (all up), a
    sync with nothing changed (median of 21, and how many requests the
    server saw), and the first sync of an empty device (all down);
  - vdirsyncer sync: the first sync of a folder of CARDS .vcf files (all
    up), a sync with nothing changed (median of 5), and the first sync of
    an empty folder (all down).
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
import base64

USER, PASSWORD = "bench", "bench-pass"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def card(i):
    return ("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-%04d\r\nN:Lastname%04d;Given;Middle;Dr.;Jr.\r\n"
            "FN:Dr. Given Middle Lastname%04d Jr.\r\nORG:Company %d;Sales\r\nTITLE:Manager\r\n"
            "TEL;TYPE=WORK,VOICE:+1 555 %04d\r\nTEL;TYPE=CELL:+1 555 9%03d\r\nTEL;TYPE=WORK,FAX:+1 555 8%03d\r\n"
            "EMAIL;TYPE=INTERNET:person%d@example.com\r\nURL:http://example.com/%d\r\n"
            "ADR;TYPE=WORK:;;%d Main Street;Springfield;IL;62701;USA\r\nNOTE:Slogan %d\r\nEND:VCARD\r\n"
            % (i, i, i, i, i, i % 1000, i % 1000, i, i, i, i))


def timed(argv, **kwargs):
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("%s failed (%d): %s %s" % (argv, done.returncode, done.stdout.decode(), done.stderr.decode()))
    return elapsed, done.stdout.decode()


def mkcol(base, book):
    body = ('<?xml version="1.0"?><D:mkcol xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav"><D:set>'
            '<D:prop><D:resourcetype><D:collection/><C:addressbook/></D:resourcetype></D:prop></D:set></D:mkcol>')
    request = urllib.request.Request("%s%s/%s/" % (base, USER, book), data=body.encode(), method="MKCOL")
    request.add_header("Authorization", "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode())
    request.add_header("Content-Type", "application/xml")
    urllib.request.urlopen(request).read()


def requests_logged(log, since):
    with open(log) as f:
        f.seek(since)
        return sum(1 for line in f if " request for " in line)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    cards = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    vnr_card = os.path.join(build, "bin", "vnr-card")
    work = tempfile.mkdtemp(prefix="vnr-sync-bench-")
    port = free_port()
    base = "http://127.0.0.1:%d/" % port
    with open(os.path.join(work, "users"), "w") as f:
        f.write("%s:%s\n" % (USER, PASSWORD))
    with open(os.path.join(work, "password"), "w") as f:
        f.write(PASSWORD + "\n")
    log = os.path.join(work, "radicale.log")
    with open(os.path.join(work, "config"), "w") as f:
        f.write("[server]\nhosts = 127.0.0.1:%d\n[auth]\ntype = htpasswd\nhtpasswd_filename = %s/users\n"
                "htpasswd_encryption = plain\n[storage]\nfilesystem_folder = %s/storage\n[rights]\n"
                "type = owner_only\n[logging]\nlevel = info\n" % (port, work, work))
    server = subprocess.Popen(["/usr/bin/radicale", "--config", os.path.join(work, "config")],
                              stdout=open(log, "w"), stderr=subprocess.STDOUT)
    try:
        for _ in range(500):
            try:
                socket.create_connection(("127.0.0.1", port)).close()
                break
            except OSError:
                time.sleep(0.02)
        for book in ("velnora", "vdir"):
            mkcol(base, book)
        vcf = os.path.join(work, "cards.vcf")
        with open(vcf, "w", newline="") as f:
            f.write("".join(card(i) for i in range(cards)))
        device_a, device_b = os.path.join(work, "a"), os.path.join(work, "b")
        timed([vnr_card, "--device", device_a, "import", vcf])
        sync = ["sync", "--server", "%s%s/velnora/" % (base, USER), "--user", USER,
                "--password-command", "cat '%s'" % os.path.join(work, "password")]
        first_up, out = timed([vnr_card, "--device", device_a] + sync)
        print("vnr-card first sync, %d cards up: %.3f s (%s)" % (cards, first_up, out.strip().splitlines()[-1]))
        unchanged = []
        for _ in range(21):
            since = os.path.getsize(log)
            elapsed, out = timed([vnr_card, "--device", device_a, "sync"])
            unchanged.append(elapsed)
        print("vnr-card sync, nothing changed: median %.1f ms (min %.1f, max %.1f); %d request(s) seen by the "
              "server in the last" % (1000 * statistics.median(unchanged), 1000 * min(unchanged),
                                     1000 * max(unchanged), requests_logged(log, since)))
        # The anchor: the same one REPORT from the token the state holds,
        # asked by curl, so that the server's own share is seen.
        with open(os.path.join(device_a, "sync", "state")) as f:
            token = next(line.split("\t")[1].strip() for line in f if line.startswith("token\t"))
        report = ('<?xml version="1.0" encoding="utf-8"?><D:sync-collection xmlns:D="DAV:"><D:sync-token>%s'
                  '</D:sync-token><D:sync-level>1</D:sync-level><D:prop><D:getetag/></D:prop></D:sync-collection>'
                  % token)
        alone = [timed(["curl", "-s", "-f", "-o", "/dev/null", "-u", "%s:%s" % (USER, PASSWORD), "-X", "REPORT",
                        "-H", "Content-Type: application/xml", "--data", report,
                        "%s%s/velnora/" % (base, USER)])[0] for _ in range(21)]
        print("  the same REPORT alone, by curl: median %.1f ms" % (1000 * statistics.median(alone)))
        # The other anchor: the device's cards read whole, as the sync reads
        # them to see what changed.
        reading = [timed([vnr_card, "--device", device_a, "export", "--all", os.devnull])[0] for _ in range(21)]
        print("  every card of the device read (vnr-card export --all): median %.1f ms"
              % (1000 * statistics.median(reading)))
        first_down, out = timed([vnr_card, "--device", device_b] + sync)
        print("vnr-card first sync, %d cards down: %.3f s (%s)" % (cards, first_down, out.strip().splitlines()[-1]))

        # vdirsyncer, the same sizes on a book of its own.
        def vdir_config(name, folder):
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(work, name + ".conf")
            with open(path, "w") as f:
                f.write('[general]\nstatus_path = "%s/%s-status/"\n\n[pair book]\na = "local"\nb = "remote"\n'
                        'collections = null\n\n[storage local]\ntype = "filesystem"\npath = "%s/"\n'
                        'fileext = ".vcf"\n\n[storage remote]\ntype = "carddav"\nurl = "%s%s/vdir/"\n'
                        'username = "%s"\npassword = "%s"\n' % (work, name, folder, base, USER, USER, PASSWORD))
            timed(["/usr/bin/vdirsyncer", "-c", path, "discover"], input=b"y\ny\n")
            return path
        up_folder = os.path.join(work, "vdir-up")
        os.makedirs(up_folder)
        for i in range(cards):
            with open(os.path.join(up_folder, "bench-%04d.vcf" % i), "w", newline="") as f:
                f.write(card(i))
        up = vdir_config("up", up_folder)
        vdir_up, _ = timed(["/usr/bin/vdirsyncer", "-c", up, "sync"])
        print("vdirsyncer first sync, %d cards up: %.3f s" % (cards, vdir_up))
        vdir_unchanged = []
        for _ in range(5):
            since = os.path.getsize(log)
            elapsed, _ = timed(["/usr/bin/vdirsyncer", "-c", up, "sync"])
            vdir_unchanged.append(elapsed)
        print("vdirsyncer sync, nothing changed: median %.1f ms (min %.1f, max %.1f); %d request(s) seen by the "
              "server in the last" % (1000 * statistics.median(vdir_unchanged), 1000 * min(vdir_unchanged),
                                     1000 * max(vdir_unchanged), requests_logged(log, since)))
        down = vdir_config("down", os.path.join(work, "vdir-down"))
        vdir_down, _ = timed(["/usr/bin/vdirsyncer", "-c", down, "sync"])
        print("vdirsyncer first sync, %d cards down: %.3f s" % (cards, vdir_down))
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
