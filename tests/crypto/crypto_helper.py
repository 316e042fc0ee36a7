"""Runs bin/helper_crypto of the build under test with a batch of commands.

The commands are those of commands.h, the list the helper's dispatch is built
from: `command.sha1(data)` makes a request of the helper, checked against its
row; a name not in the list fails at once."""

import os
import re
import shlex
import subprocess


def _number(v):
    s = "%x" % v
    return ("0" + s) if len(s) % 2 else s


# kind: (the Python type an argument is given as, its word on the line)
ARGUMENT_KINDS = {
    "Bytes": ((bytes, bytearray), lambda v: v.hex() if v else "-"),
    "Number": (int, _number),
    "Int": (int, lambda v: "%d" % v),
    "Word": (str, lambda v: v),
}
# kind: the form of the answer's line
RESULT_KINDS = {
    "Bytes": re.compile(r"-|(?:[0-9a-f]{2})+"),
    "Number": re.compile(r"(?:[0-9a-f]{2})+"),
    "Line": re.compile(r".*"),
}


class Request:
    """One line for the helper, and the command it is for."""

    def __init__(self, command, line):
        self.command, self.line = command, line


class Command:
    def __init__(self, name, result, arguments):
        if result not in RESULT_KINDS:
            raise ValueError("commands.h: %s answers unknown kind %s" % (name, result))
        for kind, _ in arguments:
            if kind not in ARGUMENT_KINDS:
                raise ValueError("commands.h: %s takes unknown kind %s" % (name, kind))
        self.name, self.result, self.arguments = name, result, arguments

    def signature(self):
        return "%s(%s)" % (self.name, ", ".join("%s %s" % a for a in self.arguments))

    def __call__(self, *values):
        if len(values) != len(self.arguments):
            raise TypeError("%s takes %d arguments, not %d" % (self.signature(), len(self.arguments), len(values)))
        words = [self.name]
        for (kind, name), v in zip(self.arguments, values):
            python_type, word = ARGUMENT_KINDS[kind]
            if not isinstance(v, python_type) or isinstance(v, bool) or (kind == "Number" and v < 0) or \
                    (kind == "Word" and (not v or v.split() != [v])):
                raise TypeError("%s: %s is not a %s: %r" % (self.signature(), name, kind, v))
            words.append(word(v))
        return Request(self, " ".join(words))

    def check(self, answer):
        if not RESULT_KINDS[self.result].fullmatch(answer):
            raise ValueError("%s answered %r, not a %s" % (self.name, answer, self.result))
        return answer


def read_commands(path=os.path.join(os.path.dirname(os.path.abspath(__file__)), "commands.h")):
    with open(path) as f:
        text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    rows = text.split("#define KORVEL_CRYPTO_COMMANDS(X)", 1)[1]
    commands = {}
    for row in re.findall(r"^\s*X\(([^)]*)\)", rows, flags=re.M):
        name, result, *arguments = [part.strip() for part in row.split(",")]
        if name in commands:
            raise ValueError("commands.h lists %s twice" % name)
        commands[name] = Command(name, result, [tuple(a.split()) for a in arguments])
    return commands


class Commands:
    def __init__(self, commands):
        self.__dict__.update(commands)

    def __getattr__(self, name):
        raise AttributeError("helper_crypto has no command %r (tests/crypto/commands.h)" % name)


command = Commands(read_commands())


def helper_command():
    build = os.environ.get("KORVEL_BUILD_DIR", "")
    exe = os.path.join(build, "bin", "helper_crypto")
    if os.path.exists(exe + ".exe"):
        exe += ".exe"
    return shlex.split(os.environ.get("KORVEL_RUN", "")) + [exe]


def _input(requests):
    for r in requests:
        if not isinstance(r, Request):
            raise TypeError("not a request of crypto_helper.command: %r" % (r,))
    return "".join(r.line + "\n" for r in requests).encode()


def run_helper(requests):
    out = subprocess.run(helper_command(), input=_input(requests), stdout=subprocess.PIPE, check=True,
                         timeout=600).stdout
    lines = out.decode().replace("\r", "").split("\n")
    return [r.command.check(line) for r, line in zip(requests, lines)]


def run_helper_raw(requests):
    """(exit code, standard output and error) for requests that end the process."""
    r = subprocess.run(helper_command(), input=_input(requests), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=600)
    return r.returncode, r.stdout.decode(errors="replace")
