import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "devsim"))

from devsim import Config, Simulator  # noqa: E402
from devsim.client import LinkClient, LinkClosed  # noqa: E402


class DropOnCommand(unittest.TestCase):
    def test_every_open_link_is_closed_from_the_device_side(self):
        sim = Simulator(Config(port=0)).start()
        self.addCleanup(sim.stop)
        links = [LinkClient.tcp("127.0.0.1", sim.port) for _ in range(2)]
        for link in links:
            self.addCleanup(link.close)
        for _ in range(100):
            if len(sim.links) == 2:
                break
            __import__("time").sleep(0.02)
        self.assertEqual(sim.drop_links(), 2)
        for link in links:
            with self.assertRaises(LinkClosed):
                link.frame(timeout=5.0)
        # Nothing left to drop; the simulator still takes new links.
        self.assertEqual(sim.drop_links(), 0)
        again = LinkClient.tcp("127.0.0.1", sim.port)
        self.addCleanup(again.close)


if __name__ == "__main__":
    unittest.main()
