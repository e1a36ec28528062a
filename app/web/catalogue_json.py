#!/usr/bin/env python3
"""Writes a message catalogue (po/LANG.po) as the JSON object the page reads:
each translated message identifier to its translation.

Usage: catalogue_json.py LANG.po OUTPUT.json
"""
import json
import sys


def unquote(text):
    return json.loads(text)


def messages(path):
    found = {}
    key = value = None
    field = None
    with open(path, encoding="utf-8") as po:
        for line in po:
            line = line.strip()
            if line.startswith("msgid "):
                if key and value:
                    found[key] = value
                key, value, field = unquote(line[6:]), None, "id"
            elif line.startswith("msgstr "):
                value, field = unquote(line[7:]), "str"
            elif line.startswith('"') and field == "id":
                key += unquote(line)
            elif line.startswith('"') and field == "str":
                value += unquote(line)
    if key and value:
        found[key] = value
    return found


def main(argv):
    with open(argv[1], "w", encoding="utf-8") as out:
        json.dump(messages(argv[0]), out, ensure_ascii=False, sort_keys=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
