#!/usr/bin/env python3
"""Runs firmware ELF files on QEMU's lm3s6965evb (same flash and RAM as the firmware's device)
and compares RAM with firmware/expected.txt, as a check independent of the host build that
writes that file. Needs qemu-system-arm and llvm-nm; not used by any test.

    firmware/tools/qemu_check.py [file.elf ...]     (default: every firmware/out/*/*.elf)
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import time

FW = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tool(*names):
    for n in names:
        if shutil.which(n):
            return n
    sys.exit("qemu_check: none of %s found" % ", ".join(names))


NM = tool("llvm-nm", "llvm-nm-19", "llvm-nm-16", "llvm-nm-14", "arm-none-eabi-nm")
QEMU = tool("qemu-system-arm")


def symbols(elf):
    out = subprocess.run([NM, elf], capture_output=True, text=True, check=True).stdout
    table = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


def expected_values():
    table = {}
    with open(os.path.join(FW, "expected.txt")) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, value = line.split("=", 1)
            program, name = key.split(".", 1)
            table.setdefault(program, []).append((name, int(value, 0) & 0xFFFFFFFF))
    return table


def check(elf, expected):
    syms = symbols(elf)
    probes = []
    for name, value in expected:
        m = re.fullmatch(r"(\w+)(?:\[(\d+)\])?", name)
        probes.append((name, value, syms[m.group(1)] + 4 * int(m.group(2) or 0)))
    program = os.path.basename(elf)[:-4]
    args = [QEMU, "-M", "lm3s6965evb", "-nographic", "-nodefaults", "-monitor", "stdio",
            "-serial", "null"]
    # A RAM program has no vectors in flash: the loader device starts it at its entry point.
    args += ["-device", "loader,file=%s,cpu-num=0" % elf] if program == "ramprog" else ["-kernel", elf]
    proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    time.sleep(1.5)  # the programs finish in well under a millisecond of emulated time
    commands = ["xp /1wx 0x%x" % a for _, _, a in probes] + ["info registers", "quit"]
    out, _ = proc.communicate("\n".join(commands) + "\n", timeout=30)
    words = {int(a, 16): int(v, 16) for a, v in re.findall(r"([0-9a-f]{8,16}): (0x[0-9a-f]{8})", out)}
    bad = [(n, v, words.get(a)) for n, v, a in probes if words.get(a) != v]
    pc = re.search(r"R15=([0-9a-f]{8})", out)
    at_done = pc is not None and int(pc.group(1), 16) == syms["done"] & ~1
    for name, want, got in bad:
        print("  %s: expected 0x%08X, got %s" % (name, want, "none" if got is None else "0x%08X" % got))
    print("%s: %d values, %d wrong, %s" % (elf, len(probes), len(bad), "at done" if at_done else "NOT at done"))
    return not bad and at_done


def main():
    files = sys.argv[1:] or sorted(glob.glob(os.path.join(FW, "out", "*", "*.elf")))
    expected = expected_values()
    ok = all([check(f, expected[os.path.basename(f)[:-4]]) for f in files])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
