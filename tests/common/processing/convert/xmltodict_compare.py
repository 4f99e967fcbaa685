#!/usr/bin/python3
# Compares our XML-to-JSON output with python3-xmltodict's reading of the same XML. Argument: a
# JSON manifest, a list of {"xml": file, "json": file, "kind": ...}. Prints one line per entry,
# "same" or "differs: ..." . Member order is ignored (dicts compare unordered). Kinds name the
# documented differences that are folded before comparing:
#   "plain": none;
#   "cdata": a lone CDATA child is {"#text": text} with us, the bare text with xmltodict;
#   "mixed": several texts of one element are an array with us, one joined text with xmltodict;
#   "indented": whitespace around texts is kept with us and stripped by xmltodict.
import json
import sys

import xmltodict


def fold(value, kind):
    if isinstance(value, dict):
        folded = {k: fold(v, kind) for k, v in value.items()}
        if kind == "mixed" and isinstance(folded.get("#text"), list):
            folded["#text"] = "".join(folded["#text"])
        if kind == "cdata" and list(folded) == ["#text"] and isinstance(folded["#text"], str):
            return folded["#text"]
        return folded
    if isinstance(value, list):
        return [fold(v, kind) for v in value]
    if kind == "indented" and isinstance(value, str):
        return value.strip() or None
    return value


def main():
    entries = json.load(open(sys.argv[1]))
    for entry in entries:
        xml = open(entry["xml"], "rb").read()
        ours = json.load(open(entry["json"]))
        kind = entry["kind"]
        theirs = xmltodict.parse(xml, strip_whitespace=(kind == "indented"))
        ours = fold(ours, kind)
        print("same" if ours == theirs else "differs: ours %s theirs %s" % (json.dumps(ours)[:300], json.dumps(theirs)[:300]))


main()
