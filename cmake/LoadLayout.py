#!/usr/bin/env python3
"""Checks that the loader can map what a linker laid out.

  LoadLayout.py check FILE...       judges each ELF file; exit 1 and one line per fault
  LoadLayout.py link CMD ARGS...    runs a link command, then judges its output (the -o file);
                                    a bad output is removed, so the build stops and stays stopped

The loader protects a program's RELRO region after relocation with mprotect over whole pages:
from the region's start rounded down to a page to its end rounded down to a page. A page of
that range that no PT_LOAD segment maps makes mprotect fail, and the program does not start
("cannot apply additional memory protection after relocation"). The loader also copies the
thread-local block's initial image out of the mapped segments. Both are judged from the program
headers alone, so the verdict is the same on every kernel (starting the program is not: a kernel
that happens to leave the gap page mapped hides the fault).
"""
import os
import struct
import subprocess
import sys

PT_LOAD = 1
PT_TLS = 7
PT_GNU_RELRO = 0x6474E552
ET_EXEC, ET_DYN = 2, 3


def page_size():
    try:
        return os.sysconf("SC_PAGE_SIZE")
    except (ValueError, OSError, AttributeError):
        return 4096


def program_headers(data):
    """The (type, vaddr, filesz, memsz) of each program header, or None for a file that is not a
    program or shared library of ELF form. Raises ValueError for headers that run past the file."""
    if len(data) < 16 or data[:4] != b"\x7fELF":
        return None
    klass, order = data[4], data[5]
    if klass not in (1, 2) or order not in (1, 2):
        raise ValueError("unknown ELF class or byte order")
    end = "<" if order == 1 else ">"
    if klass == 2:
        if len(data) < 64:
            raise ValueError("ELF header cut short")
        e_type, = struct.unpack_from(end + "H", data, 16)
        e_phoff, = struct.unpack_from(end + "Q", data, 32)
        e_phentsize, e_phnum = struct.unpack_from(end + "HH", data, 54)
        need = 56
    else:
        if len(data) < 52:
            raise ValueError("ELF header cut short")
        e_type, = struct.unpack_from(end + "H", data, 16)
        e_phoff, = struct.unpack_from(end + "I", data, 28)
        e_phentsize, e_phnum = struct.unpack_from(end + "HH", data, 42)
        need = 32
    if e_type not in (ET_EXEC, ET_DYN):
        return None
    if e_phnum and e_phentsize < need:
        raise ValueError("program header entries too small")
    if e_phoff + e_phnum * e_phentsize > len(data):
        raise ValueError("program headers run past the end of the file")
    headers = []
    for i in range(e_phnum):
        off = e_phoff + i * e_phentsize
        if klass == 2:
            p_type, _flags, _off, vaddr, _paddr, filesz, memsz, _align = struct.unpack_from(
                end + "IIQQQQQQ", data, off)
        else:
            p_type, _off, vaddr, _paddr, filesz, memsz, _flags, _align = struct.unpack_from(
                end + "IIIIIIII", data, off)
        headers.append((p_type, vaddr, filesz, memsz))
    return headers


def faults(data, page=None):
    """What the loader would trip over, one text per fault (empty when the layout loads)."""
    page = page or page_size()
    headers = program_headers(data)
    if headers is None:
        return []
    down = lambda a: a - a % page
    up = lambda a: down(a + page - 1)
    # The pages each PT_LOAD maps, as half-open ranges.
    mapped = [(down(v), up(v + m)) for t, v, f, m in headers if t == PT_LOAD and m]

    def first_unmapped(start, stop):
        a = start
        while a < stop:
            hit = next((r for r in mapped if r[0] <= a < r[1]), None)
            if hit is None:
                return a
            a = hit[1]
        return None

    out = []
    for t, v, f, m in headers:
        if t == PT_GNU_RELRO:
            start, stop = down(v), down(v + m)
            gap = first_unmapped(start, stop)
            if gap is not None:
                out.append("RELRO 0x%x-0x%x is protected from page 0x%x, which no loadable "
                           "segment maps" % (v, v + m, gap))
        elif t == PT_TLS:
            # The initial image is read from mapped memory; an empty one still names where the
            # block starts, which a sound layout keeps inside a segment.
            start, stop = down(v), up(v + max(f, 1))
            gap = first_unmapped(start, stop)
            if gap is not None:
                out.append("thread-local block 0x%x-0x%x lies on page 0x%x, which no loadable "
                           "segment maps" % (v, v + m, gap))
    return out


def check(paths):
    bad = False
    for path in paths:
        try:
            with open(path, "rb") as f:
                data = f.read()
            found = faults(data)
        except (OSError, ValueError) as e:
            found = ["cannot be read as a program: %s" % e]
        for text in found:
            print("%s: %s" % (path, text), file=sys.stderr)
            bad = True
    return 1 if bad else 0


def output_of(args):
    for i, a in enumerate(args):
        if a == "-o" and i + 1 < len(args):
            return args[i + 1]
        if a.startswith("-o") and len(a) > 2:
            return a[2:]
    return None


def link(args):
    rc = subprocess.call(args)
    if rc != 0:
        return rc
    out = output_of(args)
    if out is None or not os.path.exists(out):
        return 0
    if check([out]) != 0:
        print("%s: the linker laid it out so that it cannot load; removed" % out, file=sys.stderr)
        os.remove(out)
        return 1
    return 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "check":
        return check(argv[1:])
    if len(argv) >= 2 and argv[0] == "link":
        return link(argv[1:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
