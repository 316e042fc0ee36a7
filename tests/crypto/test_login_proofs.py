"""Both login variants: the program's key exchange (C++) against the device
side written independently in Python (tools/devsim/devsim/proofs.py)."""

import os
import random
import unittest

from devsim import proofs

from crypto_helper import command, run_helper

rng = random.Random(7748)


def rbytes(n):
    return bytes(rng.getrandbits(8) for _ in range(n))


class LoginProofs(unittest.TestCase):
    def exchange(self, user, password, salted, device_user=None, device_password=None, tamper=False):
        random32 = rbytes(32)
        client = proofs.ClientLogin(user, password, random32)
        device = proofs.DeviceLogin(device_user or proofs.base_user_name(user), device_password or password,
                                    client.public, salted=salted, salt=rbytes(16), random=rbytes(32))
        challenge = device.challenge()
        reply = client.step(challenge)
        proved, answer = device.check(reply)
        if tamper:
            answer = bytes([answer[0] ^ 1]) + answer[1:] if answer else b"x"
        line = run_helper([command.kx(user, password, random32, challenge, answer or b"")])[0]
        return client, device, proved, line.split(" ")

    def test_both_variants_derive_the_same_keys_and_proofs(self):
        for salted in (False, True):
            for user, password in ((b"admin", b""), (b"joe+ct", b"s3cret pass"), (b"u", b"x" * 300)):
                client, device, proved, got = self.exchange(user, password, salted)
                self.assertTrue(proved, (salted, user))
                first, reply, master, send, recv, verdict = got
                self.assertEqual(first, client.first_challenge().hex())
                self.assertEqual(len(reply), 48 if not salted else 64)
                self.assertEqual(master, client.master.hex())
                dev_send, dev_recv = device.session_materials()
                self.assertEqual(send, dev_recv.hex())
                self.assertEqual(recv, dev_send.hex())
                self.assertEqual(verdict, "ok")

    def test_wrong_password_is_not_proved_and_a_bad_answer_is_refused(self):
        for salted in (False, True):
            client, device, proved, got = self.exchange(b"admin", b"right", salted, device_password=b"wrong")
            self.assertFalse(proved)
            client, device, proved, got = self.exchange(b"admin", b"pw", salted, tamper=True)
            self.assertTrue(proved)
            self.assertEqual(got[-1], "refused")

    def test_rejected_device_keys(self):
        user, pw, random32 = b"admin", b"pw", rbytes(32)
        bad = [bytes(33), (2).to_bytes(32, "big") + b"\x00", (1).to_bytes(32, "big") + b"\x00", bytes(40),
               bytes(48), bytes(50), (2).to_bytes(32, "big") + b"\x00" + bytes(16)]
        lines = run_helper([command.kx(user, pw, random32, b, b"") for b in bad])
        for line in lines:
            self.assertEqual(line.split(" ")[1:], ["-"] * 5)
        client = proofs.ClientLogin(user, pw, random32)
        for b in bad:
            self.assertEqual(client.step(b), b"")

    def test_device_key_at_the_password_point_or_its_opposite(self):
        # A device that knows the verifier can send C = hash_to_curve(V) or
        # -C itself: D - C is then infinity or -2C, which the program must
        # work out alike.
        user, pw, salt, random32 = b"admin", b"pw", rbytes(16), rbytes(32)
        x = int.from_bytes(proofs.password_key(user, pw, salt), "big")
        c = proofs.hash_to_curve(proofs.public_key(x)[:32])
        for key in (proofs.encode(c), proofs.encode(proofs.neg(c))):
            client = proofs.ClientLogin(user, pw, random32)
            reply = client.step(key + salt)
            got = run_helper([command.kx(user, pw, random32, key + salt, b"")])[0].split(" ")
            self.assertEqual(got[1], reply.hex())
            self.assertEqual(got[2], client.master.hex())

    def test_hash_to_curve_from_any_counter(self):
        # The program's fixed rounds against the plain search: t with leading
        # zero bytes (hashed shorter), t = 0 (hashed as nothing), t that
        # carries past 2^256 (hashed as 33 bytes), and rounds so few that the
        # search must go on after them.
        def search(t):
            for tried in range(1, 1000):
                u = proofs.sha256(t.to_bytes((t.bit_length() + 7) // 8, "big"))
                pt = proofs.point_from_u(int.from_bytes(u, "big"), 0)
                if pt is not None and proofs.is_valid(pt):
                    return proofs.encode(pt), tried
                t += 1

        starts = [0, 1, 0xFF, 2 ** 248 - 1, 2 ** 240 + 5, 2 ** 256 - 1, 2 ** 256 - 2, 2 ** 256 - 3]
        found = [search(t) for t in starts]
        while sum(tried >= 3 for _, tried in found) < 4:
            starts.append(rng.getrandbits(256))
            found.append(search(starts[-1]))
        self.assertTrue(any(tried >= 2 for _, tried in found[:8]))
        cases = [(t, rounds) for t in starts for rounds in (1, 2, 128)]
        got = run_helper([command.h2c(t.to_bytes(32, "big"), rounds) for t, rounds in cases])
        expect = [dict(zip(starts, found))[t][0].hex() for t, _ in cases]
        self.assertEqual(got, expect)

    def test_rfc2759_vector_on_the_python_side(self):
        ch, hh, nt = proofs.challenge_response(b"User", b"clientPass",
                                               bytes.fromhex("5B5D7C7D7B3F2F3E3C2C602132262628"),
                                               bytes.fromhex("21402324255E262A28295F2B3A337C7E"))
        self.assertEqual(nt.hex().upper(), "82309ECD8D708B5EA08FAA3981CD83544233114A3D85D6DF")
        self.assertEqual(proofs.authenticator_response(hh, nt, ch), b"S=407A5589115FD0D6209F510FE9C04566932CDA56")
        master = proofs.get_master_key(hh, nt)
        self.assertEqual(master.hex().upper(), "FDECE3717A8C838CB388E527AE3CDD31")
        self.assertEqual(proofs.get_asymmetric_start_key(master, True, True).hex().upper(),
                         "8B7CDC149B993A1BA118CB153F56DCCB")

    def test_small_order_points_are_invalid_in_python_too(self):
        # The eight points of order dividing 8, from a point of order 8n.
        u = 4
        while True:
            pt = proofs.point_from_u(u, 0)
            base8 = proofs.mul(proofs.N, pt) if pt else None
            if base8 and proofs.mul(4, base8) is not None:
                break
            u += 1
        small = [proofs.mul(k, base8) for k in range(8)]
        self.assertEqual(len({p for p in small}), 8)
        for p in small:
            self.assertFalse(proofs.is_valid(p))
        self.assertTrue(proofs.is_valid(proofs.BASE))


if __name__ == "__main__":
    unittest.main()
