"""Reads a .vcf file with an independent parser and prints what it found, as JSON.

Usage: read_vcard.py CARD.vcf

Prints a list with one object per card: each property name (upper case) maps
to a list of its lines, each {"value": ..., "types": [...]}. N and ADR values
are lists of their fields, ORG a list of its units; a field that the parser
read as several items is a list itself. Types are upper case.
"""
import json
import sys

import vobject


def field(value):
    return value if isinstance(value, str) else list(value)


def value_of(line):
    value = line.value
    if line.name == "N":
        return [field(value.family), field(value.given), field(value.additional), field(value.prefix),
                field(value.suffix)]
    if line.name == "ADR":
        return [field(value.box), field(value.extended), field(value.street), field(value.city),
                field(value.region), field(value.code), field(value.country)]
    if isinstance(value, (list, tuple)):
        return [field(item) for item in value]
    if isinstance(value, bytes):
        return "<%d bytes>" % len(value)
    return value


def types_of(line):
    types = []
    for item in line.singletonparams + line.params.get("TYPE", []):
        types.extend(part.upper() for part in item.split(","))
    return types


def main():
    text = open(sys.argv[1], "rb").read().decode("utf-8")
    cards = []
    for card in vobject.readComponents(text, allowQP=True):
        found = {}
        for line in card.getChildren():
            found.setdefault(line.name.upper(), []).append({"value": value_of(line), "types": types_of(line)})
        cards.append(found)
    json.dump(cards, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
