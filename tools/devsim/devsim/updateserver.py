"""An update server for the self-updater's tests: Python's http.server on
127.0.0.1 serving /dravenos/korvel/LATEST.3, /<version>/CHANGELOG and
/<version>/korvel.exe from a dictionary, and recording the paths asked for."""

import http.server
import threading


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        self.server.requests.append(self.path)
        body = self.server.files.get(self.path)
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        if self.server.send_length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class UpdateServer:
    """with UpdateServer(latest=b"3.35\\r\\n", version="3.35", ...) as s: s.base"""

    PREFIX = "/dravenos/korvel/"

    def __init__(self, latest, version=None, changelog=b"", executable=b"", send_length=True):
        self.files = {self.PREFIX + "LATEST.3": latest}
        if version is not None:
            self.files[self.PREFIX + version + "/CHANGELOG"] = changelog
            self.files[self.PREFIX + version + "/korvel.exe"] = executable
        self.send_length = send_length

    def __enter__(self):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self.httpd.files = self.files
        self.httpd.requests = []
        self.httpd.send_length = self.send_length
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()

    @property
    def base(self):
        return "http://127.0.0.1:%d" % self.httpd.server_address[1]

    @property
    def requests(self):
        return list(self.httpd.requests)
