#!/usr/bin/env python3
"""Makes clang's -gdwarf-2 -gstrict-dwarf output use only what DWARF 2 defines, in place.

clang 14 still describes array dimensions with DW_AT_count (a DWARF 3 attribute) and names C99
units DW_LANG_C99 (a DWARF 3 constant). DWARF 2 readers expect DW_AT_upper_bound and know C only
as DW_LANG_C89, which is also what gcc writes for these sources. Each change keeps every byte
length, so only .debug_abbrev and .debug_info values are rewritten:
  DW_AT_count N (data1/data2/data4)  ->  DW_AT_upper_bound N-1 (same form)
  DW_AT_language DW_LANG_C99          ->  DW_LANG_C89
Anything else outside DWARF 2 (another unit version, a form not listed below) is an error.
"""
import struct
import sys

DW_TAG_subrange_type = 0x21
DW_AT_count, DW_AT_upper_bound, DW_AT_language = 0x37, 0x2F, 0x13
DW_LANG_C89, DW_LANG_C99 = 0x0001, 0x000C
FIXED = {0x0B: 1, 0x05: 2, 0x06: 4, 0x07: 8, 0x0C: 1, 0x11: 1, 0x12: 2, 0x13: 4, 0x14: 8, 0x0E: 4}
DATA_FORMS = {0x0B: 1, 0x05: 2, 0x06: 4}


class Error(Exception):
    pass


def uleb(buf, pos):
    value = shift = 0
    while True:
        if pos >= len(buf):
            raise Error("truncated LEB128")
        b = buf[pos]
        pos += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, pos


def sections(elf):
    if elf[:4] != b"\x7fELF" or elf[4] != 1 or elf[5] != 1:
        raise Error("not a little-endian ELF32 file")
    shoff, = struct.unpack_from("<I", elf, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", elf, 0x2E)
    heads = [struct.unpack_from("<IIIIIIIIII", elf, shoff + i * shentsize) for i in range(shnum)]
    names = heads[shstrndx]
    out = {}
    for h in heads:
        start = names[4] + h[0]
        name = elf[start:elf.index(b"\0", start)].decode()
        out[name] = (h[4], h[5])  # file offset, size
    return out


def parse_abbrevs(abbrev, offset):
    """Abbreviation code -> (tag, [(attribute, form, byte offset of the attribute code)])."""
    table = {}
    pos = offset
    while True:
        code, pos = uleb(abbrev, pos)
        if code == 0:
            return table
        tag, pos = uleb(abbrev, pos)
        pos += 1  # children flag
        specs = []
        while True:
            at_pos = pos
            attr, pos = uleb(abbrev, pos)
            form, pos = uleb(abbrev, pos)
            if attr == 0 and form == 0:
                break
            specs.append((attr, form, at_pos))
        table[code] = (tag, specs)


def skip_form(info, pos, form, addr_size):
    if form in FIXED:
        return pos + FIXED[form]
    if form in (0x01, 0x10):  # addr, ref_addr (address sized in DWARF 2)
        return pos + addr_size
    if form == 0x0A:  # block1
        return pos + 1 + info[pos]
    if form == 0x03:  # block2
        return pos + 2 + struct.unpack_from("<H", info, pos)[0]
    if form == 0x04:  # block4
        return pos + 4 + struct.unpack_from("<I", info, pos)[0]
    if form == 0x09:  # block
        n, pos = uleb(info, pos)
        return pos + n
    if form in (0x0D, 0x0F, 0x15):  # sdata, udata, ref_udata
        return uleb(info, pos)[1]
    if form == 0x08:  # string
        return info.index(b"\0", pos) + 1
    if form == 0x16:  # indirect
        real, pos = uleb(info, pos)
        return skip_form(info, pos, real, addr_size)
    raise Error("form 0x%x is not a DWARF 2 form" % form)


def fixup(path):
    elf = bytearray(open(path, "rb").read())
    secs = sections(elf)
    if ".debug_info" not in secs or ".debug_abbrev" not in secs:
        raise Error("no DWARF sections")
    info_off, info_size = secs[".debug_info"]
    abbrev_off, abbrev_size = secs[".debug_abbrev"]
    info = memoryview(elf)[info_off:info_off + info_size]
    abbrev = memoryview(elf)[abbrev_off:abbrev_off + abbrev_size]
    counts = languages = 0
    patched_abbrevs = set()
    unit = 0
    while unit < len(info):
        length, version, abbrev_at, addr_size = struct.unpack_from("<IHIB", info, unit)
        if version != 2:
            raise Error("unit at 0x%x has version %d" % (unit, version))
        end = unit + 4 + length
        table = parse_abbrevs(abbrev, abbrev_at)
        pos = unit + 11
        while pos < end:
            code, pos = uleb(info, pos)
            if code == 0:
                continue
            if code not in table:
                raise Error("unknown abbreviation %d at 0x%x" % (code, pos))
            tag, specs = table[code]
            for attr, form, at_pos in specs:
                if tag == DW_TAG_subrange_type and attr == DW_AT_count:
                    if form not in DATA_FORMS:
                        raise Error("DW_AT_count in form 0x%x" % form)
                    fmt = {1: "<B", 2: "<H", 4: "<I"}[DATA_FORMS[form]]
                    n, = struct.unpack_from(fmt, info, pos)
                    if n == 0:
                        raise Error("an array of no elements has no DWARF 2 upper bound")
                    struct.pack_into(fmt, info, pos, n - 1)
                    patched_abbrevs.add(at_pos)
                    counts += 1
                elif attr == DW_AT_language and form in DATA_FORMS:
                    fmt = {1: "<B", 2: "<H", 4: "<I"}[DATA_FORMS[form]]
                    if struct.unpack_from(fmt, info, pos)[0] == DW_LANG_C99:
                        struct.pack_into(fmt, info, pos, DW_LANG_C89)
                        languages += 1
                pos = skip_form(info, pos, form, addr_size)
        unit = end
    for at_pos in patched_abbrevs:
        abbrev[at_pos] = DW_AT_upper_bound  # one-byte codes both
    del info, abbrev
    open(path, "wb").write(elf)
    return counts, languages


def main():
    status = 0
    for path in sys.argv[1:]:
        try:
            fixup(path)
        except (Error, struct.error, ValueError, KeyError) as e:
            print("dwarf2_fixup: %s: %s" % (path, e), file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
