"""vantrel-https.exe under Wine: makes its certificate in the Wine user's
LocalAppData\\Vantrel and serves /api/status over TLS to a Linux client; a
second start keeps the files."""

import os
import socket
import ssl
import unittest

import winharness as w


def read(path):
    with open(path, "rb") as f:
        return f.read()


def served_certificate(port):
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    with ctx.wrap_socket(socket.create_connection(("127.0.0.1", port), timeout=10),
                         server_hostname="localhost") as s:
        return s.getpeercert(binary_form=True), s.version()


class WineTls(unittest.TestCase):
    def test_https_makes_its_certificate_and_serves_tls(self):
        w.reset_base_folder()
        base = w.base_folder()
        port = w.free_port()
        first = w.start("vantrel-https.exe", "--port", str(port))
        try:
            status, body = w.wait_until_serving(port, tls=True)
            self.assertEqual(status, 200)
            self.assertEqual(body, b'{"running":true,"port":%d}' % port)
            crt, key = read(os.path.join(base, "server.crt")), read(os.path.join(base, "server.key"))
            self.assertTrue(crt.startswith(b"-----BEGIN CERTIFICATE-----"))
            self.assertTrue(key.startswith(b"-----BEGIN PRIVATE KEY-----"))
            self.assertNotEqual(read(os.path.join(base, "server.ip")).strip(), b"")
            der, version = served_certificate(port)
            self.assertEqual(der, ssl.PEM_cert_to_DER_cert(crt.decode()))
            self.assertIn(version, ("TLSv1.2", "TLSv1.3"))
        finally:
            w.stop(first)

        # The next start finds the files current and serves the same pair.
        port = w.free_port()
        second = w.start("vantrel-https.exe", "--port", str(port))
        try:
            self.assertEqual(w.wait_until_serving(port, tls=True)[0], 200)
            self.assertEqual(served_certificate(port)[0], ssl.PEM_cert_to_DER_cert(crt.decode()))
            self.assertEqual(read(os.path.join(base, "server.key")), key)
        finally:
            w.stop(second)


if __name__ == "__main__":
    unittest.main()
