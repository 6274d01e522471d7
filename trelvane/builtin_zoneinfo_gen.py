#!/usr/bin/env python3
"""Writes the C++ source of the time zone database built into the plug-in.

    zoneinfo.py ZONEINFO_DIR OUT.cc

Takes every zone file (TZif) below ZONEINFO_DIR (Debian's tzdata), leaving
out the posix/ and right/ copies and the local zone; a name that is a link
shares the bytes of its target. The output defines the symbols that
trelvane/builtin_zoneinfo.cc declares: the bytes, the table of names sorted
by name, and the tzdata version (the first line of tzdata.zi).
"""
import os
import sys


def main():
    top, out = sys.argv[1], sys.argv[2]
    zones = {}
    for dirpath, dirnames, filenames in os.walk(top):
        rel_dir = os.path.relpath(dirpath, top)
        if rel_dir == ".":
            dirnames[:] = [d for d in dirnames if d not in ("posix", "right")]
        for f in filenames:
            name = f if rel_dir == "." else rel_dir + "/" + f
            if name in ("localtime", "posixrules"):
                continue
            path = os.path.join(dirpath, f)
            try:
                with open(path, "rb") as fh:
                    data = fh.read()
            except OSError:
                continue
            if data.startswith(b"TZif"):
                zones[name] = data
    version = ""
    try:
        with open(os.path.join(top, "tzdata.zi")) as fh:
            first = fh.readline().split()
            if len(first) == 3 and first[1] == "version":
                version = first[2]
    except OSError:
        pass

    blob = bytearray()
    at = {}
    table = []
    for name in sorted(zones):
        data = zones[name]
        if data not in at:
            at[data] = len(blob)
            blob += data
        table.append((name, at[data], len(data)))

    with open(out + ".tmp", "w") as o:
        o.write("// Made by trelvane/builtin_zoneinfo_gen.py from %s (tzdata %s); do not edit.\n"
                % (top, version or "of unknown version"))
        o.write("#include <cstddef>\n\n#include \"trelvane/builtin_zoneinfo.h\"\n\n")
        o.write("namespace trelvane::builtin_zoneinfo {\n\n")
        o.write("extern const char kVersion[] = \"%s\";\n" % version)
        o.write("extern const unsigned char kBytes[] = {\n")
        for i in range(0, len(blob), 24):
            o.write("    " + ",".join(str(b) for b in blob[i:i + 24]) + ",\n")
        o.write("};\n")
        o.write("extern const Zone kZones[] = {\n")
        for name, offset, size in table:
            o.write("    {\"%s\", %d, %d},\n" % (name, offset, size))
        o.write("};\n")
        o.write("extern const std::size_t kZoneCount = %d;\n\n" % len(table))
        o.write("}  // namespace trelvane::builtin_zoneinfo\n")
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
