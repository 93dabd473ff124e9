#!/usr/bin/env python3
"""Writes a benchmark payload: FILES files of SIZE bytes spread evenly over
FOLDERS folders (d000, d001, ...; 0 puts them at the top), named f000000.bin
and so on, each with its own bytes so that no packer can store one copy for
several files.
  make_payload.py DIR FILES FOLDERS SIZE
"""
import os
import sys


def main():
    root, files, folders, size = sys.argv[1], *map(int, sys.argv[2:5])
    os.makedirs(root)
    per_folder = -(-files // folders) if folders else files
    for i in range(files):
        folder = root if not folders else os.path.join(root, "d%03d" % (i // per_folder))
        if i % per_folder == 0:
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "f%06d.bin" % i), "wb") as out:
            out.write(bytes([i & 0xFF]) if size == 1 else os.urandom(size))


if __name__ == "__main__":
    main()
