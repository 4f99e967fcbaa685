#!/usr/bin/env python3
# Checks the project's dependencies, in two parts.
# Layers: every library target links what its files include: each `#include "..."` of a file in a
# component's folders must name a header of the same target or of a target listed in its DEPS
# (cmake/ParavonComponents.cmake), third-party headers need their imported target there, and the
# targets form no cycle.
# Packages: every library the CMake files look for, every program a test runs and every Python
# module a test imports is listed in scripts/test-dependencies.txt, and its Debian package is
# installed by scripts/install-deps.sh, so that a fresh machine has what the build and tests need.
# Prints each problem; exits 1 when there is one.
import ast
import os
import re
import shutil
import subprocess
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


def layer_problems():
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
    return problems


# Debian's essential packages are on every machine; install-deps.sh need not name them.
ESSENTIAL = {
    "base-files", "base-passwd", "bash", "bsdutils", "coreutils", "dash", "debianutils", "diffutils", "dpkg",
    "findutils", "grep", "gzip", "hostname", "init-system-helpers", "libc-bin", "login", "ncurses-base",
    "ncurses-bin", "perl-base", "sed", "sysvinit-utils", "tar", "util-linux",
}

# Words that stand where a command would in a test's texts but name no program the tests run:
# shell words, and English words that happen to be program names.
NOT_PROGRAMS = {
    "as", "clear", "column", "dir", "expiry", "free", "import", "last", "more", "open", "passwd",
    "print", "red", "reset", "size", "stream", "strings", "strip", "sync", "time", "top", "w", "write",
    "yes",
}


def listed_packages():
    """The package names scripts/install-deps.sh installs (its packages=( ... ) lists)."""
    text = open(os.path.join(root, "scripts", "install-deps.sh")).read()
    names = set()
    for m in re.finditer(r"packages\+?=\((.*?)\)", text, re.S):
        for line in m.group(1).splitlines():
            names.update(line.split("#", 1)[0].split())
    return names


def dependency_table():
    """{(kind, name): package} from scripts/test-dependencies.txt."""
    table = {}
    for line in open(os.path.join(root, "scripts", "test-dependencies.txt")):
        words = line.split("#", 1)[0].split() if not line.lstrip().startswith("#") else []
        if len(words) == 3:
            table[(words[0], words[1])] = words[2]
    return table


def string_literals(text):
    """The texts of the C, C++ and JavaScript string literals in `text` (raw strings too), with the
    common escapes undone; comments are passed over."""
    i, n = 0, len(text)
    raw = re.compile(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(')
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        m = raw.match(text, i)
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = ")" + m.group(1) + '"'
            j = text.find(end, m.end())
            if j < 0:
                return
            yield text[m.end():j]
            i = j + len(end)
            continue
        quote = text[i]
        if quote in "\"'`":
            j, chars = i + 1, []
            while j < n and text[j] != quote:
                if text[j] == "\\" and j + 1 < n:
                    chars.append({"n": "\n", "t": "\t"}.get(text[j + 1], text[j + 1]))
                    j += 2
                    continue
                if text[j] == "\n" and quote != "`":
                    break
                chars.append(text[j])
                j += 1
            if quote != "'" or len(chars) > 1:
                yield "".join(chars)
            i = j + 1
            continue
        i += 1


# A word where a shell command starts: at the start of a text, after a pipe, list or substitution
# operator, after `command -v` and `exec`; /usr/bin/ and /bin/ in front are dropped.
COMMAND = re.compile(r"(?:^|[|;&`\n]|\$\(|\bcommand -v |\bexec )\s*(?:/usr)?(?:/s?bin/)?"
                     r"([A-Za-z][A-Za-z0-9_.+-]*)(?=\s|$|'|\")")
# An import statement inside a text: at its start, after ';', a line end or the quote of `-c '...'`.
IMPORT = re.compile(r"(?:^|[;\n'\"])[ \t]*(?:import[ \t]+([A-Za-z_][\w.]*(?:[ \t]*,[ \t]*[A-Za-z_][\w.]*)*)"
                    r"|from[ \t]+([A-Za-z_][\w.]*)[ \t]+import\b)")


def test_sources():
    for folder, _, files in os.walk(os.path.join(root, "tests")):
        for f in sorted(files):
            yield os.path.join(folder, f)


def python_imports():
    """{top-level module: a file importing it} for the Python the tests run: .py files, and
    Python inside the texts of C++, JavaScript and shell files."""
    found = {}
    for path in test_sources():
        rel = os.path.relpath(path, root)
        text = open(path, errors="replace").read()
        modules = []
        if path.endswith(".py"):
            for node in ast.walk(ast.parse(text)):
                if isinstance(node, ast.Import):
                    modules += [a.name for a in node.names]
                elif isinstance(node, ast.ImportFrom) and node.level == 0:
                    modules.append(node.module)
        else:
            if path.endswith((".cpp", ".h", ".js")):
                texts = string_literals(text)
            elif path.endswith(".sh"):
                texts = [text]
            else:
                continue
            for t in texts:
                for m in IMPORT.finditer(t):
                    modules += (m.group(1) or m.group(2)).split(",")
        for module in modules:
            found.setdefault(module.strip().split(".")[0], rel)
    return found


def programs_run():
    """{program: a file running it} for the words in command position in the tests' texts and
    shell scripts."""
    found = {}
    for path in test_sources():
        rel = os.path.relpath(path, root)
        text = open(path, errors="replace").read()
        if path.endswith((".cpp", ".h", ".js")):
            texts = string_literals(text)
        elif path.endswith(".sh"):
            texts = [line.split("#", 1)[0] for line in text.splitlines()]
        else:
            continue
        for t in texts:
            for m in COMMAND.finditer(t):
                found.setdefault(m.group(1), rel)
    return found


def owning_packages(programs):
    """{program: (package, essential)} for the programs on PATH that an installed package owns."""
    paths = {}
    for program in programs:
        path = shutil.which(program)
        if path is not None:
            paths[program] = {path, os.path.realpath(path)}
    if not paths:
        return {}
    query = subprocess.run(["dpkg", "-S"] + sorted(set().union(*paths.values())), capture_output=True, text=True)
    owner = {}
    for line in query.stdout.splitlines():
        package, _, path = line.partition(": ")
        owner[path.strip()] = package.split(":")[0].strip()
    packages = sorted(set(owner.values()))
    essential = set()
    if packages:
        status = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Essential}\\n"] + packages,
                                capture_output=True, text=True)
        essential = {line.split()[0] for line in status.stdout.splitlines() if line.endswith(" yes")}
    found = {}
    for program, candidates in paths.items():
        for path in candidates:
            if path in owner:
                found[program] = (owner[path], owner[path] in essential)
    return found


def cmake_lookups():
    """(kind, name, file) for every library the CMake files look for."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        for f in files:
            if f != "CMakeLists.txt" and not f.endswith(".cmake"):
                continue
            path = os.path.join(folder, f)
            rel = os.path.relpath(path, root)
            text = re.sub(r"#[^\n]*", "", open(path).read())
            for m in re.finditer(r"\bfind_package\(\s*(\w+)", text):
                found.append(("cmake", m.group(1), rel))
            for m in re.finditer(r"\bpkg_check_modules\(([^)]*)\)", text):
                words = [w for w in m.group(1).split() if w not in ("REQUIRED", "QUIET", "IMPORTED_TARGET")]
                found += [("pkgconfig", w, rel) for w in words[1:]]
            for m in re.finditer(r"\bfind_(?:path|file)\(\s*\w+\s+(\S+)", text):
                found.append(("header", m.group(1), rel))
            for m in re.finditer(r"\bfind_library\(\s*\S+\s+(\S+)", text):
                name = m.group(1)
                if "${module}" in name:
                    modules = re.search(r"set\(PARAVON_OPENCV_MODULES ([^)]*)\)", text).group(1).split()
                    found += [("library", name.replace("${module}", mod), rel) for mod in modules]
                else:
                    found.append(("library", name, rel))
    return found


def package_problems():
    problems = []
    installed = listed_packages()
    table = dependency_table()

    def need(kind, name, where):
        package = table.get((kind, name))
        if package is None:
            problems.append(f"{where}: {kind} {name} is not in scripts/test-dependencies.txt")
        elif package != "optional" and package not in installed and package not in ESSENTIAL:
            problems.append(f"{where}: {kind} {name} needs {package}, which scripts/install-deps.sh does not install")

    for kind, name, where in cmake_lookups():
        need(kind, name, where)
    standard = set(sys.stdlib_module_names)
    for module, where in sorted(python_imports().items()):
        if module not in standard:
            need("python", module, where)
    programs = programs_run()
    unlisted = [p for p in programs if ("program", p) not in table and p not in NOT_PROGRAMS]
    owners = owning_packages(unlisted)
    for program, where in sorted(programs.items()):
        if ("program", program) in table:
            need("program", program, where)
        elif program in owners and not owners[program][1]:
            problems.append(f"{where}: runs {program} (package {owners[program][0]}), "
                            "which scripts/test-dependencies.txt does not list")
    for (kind, name), package in sorted(table.items()):
        if package != "optional" and package not in installed and package not in ESSENTIAL:
            problems.append(f"scripts/test-dependencies.txt: {kind} {name} needs {package}, "
                            "which scripts/install-deps.sh does not install")
    return problems


def main():
    problems = layer_problems() + package_problems()
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
