#!/usr/bin/env python3
"""Prints, one per line, the arguments a desktop entry's Exec key starts, as the desktop
entry rules read it: the string escapes, then the quoting, then the field codes (%k is the
entry's own path; %% a percent sign; other codes stand for nothing here).
Usage: desktop_exec.py ENTRY [extra argument ...]"""
import sys


def exec_value(entry):
    with open(entry, encoding="utf-8") as f:
        in_main = False
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                in_main = line == "[Desktop Entry]"
            elif in_main and line.startswith("Exec="):
                return line[len("Exec="):]
    raise SystemExit(f"{entry}: no Exec key")


def unescape_string(value):
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            nxt = value[i + 1]
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(nxt, "\\" + nxt))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_quoted(value):
    args, cur, i, quoted, started = [], [], 0, False, False
    while i < len(value):
        c = value[i]
        if quoted:
            if c == "\\" and i + 1 < len(value) and value[i + 1] in '"`$\\':
                cur.append(value[i + 1])
                i += 2
                continue
            if c == '"':
                quoted = False
            else:
                cur.append(c)
        elif c == '"':
            quoted, started = True, True
        elif c == " ":
            if started or cur:
                args.append("".join(cur))
            cur, started = [], False
        else:
            cur.append(c)
        i += 1
    if quoted:
        raise SystemExit("unterminated quote in Exec")
    if started or cur:
        args.append("".join(cur))
    return args


def expand(arg, entry):
    if arg == "%k":
        return [entry]
    if len(arg) == 2 and arg[0] == "%":
        return []
    return [arg.replace("%%", "%")]


entry = sys.argv[1]
argv = [a for arg in split_quoted(unescape_string(exec_value(entry))) for a in expand(arg, entry)]
print("\n".join(argv + sys.argv[2:]))
