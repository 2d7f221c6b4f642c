#!/usr/bin/env python3
"""Turns a medium that update-pack packed with --old into one that carries
files as zstd payloads, as a medium packed with deltas does: for each file
named by --form, a whole payload and/or a patch against every old version
that holds other bytes of it, made with the zstd command line; the record's
payload lines, update.sha256's lines for the payloads, and update.exe bound
to the new list.

  delta_medium.py MEDIUM UPDATE_EXE --old DIR... --new DIR
                  --form PATH=FORMS... [--wrong PATH] [--level N]

FORMS is a comma list of: stored (the file stays on the medium), whole,
patch. --wrong PATH makes every payload of PATH build other bytes of the
same size (one byte changed in the middle), listed and bound as any other.
Prints a JSON map of the payloads: {"PATH": {"whole": NAME, "OLD_LABEL": NAME}}.
"""
import argparse
import hashlib
import json
import os
import subprocess
import sys

OPEN = bytes([0x89]) + b"MEDIUM-SHA256\r\n"
CLOSE = b"\n\rDNE-TNIRPREGN" + bytes([0x89])


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def zstd(args, out):
    # zstd's advice on patch sizes goes to stderr; its errors fail the run.
    done = subprocess.run(["zstd", "-q", "-f"] + args + ["-o", out], stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("delta_medium: zstd failed: " + done.stderr.decode(errors="replace"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("medium")
    ap.add_argument("exe")
    ap.add_argument("--old", action="append", default=[])
    ap.add_argument("--new", required=True)
    ap.add_argument("--form", action="append", default=[])
    ap.add_argument("--wrong", action="append", default=[])
    ap.add_argument("--level", default="19")
    ap.add_argument("--path", default="GAME")
    a = ap.parse_args()

    medium = a.medium
    forms = {}
    for given in a.form:
        path, _, kinds = given.partition("=")
        forms[path] = set(kinds.split(","))
    record = read(os.path.join(medium, "update.versions")).decode()
    lines = record.split("\n")[:-1]
    keep_at = next((i for i, l in enumerate(lines) if l.startswith("keep ")), len(lines))
    scratch = os.path.join(medium, ".delta-scratch")
    os.makedirs(scratch, exist_ok=True)
    os.makedirs(os.path.join(medium, "update.payloads"), exist_ok=True)

    payload_lines = []
    made = {}
    number = 0
    for path in sorted(forms, key=lambda p: p.encode()):
        kinds = forms[path]
        new_bytes = read(os.path.join(a.new, path))
        target = new_bytes
        if path in a.wrong:
            middle = len(new_bytes) // 2
            target = new_bytes[:middle] + bytes([new_bytes[middle] ^ 0xFF]) + new_bytes[middle + 1:]
        new_file = os.path.join(scratch, "new")
        with open(new_file, "wb") as f:
            f.write(target)
        new_hex = sha256(new_bytes)
        entries = []
        if "whole" in kinds:
            entries.append(("whole", None, None))
        if "patch" in kinds:
            olds = {}
            for old in a.old:
                old_path = os.path.join(old, path)
                if not os.path.isfile(old_path):
                    continue
                old_bytes = read(old_path)
                if old_bytes == new_bytes:
                    continue
                olds.setdefault(sha256(old_bytes), (old_path, os.path.basename(old)))
            for old_hex in sorted(olds):
                entries.append(("patch", old_hex, olds[old_hex]))
        made[path] = {}
        for kind, old_hex, old in entries:
            number += 1
            name = "update.payloads/%d.zst" % number
            out = os.path.join(medium, name)
            if kind == "whole":
                zstd(["-" + a.level, new_file], out)
                payload_lines.append("whole %s %s %d %s" % (name, new_hex, len(new_bytes), path))
                made[path]["whole"] = name
            else:
                zstd(["-" + a.level, "--patch-from=" + old[0], new_file], out)
                payload_lines.append(
                    "patch %s %s %s %d %s" % (name, old_hex, new_hex, len(new_bytes), path))
                made[path][old[1]] = name
        if "stored" not in kinds:
            stored = os.path.join(medium, a.path, path)
            if os.path.exists(stored):
                os.remove(stored)
    os.remove(os.path.join(scratch, "new"))
    os.rmdir(scratch)

    lines = lines[:keep_at] + payload_lines + lines[keep_at:]
    record_bytes = ("\n".join(lines) + "\n").encode()
    with open(os.path.join(medium, "update.versions"), "wb") as f:
        f.write(record_bytes)

    listed = []
    for line in read(os.path.join(medium, "update.sha256")).decode().split("\n")[:-1]:
        digest, _, listed_path = line.partition("  ")
        if listed_path == "update.versions":
            listed.append("%s  %s" % (sha256(record_bytes), listed_path))
            for payload in payload_lines:
                name = payload.split(" ")[1]
                listed.append("%s  %s" % (sha256(read(os.path.join(medium, name))), name))
            continue
        if listed_path.startswith(a.path + "/"):
            game_path = listed_path[len(a.path) + 1:]
            if game_path in forms and "stored" not in forms[game_path]:
                continue
        listed.append(line)
    list_bytes = ("\n".join(listed) + "\n").encode()
    with open(os.path.join(medium, "update.sha256"), "wb") as f:
        f.write(list_bytes)

    # The slot: the open marker, 32 bytes, the close marker, once.
    program = bytearray(read(a.exe))
    slots = [at for at in range(len(program)) if program.startswith(OPEN, at)
             and program.startswith(CLOSE, at + len(OPEN) + 32)]
    if len(slots) != 1:
        sys.exit("delta_medium: no single fingerprint slot in " + a.exe)
    at = slots[0] + len(OPEN)
    program[at:at + 32] = hashlib.sha256(list_bytes).digest()
    with open(os.path.join(medium, "update.exe"), "wb") as f:
        f.write(program)
    json.dump(made, sys.stdout)
    print()


if __name__ == "__main__":
    main()
