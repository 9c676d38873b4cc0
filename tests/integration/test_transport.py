"""The transport, the request reader and the response writer seen from real
clients: the same suite over TLS against vantrel-https and over plain TCP
against vantrel-http, then what only vantrel-https does (certificate files,
handshake logging)."""

import datetime
import email.utils
import os
import re
import shutil
import socket
import ssl
import subprocess
import tempfile
import time
import unittest

from harness import Program, insecure_context, read_to_end

DATE = re.compile(r"^(Sun|Mon|Tue|Wed|Thu|Fri|Sat), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                  r"\d{4} \d\d:\d\d:\d\d GMT$")


def split_answer(data):
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    return lines[0], lines[1:], body


def settle():
    """Gives the program's stdout a moment to reach the harness."""
    time.sleep(0.4)


class TransportSuite:
    """Mixed into one test class per program."""

    name = None

    @classmethod
    def setUpClass(cls):
        cls.p = Program(cls.name).start()

    @classmethod
    def tearDownClass(cls):
        cls.p.stop()
        cls.p.cleanup()

    def open(self):
        s = socket.create_connection(("127.0.0.1", self.p.port), timeout=10)
        if self.p.tls:
            s = insecure_context().wrap_socket(s, server_hostname="localhost")
        return s

    def read_all(self, s):
        out = b""
        while True:
            try:
                chunk = s.recv(65536)
            except (ConnectionResetError, ssl.SSLError):
                break
            if not chunk:
                break
            out += chunk
        return out

    def test_real_client_gets_the_status(self):
        r = self.p.request("GET", "/api/status")
        self.assertEqual((r.status, r.reason), (200, "OK"))
        self.assertEqual(r.json(), {"running": True, "port": self.p.port})

    def test_status_answer_has_the_fixed_head_in_order(self):
        status, headers, body = split_answer(self.p.raw(b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))
        self.assertEqual(status, "HTTP/1.1 200 OK")
        expected_body = b'{"running":true,"port":%d}' % self.p.port
        self.assertEqual(body, expected_body)
        names = [h.split(": ", 1)[0] for h in headers]
        self.assertEqual(names, ["Date", "Server", "Connection", "Content-Type", "Content-Length",
                                 "X-Content-Type-Options", "Cache-Control"])
        values = dict(h.split(": ", 1) for h in headers)
        self.assertRegex(values["Date"], DATE)
        sent = email.utils.parsedate_to_datetime(values["Date"])
        self.assertLess(abs((sent - datetime.datetime.now(datetime.timezone.utc)).total_seconds()), 120)
        self.assertEqual(values["Server"], "HTTPVantrel")
        self.assertEqual(values["Connection"], "close")
        self.assertEqual(values["Content-Type"], "application/json; charset=utf-8")
        self.assertEqual(values["Content-Length"], str(len(expected_body)))
        self.assertEqual((values["X-Content-Type-Options"], values["Cache-Control"]), ("nosniff", "no-store"))

    def test_two_token_request_line_gets_400(self):
        status, headers, body = split_answer(self.p.raw(b"GET /api/status\r\nHost: 127.0.0.1\r\n\r\n"))
        self.assertEqual(status, "HTTP/1.1 400 Bad Request")
        self.assertIn("Content-Type: text/plain; charset=utf-8", headers)
        self.assertEqual(body, b"Bad Request")

    def test_fall_back_answers(self):
        r = self.p.request("GET", "/api/login")
        self.assertEqual((r.status, r.reason, r.body), (404, "Not Found", b"Not Found"))
        r = self.p.request("GET", "/favicon.ico")
        self.assertEqual((r.status, r.reason, r.body), (401, "Unauthorized", b"Unauthorized"))
        self.assertEqual(r.header("Content-Type"), "text/plain; charset=utf-8")

    def test_only_the_first_request_of_a_connection_is_answered(self):
        one = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        data = self.p.raw(one + one)
        self.assertEqual(data.count(b"HTTP/1.1 "), 1)

    def test_head_arriving_in_pieces_with_the_blank_line_split(self):
        s = self.open()
        try:
            for piece in (b"GET /api/st", b"atus HTTP/1.1\r\nHo", b"st: 127.0.0.1\r\n\r", b"\n"):
                s.sendall(piece)
                time.sleep(0.05)
            status, _, body = split_answer(self.read_all(s))
        finally:
            s.close()
        self.assertEqual(status, "HTTP/1.1 200 OK")
        self.assertEqual(body, b'{"running":true,"port":%d}' % self.p.port)

    def test_half_a_head_then_close_gets_nothing_and_logs_nothing(self):
        before = len(self.p.messages())
        if self.p.tls:
            answer = tls_half_close(self.p.port, b"GET /api/status HTTP/1.1\r\nHost:")
        else:
            s = socket.create_connection(("127.0.0.1", self.p.port), timeout=10)
            s.sendall(b"GET /api/status HTTP/1.1\r\nHost:")
            s.shutdown(socket.SHUT_WR)
            answer = self.read_all(s)
            s.close()
        self.assertEqual(answer, b"")
        settle()
        self.assertEqual(self.p.messages()[before:], [])

    def test_head_over_one_mebibyte_is_dropped_without_an_answer(self):
        s = self.open()
        try:
            # One thread only: a TLS socket must not be written and read at once.
            # The server reads the first mebibyte, so the rest fits in the
            # socket buffers or the write fails once it has closed.
            try:
                s.sendall(b"GET / HTTP/1.1\r\nX-Fill: " + b"f" * (1048576 + 65536))
            except OSError:
                pass  # the server stopped reading
            answer = self.read_all(s)
        finally:
            s.close()
        self.assertEqual(answer, b"")
        self.assertEqual(self.p.request("GET", "/api/status").status, 200)

    def test_declared_body_over_one_mebibyte_gets_413_without_being_read(self):
        for length in (b"1048577", b"99999999999"):
            with self.subTest(length=length):
                s = self.open()
                try:
                    s.sendall(b"POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                              b"Content-Length: " + length + b"\r\n\r\n{\"code\":")
                    status, headers, body = split_answer(self.read_all(s))
                finally:
                    s.close()
                self.assertEqual(status, "HTTP/1.1 413 Error")
                self.assertIn("Content-Type: application/json; charset=utf-8", headers)
                self.assertEqual(body, b'{"ok":false,"error":"Request body too large"}')
        self.assertEqual(self.p.request("GET", "/api/status").status, 200)


class HttpsTransport(TransportSuite, unittest.TestCase):
    name = "vantrel-https"


class HttpTransport(TransportSuite, unittest.TestCase):
    name = "vantrel-http"


def tls_half_close(port, data):
    """Completes a handshake, sends data, then ends the TCP stream without a
    close-notify; returns the application data the server sent back."""
    ctx = insecure_context()
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = ctx.wrap_bio(incoming, outgoing, server_hostname="localhost")
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        while True:
            try:
                tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                s.sendall(outgoing.read())
                chunk = s.recv(65536)
                if not chunk:
                    raise AssertionError("server closed during the handshake")
                incoming.write(chunk)
        tls.write(data)
        s.sendall(outgoing.read())
        s.shutdown(socket.SHUT_WR)
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            incoming.write(chunk)
        incoming.write_eof()
        answer = b""
        while True:
            try:
                piece = tls.read(65536)
            except ssl.SSLError:  # close-notify, or the alert for the cut-off stream
                break
            if not piece:
                break
            answer += piece
        return answer
    finally:
        s.close()


def reject_with_certificate_unknown(port):
    """What a browser does with a certificate it does not trust: it reads the
    server's first flight and answers with a certificate_unknown alert."""
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    ctx.maximum_version = ssl.TLSVersion.TLSv1_2  # the alert may then go in plain text
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = ctx.wrap_bio(incoming, outgoing, server_hostname="localhost")
    try:
        tls.do_handshake()
    except ssl.SSLWantReadError:
        pass
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        s.sendall(outgoing.read())
        flight = b""
        while b"\x0e\x00\x00\x00" not in flight:  # ServerHelloDone
            chunk = s.recv(65536)
            if not chunk:
                raise AssertionError("server closed before its first flight ended")
            flight += chunk
        s.sendall(b"\x15\x03\x03\x00\x02\x02\x2e")  # fatal alert 46, certificate_unknown
        s.settimeout(10)
        while s.recv(65536):
            pass
    except ConnectionResetError:
        pass
    finally:
        s.close()


def served_certificate(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    with insecure_context().wrap_socket(s, server_hostname="localhost") as t:
        return ssl.DER_cert_to_PEM_cert(t.getpeercert(binary_form=True))


def same_certificate(pem_a, pem_b):
    return ssl.PEM_cert_to_DER_cert(pem_a) == ssl.PEM_cert_to_DER_cert(pem_b)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class HttpsOnly(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vantrel-home-")
        self.programs = []

    def tearDown(self):
        for p in self.programs:
            p.cleanup()
        shutil.rmtree(self.home, ignore_errors=True)

    def run_once(self):
        """Starts vantrel-https on the shared home; the caller stops it."""
        p = Program("vantrel-https", home=self.home)
        self.programs.append(p)
        return p.start()

    def address_of(self, p):
        m = p.wait_for("TLS     generating cert/key (SAN IP=")
        return m[len("TLS     generating cert/key (SAN IP="):-1]

    def test_openssl_client_sees_tls_1_2_or_1_3_and_the_profile(self):
        p = self.run_once()
        address = self.address_of(p)
        out = subprocess.run(["openssl", "s_client", "-connect", f"127.0.0.1:{p.port}", "-servername", "localhost"],
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=30).stdout.decode()
        self.assertRegex(out, r"New, TLSv1\.[23], Cipher is ")
        pem = re.search(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----\n", out, re.S).group(0)
        self.assertTrue(same_certificate(pem, read(os.path.join(p.base, "server.crt")).decode()))
        text = subprocess.run(["openssl", "x509", "-noout", "-ext", "subjectAltName", "-subject", "-issuer",
                               "-startdate", "-enddate"], input=pem.encode(), capture_output=True,
                              timeout=30).stdout.decode()
        san = re.search(r"X509v3 Subject Alternative Name: *\n *(.*)\n", text).group(1).strip()
        self.assertEqual(san, f"IP Address:{address}, DNS:localhost")
        self.assertIn("subject=CN = Vantrel PRO, O = Vantrel PRO Temporary Certificate", text)
        self.assertIn("issuer=CN = Vantrel PRO, O = Vantrel PRO Temporary Certificate", text)
        start = email.utils.parsedate_to_datetime(re.search(r"notBefore=(.*)", text).group(1).replace("  ", " "))
        end = email.utils.parsedate_to_datetime(re.search(r"notAfter=(.*)", text).group(1).replace("  ", " "))
        self.assertEqual(end - start, datetime.timedelta(days=3650))

        forced = subprocess.run(["openssl", "s_client", "-connect", f"127.0.0.1:{p.port}", "-tls1_2"],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30).stdout.decode()
        self.assertRegex(forced, r"New, TLSv1\.2, Cipher is ")
        p.stop()

    def test_both_versions_answer_and_resume_their_sessions(self):
        # The last handshake flight, the session tickets and the answer are
        # sent together: a client of either version gets the answer, and the
        # ticket (or session) it got with it resumes the next connection.
        p = self.run_once()
        for version in (ssl.TLSVersion.TLSv1_2, ssl.TLSVersion.TLSv1_3):
            with self.subTest(version):
                ctx = insecure_context()
                ctx.minimum_version = ctx.maximum_version = version
                session = None
                for attempt in range(2):
                    s = socket.create_connection(("127.0.0.1", p.port), timeout=10)
                    with ctx.wrap_socket(s, server_hostname="localhost", session=session) as t:
                        t.sendall(b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                        answer = read_to_end(t)
                        self.assertEqual(t.version(), version.name.replace("v1_", "v1."))
                        self.assertEqual(t.session_reused, attempt == 1)
                        session = t.session
                    self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\r\n"), answer[:80])
                    self.assertTrue(answer.endswith(b'{"running":true,"port":%d}' % p.port), answer[-80:])
        p.stop()

    def test_second_start_reuses_the_files_and_a_new_address_mark_regenerates(self):
        p = self.run_once()
        address = self.address_of(p)
        p.wait_for("TLS     generated server.crt/server.key + server.ip")
        self.assertEqual(p.stop(), 0)
        base = p.base
        crt, key = read(os.path.join(base, "server.crt")), read(os.path.join(base, "server.key"))
        self.assertEqual(read(os.path.join(base, "server.ip")).decode().strip(), address)
        self.assertTrue(key.startswith(b"-----BEGIN PRIVATE KEY-----"))

        # The mark with trailing blanks still matches: the same files are served.
        with open(os.path.join(base, "server.ip"), "w") as f:
            f.write(address + " \t\r\n")
        p = self.run_once()
        p.wait_for(f"TLS     cert/key ok (IP={address})")
        self.assertNotIn("TLS     generating", "\n".join(p.messages()))
        self.assertTrue(same_certificate(served_certificate(p.port), crt.decode()))
        p.stop()
        self.assertEqual((read(os.path.join(base, "server.crt")), read(os.path.join(base, "server.key"))), (crt, key))

        for spoil in ("changed", "missing"):
            with self.subTest(spoil):
                before = read(os.path.join(base, "server.crt"))
                if spoil == "changed":
                    with open(os.path.join(base, "server.ip"), "w") as f:
                        f.write("10.254.254.254\n")
                else:
                    os.remove(os.path.join(base, "server.ip"))
                p = self.run_once()
                p.wait_for(f"TLS     generating cert/key (SAN IP={address})")
                p.wait_for("TLS     generated server.crt/server.key + server.ip")
                now = read(os.path.join(base, "server.crt"))
                self.assertNotEqual(now, before)
                self.assertTrue(same_certificate(served_certificate(p.port), now.decode()))
                self.assertEqual(read(os.path.join(base, "server.ip")).decode().strip(), address)
                p.stop()

    def test_handshake_logging(self):
        p = self.run_once()
        settle()
        before = len(p.messages())
        reject_with_certificate_unknown(p.port)
        self.assertEqual(p.request("GET", "/api/status").status, 200)
        settle()
        self.assertEqual(p.messages()[before:], [])

        # A client that names another reason is logged.
        strict = ssl.create_default_context()
        with self.assertRaises(ssl.SSLCertVerificationError):
            with strict.wrap_socket(socket.create_connection(("127.0.0.1", p.port), timeout=10),
                                    server_hostname="localhost"):
                pass
        p.wait_for("TLS     handshake failed")
        lines = p.messages()[before:]
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], r"^TLS: error:.*alert unknown ca")
        p.stop()


if __name__ == "__main__":
    unittest.main()
