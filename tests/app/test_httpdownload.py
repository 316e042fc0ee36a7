"""The HTTP downloader against Python's http.server on 127.0.0.1."""

import http.server
import os
import shlex
import socket
import subprocess
import tempfile
import threading
import unittest

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
EXE = ".exe" if os.environ.get("KORVEL_KIND", "").startswith("win") else ""
HELPER = os.path.join(BUILD, "bin", "helper_http" + EXE)

BODY = bytes((i * 7 + 3) & 0xFF for i in range(10000))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        self.server.paths.append(self.path)
        if self.path == "/ten-thousand":
            self.send_response(200)
            self.send_header("Content-Length", str(len(BODY)))
            self.end_headers()
            self.wfile.write(BODY)
        elif self.path == "/no-length":
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b"x" * 300)
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


class Server:
    def __enter__(self):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.paths = []
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.httpd.server_address[1], path)


def to_windows(path):
    return ("Z:" + path.replace("/", "\\")) if EXE else path


def run(*args):
    r = subprocess.run(RUN + [HELPER] + list(args), capture_output=True, timeout=120)
    return r.returncode, r.stdout.decode("latin-1").replace("\r\n", "\n").splitlines()


@unittest.skipUnless(os.path.exists(HELPER), "helper_http not built")
class Downloads(unittest.TestCase):
    def test_body_into_memory_in_blocks(self):
        with Server() as s:
            code, lines = run(s.url("/ten-thousand"))
        self.assertEqual(code, 0, lines)
        blocks = [int(l.split()[1]) for l in lines if l.startswith("data ")]
        self.assertEqual(blocks[-1], 0)
        self.assertEqual(sum(blocks), 10000)
        self.assertTrue(all(0 < b <= 4096 for b in blocks[:-1]), blocks)
        self.assertIn("data %d 10000" % blocks[0], lines)  # Content-Length is known while reading
        self.assertEqual([l for l in lines if l.startswith("complete")], ["complete 10000"])
        statuses = [l for l in lines if l.startswith("status")]
        self.assertEqual(statuses, ["status 0 connecting...", "status 0 receiving data...", "status 0 done"])
        # onComplete comes before "done".
        self.assertLess(lines.index("complete 10000"), lines.index("status 0 done"))

    def test_body_into_a_file(self):
        with tempfile.TemporaryDirectory() as d, Server() as s:
            path = os.path.join(d, "out.bin")
            code, lines = run(s.url("/ten-thousand"), to_windows(path))
            self.assertEqual(code, 0, lines)
            self.assertIn("complete 0", lines)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), BODY)

    def test_no_content_length_and_a_second_get(self):
        with Server() as s:
            code, lines = run(s.url("/no-length"), "-", "twice")
            self.assertEqual(code, 0, lines)
            self.assertEqual(s.httpd.paths, ["/no-length"])  # the second get was ignored
        self.assertIn("second get state 1", lines)
        self.assertIn("data 300 0", lines)
        self.assertIn("complete 300", lines)

    def test_error_page_is_a_failure(self):
        with Server() as s:
            code, lines = run(s.url("/missing"))
        self.assertIn("status -1 failed: server answered 404", lines)
        self.assertFalse(any(l.startswith("complete") or l.startswith("data") for l in lines))

    def test_refused_connection(self):
        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        port = sock.getsockname()[1]
        sock.close()
        code, lines = run("http://127.0.0.1:%d/x" % port)
        self.assertIn("status -1 failed: could not connect to server", lines)
        self.assertFalse(any(l.startswith("complete") for l in lines))


if __name__ == "__main__":
    unittest.main()
