"""Reads a .vcf file with an independent parser and compares it with what a test expects.

Usage: check_vcard.py CARD.vcf EXPECTED.json

EXPECTED.json holds the fields to compare; a field given as null must be absent:
  n           [family, given, additional, prefix, suffix]
  fn          text
  org         [company, department...] or null
  title, email, url, note   text or null
  tel         {"WORK VOICE": text, "WORK FAX": ..., "CELL": ..., "PAGER": ...}; types not listed must be absent
  adr         [box, extended, street, city, region, code, country] or null
  categories  [text...] or null
Line breaks in expected texts are written as CR LF. Prints every difference; exit 1 if any.
"""
import json
import sys

import vobject


def fail(problems, message):
    problems.append(message)


def single(card, name):
    lines = [child for child in card.getChildren() if child.name == name]
    return lines


def compare_text(problems, card, name, expected):
    lines = single(card, name)
    if expected is None:
        if lines:
            fail(problems, f"{name}: expected absent, found {lines[0].value!r}")
        return
    if len(lines) != 1:
        fail(problems, f"{name}: expected one line, found {len(lines)}")
        return
    if lines[0].value != expected:
        fail(problems, f"{name}: expected {expected!r}, found {lines[0].value!r}")


def main():
    card_path, expected_path = sys.argv[1], sys.argv[2]
    raw = open(card_path, "rb").read()
    expected = json.load(open(expected_path, encoding="utf-8"))
    problems = []

    if not raw.endswith(b"\r\n"):
        fail(problems, "the file does not end with CR LF")
    for number, line in enumerate(raw.split(b"\r\n")[:-1], start=1):
        if b"\r" in line or b"\n" in line:
            fail(problems, f"line {number} holds a bare CR or LF")
        if len(line) > 76:
            fail(problems, f"line {number} is {len(line)} characters long")

    cards = list(vobject.readComponents(raw.decode("utf-8"), allowQP=True))
    if len(cards) != 1:
        fail(problems, f"expected one card, found {len(cards)}")
    else:
        card = cards[0]
        compare_text(problems, card, "VERSION", "2.1")
        names = single(card, "N")
        if len(names) != 1:
            fail(problems, f"N: expected one line, found {len(names)}")
        else:
            n = names[0].value
            found = [n.family, n.given, n.additional, n.prefix, n.suffix]
            if found != expected["n"]:
                fail(problems, f"N: expected {expected['n']!r}, found {found!r}")
        compare_text(problems, card, "FN", expected["fn"])
        compare_text(problems, card, "ORG", expected.get("org"))
        for name in ("TITLE", "EMAIL", "URL", "NOTE"):
            compare_text(problems, card, name, expected.get(name.lower()))
        compare_text(problems, card, "CATEGORIES", expected.get("categories"))

        tels = {}
        for line in single(card, "TEL"):
            kind = " ".join(line.singletonparams + line.params.get("TYPE", []))
            if kind in tels:
                fail(problems, f"TEL {kind}: more than one line")
            tels[kind] = line.value
        if tels != expected.get("tel", {}):
            fail(problems, f"TEL: expected {expected.get('tel', {})!r}, found {tels!r}")

        for line in single(card, "EMAIL"):
            if line.singletonparams != ["INTERNET"]:
                fail(problems, f"EMAIL: expected the INTERNET type, found {line.singletonparams!r}")

        addresses = single(card, "ADR")
        if expected.get("adr") is None:
            if addresses:
                fail(problems, "ADR: expected absent")
        elif len(addresses) != 1:
            fail(problems, f"ADR: expected one line, found {len(addresses)}")
        else:
            a = addresses[0].value
            found = [a.box, a.extended, a.street, a.city, a.region, a.code, a.country]
            if found != expected["adr"]:
                fail(problems, f"ADR: expected {expected['adr']!r}, found {found!r}")
            if addresses[0].singletonparams != ["WORK"]:
                fail(problems, f"ADR: expected the WORK type, found {addresses[0].singletonparams!r}")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
