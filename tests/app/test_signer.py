"""The update signer check with real Authenticode signatures: a test root
and two code-signing certificates made with openssl, executables signed with
osslsigncode, the thumbprint computed here with hashlib."""

import hashlib
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

from devsim.updateserver import UpdateServer

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
RUN = shlex.split(os.environ.get("KORVEL_RUN", ""))
WINDOWS = os.environ.get("KORVEL_KIND", "").startswith("win")
BIN = os.path.join(BUILD, "bin")
SIGNER = os.path.join(BIN, "helper_signer.exe")
UPDATER = os.path.join(BIN, "helper_updater.exe")

CONFIG = """[req]
distinguished_name=dn
[dn]
[ca]
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
[leaf]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
"""


def win(path):
    return "Z:" + path.replace("/", "\\")


def sh(*args):
    subprocess.run(args, check=True, capture_output=True, timeout=120)


@unittest.skipUnless(WINDOWS and os.path.exists(SIGNER) and shutil.which("osslsigncode") and shutil.which("openssl"),
                     "needs the Windows build, openssl and osslsigncode")
class Signer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        d = lambda name: os.path.join(cls.dir, name)
        with open(d("ca.cnf"), "w") as f:
            f.write(CONFIG)
        sh("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d("ca.key"), "-out", d("ca.pem"),
           "-subj", "/CN=Korvel Test Root", "-days", "2", "-config", d("ca.cnf"), "-extensions", "ca")
        sh("openssl", "x509", "-in", d("ca.pem"), "-outform", "DER", "-out", d("ca.der"))
        for name in ("signer", "other"):
            sh("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", d(name + ".key"), "-out",
               d(name + ".csr"), "-subj", "/CN=Korvel " + name, "-config", d("ca.cnf"))
            sh("openssl", "x509", "-req", "-in", d(name + ".csr"), "-CA", d("ca.pem"), "-CAkey", d("ca.key"),
               "-CAcreateserial", "-out", d(name + ".pem"), "-days", "2", "-extfile", d("ca.cnf"),
               "-extensions", "leaf")
        der = subprocess.run(["openssl", "x509", "-in", d("signer.pem"), "-outform", "DER"], check=True,
                             capture_output=True).stdout
        cls.thumb = hashlib.sha256(der).hexdigest()
        shutil.copy(SIGNER, d("plain.exe"))
        for name in ("signer", "other"):
            sh("osslsigncode", "sign", "-certs", d(name + ".pem"), "-key", d(name + ".key"), "-in", d("plain.exe"),
               "-out", d(name + ".exe"))
        data = bytearray(open(d("signer.exe"), "rb").read())
        data[0x400] ^= 1  # a byte of the code
        open(d("tampered.exe"), "wb").write(data)
        cls.d = staticmethod(d)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_only_our_signer_under_a_trusted_root(self):
        d = self.d
        files = [win(d(n)) for n in ("signer.exe", "other.exe", "plain.exe", "tampered.exe")]
        # Wine does not insist on a trusted root; Windows does, hence the trust step.
        r = subprocess.run(RUN + [SIGNER, self.thumb, "trust:" + win(d("ca.der"))] + files,
                           capture_output=True, timeout=120)
        lines = r.stdout.decode("latin-1").replace("\r\n", "\n").splitlines()
        # A run that says nothing tells how it ended.
        self.assertEqual(lines, ["accepted " + files[0], "refused " + files[1], "refused " + files[2],
                                 "refused " + files[3]],
                         "exit %d, stderr %r" % (r.returncode, r.stderr.decode("latin-1")[-2000:]))

    def test_update_signed_by_another_signer_is_deleted(self):
        d = self.d
        subprocess.run(RUN + [SIGNER, self.thumb, "trust:" + win(d("ca.der"))], capture_output=True, timeout=120)
        for exe, verdict in (("other.exe", "ERROR: Upgrade file was corrupted"), ("signer.exe", None)):
            with UpdateServer(b"3.40\n", "3.40", b"x\n", open(d(exe), "rb").read()) as s:
                r = subprocess.run(RUN + [UPDATER, s.base, "pinned", self.thumb], capture_output=True, timeout=180)
            lines = r.stdout.decode("latin-1").replace("\r\n", "\n").splitlines()
            if verdict:
                self.assertIn("status " + verdict, lines)
                self.assertIn("left no", lines)
                self.assertFalse(any(l.startswith("start ") for l in lines), lines)
            else:
                self.assertTrue(any(l.startswith("start ") for l in lines), lines)


if __name__ == "__main__":
    unittest.main()
