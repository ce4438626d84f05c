#!/usr/bin/env python3
"""Reads ctest's JUnit reports and tells what ran: the failed and skipped tests by name
(a skipped test with the reason it gave), then one line "PASSED FAILED SKIPPED" for the
calling script. A report that is missing or unreadable counts as one failure."""
import re
import sys
import xml.etree.ElementTree as ET


def skip_reason(case):
    out = case.findtext("system-out") or ""
    # GoogleTest prints "<file>:<line>: Skipped" and the reason on the next line; Qt Test
    # prints "SKIP   : <test> <reason>".
    match = re.search(r": Skipped\n(.*)", out) or re.search(r"SKIP\s*:\s*\S+\s+(.*)", out)
    return match.group(1).strip() if match else "no reason given"


def main(paths):
    passed = failed = skipped = 0
    for path in paths:
        try:
            root = ET.parse(path).getroot()
        except (OSError, ET.ParseError) as error:
            print(f"cannot read the test report {path}: {error}", file=sys.stderr)
            failed += 1
            continue
        for case in root.iter("testcase"):
            name = case.get("name", "?")
            if case.find("failure") is not None or case.get("status") == "fail":
                failed += 1
                print(f"FAILED  {name}", file=sys.stderr)
            elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
                skipped += 1
                print(f"SKIPPED {name}: {skip_reason(case)}", file=sys.stderr)
            else:
                passed += 1
    print(passed, failed, skipped)


if __name__ == "__main__":
    main(sys.argv[1:])
