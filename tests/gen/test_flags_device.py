"""The simulator's switch ports shown through their description.

The simulator serves its description set's model; the test reads the
switch-port table over the object protocol with the simulator's own client
and hands the rows to helper_flags, which shows them through the described
type of descriptions/switch.txt: the rows' status letters, colours and
read-only state and the texts of the flag and wrapper fields. The expected
values follow from the rows by hand.
"""
import os
import subprocess
import unittest

from devsim import Config, Simulator
from devsim import constants as C
from devsim import fields as F
from devsim.client import LinkClient, ObjectClient, SecureClient
from helper_run import DESCRIPTIONS, RUN, helper_path

HELPER = helper_path("helper_flags")


@unittest.skipUnless(os.path.exists(HELPER), "helper_flags not built")
class SwitchPorts(unittest.TestCase):
    def rows(self):
        sim = Simulator(Config(port=0, objects=os.path.join(DESCRIPTIONS, "model.json"))).start()
        self.addCleanup(sim.stop)
        link = LinkClient.tcp("127.0.0.1", sim.port)
        self.addCleanup(link.close)
        secure = SecureClient(link)
        self.assertTrue(secure.login(C.DEFAULT_USER, C.DEFAULT_PASSWORD))
        elements, _ = ObjectClient(secure).getall([41, 7])
        self.assertEqual(len(elements), 4)
        # Wine takes paths in its own form: the file goes by a relative name.
        args = [os.path.relpath(os.path.join(DESCRIPTIONS, "switch.txt"))] + [e.flatten().hex() for e in elements]
        out = subprocess.run(RUN + [HELPER] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             timeout=120).stdout.decode("utf-8", "replace").replace("\r", "").splitlines()
        self.assertIn("END", out, "\n".join(out))
        rows = {}
        for line in out:
            if line.startswith("ROW "):
                head, *marks = line[4:].split(" letters=")[0], line.split(" letters=")[1]
                letters, rest = marks[0].split(" names=")
                names, rest = rest.split(" color=")
                color, ro = rest.split(" ro=")
                rows[head] = dict(letters=letters, names=names, color=color, ro=ro == "1", fields={})
            elif line.startswith("FIELD "):
                for name, row in rows.items():
                    if line.startswith("FIELD %s " % name):
                        key, _, value = line[len("FIELD %s " % name):].partition("=")
                        row["fields"][key] = value
        return rows

    def test_status_letters_colours_and_texts(self):
        rows = self.rows()
        self.assertEqual(sorted(rows), ["ether1 @ bridge1", "ether2 @ bridge1", "ether3", "ether4 @ bridge2"])
        grey, red, blue, black = "808080", "ff0000", "4040c0", "000000"
        expected = {
            # running keeps band 1 before slave; role 1 is root.
            "ether1 @ bridge1": ("Rr", black, False),
            # Dynamic and disabled: "D" but no "X"; the letterless running
            # flag gives way to slave; read-only as a dynamic object.
            "ether2 @ bridge1": ("DSd", grey, True),
            # Invalid and disabled: "X" only, and grey rather than red.
            "ether3": ("Xa", grey, False),
            # Default: "*" after the flags of the fields before it, blue;
            # role 9 has no letter.
            "ether4 @ bridge2": ("*R", blue, False),
        }
        for name, (letters, color, ro) in expected.items():
            with self.subTest(row=name):
                self.assertEqual(rows[name]["letters"], letters)
                self.assertEqual(rows[name]["color"], color)
                self.assertEqual(rows[name]["ro"], ro)
        self.assertEqual(rows["ether2 @ bridge1"]["names"].split(";")[:2], ["dynamic", ""])

        fields = {name: row["fields"] for name, row in rows.items()}
        self.assertEqual(fields["ether1 @ bridge1"]["edge"], "yes")
        self.assertEqual(fields["ether2 @ bridge1"]["edge"], "no")
        self.assertEqual(fields["ether1 @ bridge1"]["learn"], "yes")   # bit 1 of 1
        self.assertEqual(fields["ether2 @ bridge1"]["learn"], "no")    # bit 1 of 2
        self.assertEqual(fields["ether1 @ bridge1"]["vlan"], "!10")
        self.assertEqual(fields["ether3"]["vlan"], "30")
        self.assertEqual(fields["ether1 @ bridge1"]["cost"], "10")
        self.assertEqual(fields["ether3"]["cost"], "")                  # absent on the device
        self.assertEqual(fields["ether4 @ bridge2"]["pvid "], "pvid 40")
        self.assertEqual(fields["ether3"]["kind"], "Ports")


if __name__ == "__main__":
    unittest.main()
