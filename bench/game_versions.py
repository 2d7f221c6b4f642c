#!/usr/bin/env python3
"""Two released versions of a game for the delta benchmarks.

  game_versions.py archive ROOT ASSETS
    ROOT/1.00/data/assets.pak: ASSETS incompressible assets of 50-150 KB
    behind an index of their names, offsets and sizes, as games keep their
    pictures and sounds; ROOT/1.01 the next version's, which replaces 20
    assets, inserts 5 and drops 3 (at the bench's size; fewer for a small
    archive), so that every asset after the first change moves.
  game_versions.py large ROOT MB
    ROOT/1.00/big.bin: MB MiB of random bytes; ROOT/1.01/big.bin the same
    with 4 MiB rewritten in four places and 1 MiB inserted in the middle.

Prints "newbytes N": the bytes of 1.01 that 1.00 does not hold anywhere
(new assets and the new index, or the rewritten and inserted MiBs), the
least any medium could carry.
"""
import os
import random
import struct
import sys

KIB = 1024
MIB = 1024 * KIB
ENTRY = struct.Struct("<32sQQ")


def write_archive(path, assets):
    """assets: list of (name, bytes). The index first, then the assets."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    header = struct.pack("<4sI", b"PAK1", len(assets))
    offset = len(header) + ENTRY.size * len(assets)
    index = []
    for name, data in assets:
        index.append(ENTRY.pack(name.encode(), offset, len(data)))
        offset += len(data)
    with open(path, "wb") as f:
        f.write(header)
        f.write(b"".join(index))
        for _, data in assets:
            f.write(data)
    return len(header) + ENTRY.size * len(assets)


def archive(root, count):
    rng = random.Random(1)

    def asset():
        return rng.randbytes(rng.randint(50 * KIB, 150 * KIB))

    old = [("asset%05d" % i, asset()) for i in range(count)]
    write_archive(os.path.join(root, "1.00", "data", "assets.pak"), old)
    # The changes of 1,500 assets, scaled down for a smaller archive.
    replaced, inserted, dropped = (max(1, n * count // 1500) for n in (20, 5, 3))
    new = list(old)
    new_bytes = 0
    for i in rng.sample(range(count), replaced):
        new[i] = (new[i][0], asset())
        new_bytes += len(new[i][1])
    for i in sorted(rng.sample(range(len(new)), dropped), reverse=True):
        del new[i]
    for n in range(inserted):
        data = asset()
        new.insert(rng.randrange(len(new)), ("added%05d" % n, data))
        new_bytes += len(data)
    new_bytes += write_archive(os.path.join(root, "1.01", "data", "assets.pak"), new)
    print("newbytes %d" % new_bytes)


def large(root, mib):
    rng = random.Random(2)
    os.makedirs(os.path.join(root, "1.00"), exist_ok=True)
    os.makedirs(os.path.join(root, "1.01"), exist_ok=True)
    rewritten = set(rng.sample(range(mib), min(4, mib)))
    middle = mib // 2
    with open(os.path.join(root, "1.00", "big.bin"), "wb") as old, \
            open(os.path.join(root, "1.01", "big.bin"), "wb") as new:
        for i in range(mib):
            block = os.urandom(MIB)
            old.write(block)
            if i == middle:
                new.write(os.urandom(MIB))
            new.write(os.urandom(MIB) if i in rewritten else block)
    print("newbytes %d" % ((len(rewritten) + 1) * MIB))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("archive", "large"):
        sys.exit(__doc__)
    (archive if sys.argv[1] == "archive" else large)(sys.argv[2], int(sys.argv[3]))


if __name__ == "__main__":
    main()
