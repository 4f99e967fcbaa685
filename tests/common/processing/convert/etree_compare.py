#!/usr/bin/python3
# Reads XML made from JSON with Python's xml.etree and rebuilds the JSON structure from it: an
# element whose children are all "item" is an array, one with children an object, one without a
# text. Arguments: the JSON file and the XML file. Prints "same" or "differs: ...". Scalars compare
# as the texts a property tree keeps (numbers as written, true/false/null as words); empty arrays,
# objects and strings all come out as empty elements.
import json
import sys
import xml.etree.ElementTree as ET


def scalars_as_text(value):
    if isinstance(value, dict):
        return {k: scalars_as_text(v) for k, v in value.items()} or ""
    if isinstance(value, list):
        return [scalars_as_text(v) for v in value] or ""
    if value is True:
        return "true"
    if value is False:
        return "false"
    if value is None:
        return "null"
    return value


def rebuild(element):
    children = list(element)
    if not children:
        return element.text or ""
    if all(child.tag == "item" for child in children):
        return [rebuild(child) for child in children]
    return {child.tag: rebuild(child) for child in children}


def main():
    text = open(sys.argv[1]).read()
    expected = scalars_as_text(json.loads(text, parse_float=str, parse_int=str))
    xml = open(sys.argv[2]).read()
    if xml.startswith("<?xml"):
        xml = xml[xml.index("?>") + 2:]
    # A JSON object of several members gives several top-level elements: wrap them.
    root = ET.fromstring("<root>" + xml + "</root>")
    got = rebuild(root)
    print("same" if got == expected else "differs: got %s expected %s" % (json.dumps(got), json.dumps(expected)))


main()
