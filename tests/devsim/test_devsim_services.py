"""The program and the simulator name the device's fixed services apart (the
C++ table in api/connection/deviceservices.h, the simulator's constants):
every path and command must be the same number on both sides."""

import os
import re
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "devsim"))

from devsim import constants as C  # noqa: E402

HEADER = os.path.join(ROOT, "api", "connection", "deviceservices.h")

# C++ name (namespace::name inside namespace device) -> simulator constant.
PATHS = {
    "kLoginPath": "LOGIN_PATH", "kCapsPath": "CAPS_PATH", "kFilePath": "FILE_PATH",
    "kFileListPath": "FILE_LIST_PATH", "kTerminalPath": "TERMINAL_PATH",
    "kSafeModePath": "SAFE_MODE_PATH", "kClockPath": "CLOCK_PATH",
    "kIdentityPath": "IDENTITY_SERVICE_PATH", "kResourcePath": "RESOURCE_PATH",
    "kDefaultConfigPath": "DEFAULT_CONFIG_PATH", "kSystemNotePath": "SYSTEM_NOTE_PATH",
    "kOmbraPath": "OMBRA_PATH", "kOmbraDiscoveryPath": "OMBRA_DISCOVERY_PATH",
    "kRelayPath": "RELAY_PATH", "kInterfacesPath": "DEVICE_INTERFACES_PATH",
}
COMMANDS = {
    "login::kBoardInfo": "LOGIN_BOARD_INFO", "login::kChallenge": "LOGIN_CHALLENGE",
    "login::kAnswer": "LOGIN_ANSWER", "caps::kGet": "CAPS_GET",
    "file::kOpenWrite": "FILE_OPEN_WRITE", "file::kWrite": "FILE_WRITE",
    "file::kOpenRead": "FILE_OPEN_READ", "file::kRead": "FILE_READ",
    "file::kAbandon": "FILE_ABANDON", "file::kMakeFolder": "FILE_MAKE_FOLDER",
    "file::kOpenFetch": "FILE_OPEN_FETCH", "terminal::kLogin": "TERMINAL_LOGIN",
    "terminal::kClose": "TERMINAL_CLOSE", "terminal::kData": "TERMINAL_DATA",
    "terminal::kWindowSize": "TERMINAL_WINDOW_SIZE", "safemode::kUndo": "SAFE_MODE_UNDO",
    "safemode::kRedo": "SAFE_MODE_REDO", "safemode::kEnter": "SAFE_MODE_ENTER",
    "safemode::kTaken": "SAFE_MODE_TAKEN", "safemode::kRelease": "SAFE_MODE_RELEASE",
    "defconf::kKeep": "DEFAULT_CONFIG_KEEP", "defconf::kRemove": "DEFAULT_CONFIG_REMOVE",
    "ombra::kState": "OMBRA_STATE", "ombra::kNeighbours": "OMBRA_NEIGHBOURS",
    "ombra::kRelay": "OMBRA_RELAY",
}


def read_header():
    """{name: tuple of hops} and {namespace::name: number} from the header."""
    paths, commands, space = {}, {}, ""
    for line in open(HEADER, encoding="utf-8"):
        m = re.match(r"namespace (\w+) \{", line)
        if m and m.group(1) != "device":
            space = m.group(1) + "::"
        if line.startswith("}") and "namespace device" not in line:
            space = ""
        m = re.search(r"constexpr unsigned (k\w+)\[\] = \{([^}]*)\}", line)
        if m:
            hops = [h.strip() for h in m.group(2).split(",")]
            assert hops[-1] == "kPathEnd", line
            paths[m.group(1)] = tuple(int(h, 0) for h in hops[:-1])
        m = re.search(r"constexpr unsigned (k\w+) = (0x[0-9a-fA-F]+|\d+);", line)
        if m:
            commands[space + m.group(1)] = int(m.group(2), 0)
    return paths, commands


class DeviceServicesAgree(unittest.TestCase):
    def test_every_path_and_command_is_the_same_on_both_sides(self):
        paths, commands = read_header()
        self.assertEqual(set(paths), set(PATHS), "paths named on one side only")
        self.assertEqual(set(commands), set(COMMANDS), "commands named on one side only")
        for name, py in PATHS.items():
            with self.subTest(path=name):
                self.assertEqual(paths[name], getattr(C, py))
        for name, py in COMMANDS.items():
            with self.subTest(command=name):
                self.assertEqual(commands[name], getattr(C, py))

    def test_the_simulators_login_services_answer_at_the_shared_paths(self):
        from devsim import board
        self.assertEqual(board.BOARD_PATH, C.LOGIN_PATH)
        self.assertEqual(board.CAPS_PATH, C.CAPS_PATH)
        self.assertEqual((board.CMD_BOARD_INFO, board.CMD_CAPS), (C.LOGIN_BOARD_INFO, C.CAPS_GET))


class DescriptionSetIsServed(unittest.TestCase):
    """Every path the simulator's own descriptions name is a service of the
    model they come with."""

    def test_every_described_path_has_a_service(self):
        from devsim import model
        from devsim.faults import Faults
        folder = os.path.join(ROOT, "tools", "devsim", "descriptions")
        served = dict(model.load(Faults(), os.path.join(folder, "model.json")))
        # The device's file list is served from its file store, beside the model.
        from devsim import Config, Simulator
        served.update(Simulator(Config(port=0)).device.handlers)
        paths = set()
        for name in sorted(os.listdir(folder)):
            if name.endswith(".txt") and name != "labels.txt":
                text = open(os.path.join(folder, name), encoding="utf-8").read()
                for m in re.finditer(r"path:\[([0-9, ]+)\]", text):
                    paths.add(tuple(int(x) for x in m.group(1).split(",")))
        self.assertTrue(paths, "no path found in the descriptions")
        for path in sorted(paths):
            with self.subTest(path=path):
                self.assertIn(path, served)


if __name__ == "__main__":
    unittest.main()
