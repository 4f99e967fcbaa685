#!/usr/bin/env python3
# Checks that every library target links what its files include: each `#include "..."` of a file
# in a component's folders must name a header of the same target or of a target listed in its
# DEPS (cmake/ParavonComponents.cmake), and third-party headers need their imported target there.
# Also checks that the targets form no cycle. Prints each problem; exits 1 when there is one.
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Include prefixes of third-party headers and the imported target(s) that provide them.
THIRD_PARTY = [
    ("rapidjson/", {"paravon_rapidjson"}),
    ("json/", {"PkgConfig::JSONCPP"}),
    ("nlohmann/", {"paravon_nlohmann"}),
    ("rapidxml", {"paravon_rapidxml"}),
    ("tinyxml2.h", {"PkgConfig::TINYXML2"}),
    ("easylogging++.h", {"paravon_easylogging"}),
    ("nanomsg/", {"PkgConfig::NANOMSG"}),
    ("fmt/", {"fmt::fmt"}),
    ("boost/", {"Boost::boost"}),
    ("zlib.h", {"ZLIB::ZLIB"}),
    ("png.h", {"PNG::PNG"}),
    ("jpeglib.h", {"JPEG::JPEG"}),
    ("turbojpeg.h", {"PkgConfig::TURBOJPEG"}),
    ("tiffio.h", {"PkgConfig::LIBTIFF"}),
    ("gif_lib.h", {"GIF::GIF"}),
    ("webp/", {"PkgConfig::LIBWEBP"}),
    ("openjpeg.h", {"PkgConfig::OPENJP2"}),
    ("openssl/", {"OpenSSL::Crypto", "OpenSSL::SSL"}),
    ("utf8", {"paravon_utfcpp"}),
    ("uuid/", {"PkgConfig::UUID"}),
    ("opencv2/core", {"opencv_core"}),
    ("opencv2/imgproc", {"opencv_imgproc"}),
    ("opencv2/imgcodecs", {"opencv_imgcodecs"}),
    ("opencv2/", None),  # any other module: the module of the same name
]


def components():
    text = open(os.path.join(root, "cmake", "ParavonComponents.cmake")).read()
    text = re.sub(r"#[^\n]*", "", text)
    out = {}
    for m in re.finditer(r"paravon_component\(\s*(\S+)(.*?)\)", text, re.S):
        name, body = m.group(1), m.group(2)
        sections = {}
        key = None
        for word in body.split():
            if word in ("DIRS", "FILES", "DEPS", "EXCLUDE"):
                key = word
                sections[key] = []
            elif key:
                sections[key].append(word)
        out[name] = {
            "dirs": sections.get("DIRS", []),
            "files": sections.get("FILES", []),
            "deps": set(sections.get("DEPS", [])),
            "exclude": set(sections.get("EXCLUDE", [])),
        }
    return out


def main():
    comps = components()
    owner = {}
    file_owner = {}
    for name, c in comps.items():
        for d in c["dirs"]:
            owner[d] = name
        for f in c["files"]:
            file_owner[f] = name

    def files_of(c):
        for d in c["dirs"]:
            folder = os.path.join(root, d)
            if not os.path.isdir(folder):
                continue
            for f in sorted(os.listdir(folder)):
                rel = os.path.join(d, f)
                if rel not in c["exclude"] and rel not in file_owner:
                    yield rel
        yield from c["files"]

    problems = []
    for name, c in comps.items():
        for rel in files_of(c):
            f = os.path.basename(rel)
            folder = os.path.join(root, os.path.dirname(rel))
            if not f.endswith((".cpp", ".c", ".h", ".hpp", ".inc")) or not os.path.exists(os.path.join(root, rel)):
                continue
            for line in open(os.path.join(root, rel), errors="replace"):
                m = re.match(r'\s*#\s*include\s*([<"])([^">]+)[">]', line)
                if not m:
                    continue
                path = m.group(2)
                if m.group(1) == '"':
                    target = file_owner.get(path) or owner.get(os.path.dirname(path))
                    if target is None:
                        if not os.path.exists(os.path.join(folder, path)):
                            problems.append(f"{rel}: {path} belongs to no component")
                    elif target != name and target not in c["deps"]:
                        problems.append(f"{rel}: includes {path} of {target}, not in {name}'s DEPS")
                    continue
                for prefix, targets in THIRD_PARTY:
                    if path.startswith(prefix):
                        if targets is None:
                            module = path.split("/")[1].split(".")[0]
                            targets = {"opencv_" + module}
                        if not targets & c["deps"]:
                            problems.append(f"{rel}: includes <{path}> without {' or '.join(sorted(targets))}")
                        break
    # No cycles among the components.
    state = {}

    def visit(n, trail):
        state[n] = 1
        for dep in comps[n]["deps"]:
            if dep not in comps:
                continue
            if state.get(dep) == 1:
                problems.append("cycle: " + " -> ".join(trail + [n, dep]))
            elif dep not in state:
                visit(dep, trail + [n])
        state[n] = 2

    for n in comps:
        if n not in state:
            visit(n, [])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
