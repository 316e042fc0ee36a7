"""What korvel.exe imports, read from its import table: only DLLs of the
system's known list, which Windows always takes from the system folder. Any
other DLL is looked for beside the executable first, where anything can sit
(the self-update runs the new version from the temporary folder)."""

import os
import struct
import unittest

BUILD = os.environ.get("KORVEL_BUILD_DIR", "")
WINDOWS = os.environ.get("KORVEL_KIND", "").startswith("win")
KORVEL = os.path.join(BUILD, "bin", "korvel.exe")

# The KnownDLLs of Windows 10 and 11, and ntdll, which every process has.
KNOWN = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll", "gdi32.dll",
    "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll",
    "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll",
    "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll", "ntdll.dll",
}


class Pe:
    """The parts of a PE file an import list needs, every offset checked."""

    def __init__(self, data):
        self.data = data
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = self.u16(pe + 6), self.u16(pe + 20)
        optional = pe + 24
        magic = self.u16(optional)
        directories = optional + {0x10B: 96, 0x20B: 112}[magic]
        self.imports = (self.u32(directories + 8), self.u32(directories + 12))
        self.delayed = (self.u32(directories + 13 * 8), self.u32(directories + 13 * 8 + 4))
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            at = table + 40 * i
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((rva, max(size, raw_size), raw))

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address %#x outside every section" % rva)

    def text(self, rva):
        at = self.offset(rva)
        end = self.data.index(b"\0", at)
        return self.data[at:end].decode("ascii")

    def names(self, directory, entry, name_field):
        rva, size = directory
        out = []
        if not rva:
            return out
        at = self.offset(rva)
        while True:
            fields = self.data[at:at + entry]
            if len(fields) < entry or not any(fields):
                return out
            out.append(self.text(struct.unpack_from("<I", fields, name_field)[0]).lower())
            at += entry

    def imported(self):
        return self.names(self.imports, 20, 12)

    def delay_imported(self):
        return self.names(self.delayed, 32, 4)


@unittest.skipUnless(WINDOWS and os.path.exists(KORVEL), "korvel.exe not built (Windows only)")
class Imports(unittest.TestCase):
    def test_only_dlls_of_the_known_list(self):
        pe = Pe(open(KORVEL, "rb").read())
        imported = pe.imported()
        self.assertIn("kernel32.dll", imported)  # the reader reads
        for dll in ("zlib1.dll", "dbghelp.dll", "wininet.dll", "wintrust.dll", "crypt32.dll", "iphlpapi.dll",
                    "version.dll", "comctl32.dll"):
            self.assertNotIn(dll, imported)
        # Known, but with the print spooler it brings the dearest to load at
        # start-up: loaded when a file dialog first opens.
        self.assertNotIn("comdlg32.dll", imported)
        self.assertEqual(sorted(set(imported) - KNOWN), [])
        # A delayed import is looked for beside the executable as well.
        self.assertEqual(pe.delay_imported(), [])


if __name__ == "__main__":
    unittest.main()
