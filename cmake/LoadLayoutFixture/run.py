#!/usr/bin/env python3
"""Links the tiny program three ways through the layout check's link mode and shows that the check
passes the sound layout and stops the two bad ones, naming the program and the page.

  run.py <C compiler> <work folder>
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "LoadLayout.py")

CASES = [
    # name, RELRO at, its segments, thread-local block at, its segments, expected fault or None
    ("sound", "0x801000", ":data :relro", ".", ":data :tls", None),
    ("relro-in-gap", "0x600000", ":relro", "0x804000", ":data :tls",
     "is protected from page 0x600000, which no loadable segment maps"),
    ("tls-in-gap", "0x801000", ":data :relro", "0x700000", ":tls",
     "thread-local block 0x700000-0x700004 lies on page 0x700000"),
]


def main(cc, work):
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(HERE, "layout.ld.in")) as f:
        template = f.read()
    failed = []
    for name, relro_at, relro_phdrs, tls_at, tls_phdrs, fault in CASES:
        script = os.path.join(work, name + ".ld")
        program = os.path.join(work, name)
        with open(script, "w") as f:
            f.write(template.replace("@RELRO_AT@", relro_at).replace("@RELRO_PHDRS@", relro_phdrs)
                    .replace("@TLS_AT@", tls_at).replace("@TLS_PHDRS@", tls_phdrs))
        if os.path.exists(program):
            os.remove(program)
        cmd = [sys.executable, CHECK, "link", cc, "-O1", "-static", "-nostdlib", "-fuse-ld=lld",
               "-Wl,-z,relro", "-Wl,--build-id=none", "-Wl,-T," + script,
               os.path.join(HERE, "tiny.c"), "-o", program]
        run = subprocess.run(cmd, capture_output=True, text=True)
        said = run.stderr
        if fault is None:
            ok = run.returncode == 0 and os.path.exists(program)
        else:
            ok = (run.returncode != 0 and not os.path.exists(program)
                  and (program + ": ") in said and fault in said
                  and "page 0x" in said)
        print("%-14s exit %d %s" % (name, run.returncode, "ok" if ok else "WRONG"))
        if said:
            print("  " + said.strip().replace("\n", "\n  "))
        if not ok:
            failed.append(name)
    if failed:
        print("wrong verdicts: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
