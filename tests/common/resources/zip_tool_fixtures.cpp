// Generates the tool-made fixtures: source files, archives from Info-ZIP zip (stored, deflated,
// recursive with folder entries, comment, stdin through a pipe, encrypted, behind a stub), jar,
// Python's zipfile (mixed, non-seekable stream, duplicate names, bzip2) and gzip members, then
// records what Python reads from each.
#include "common/resources/zip_tool_fixtures.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace paravon_test {

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Source files, Python-made archives and gzip members. Run in the fixture folder.
constexpr const char* kGenerateScript = R"PY(
import gzip, io, os, struct, warnings, zipfile, zlib

os.makedirs('src/sub/deep', exist_ok=True)
os.makedirs('src/emptydir', exist_ok=True)
hello = b'Hello, archive!\n'
data_json = b'{"items": [' + b','.join(b'{"id": %d, "name": "item %d"}' % (i, i) for i in range(60)) + b']}\n'
seed = 12345
inner = bytearray()
for _ in range(65536):
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    inner.append(seed >> 16 & 0xff)
big = b''.join(b'line %06d of a long and repetitive text file\n' % i for i in range(5000))
for name, content in [('hello.txt', hello), ('data.json', data_json), ('empty.txt', b''),
                      ('sub/inner.bin', bytes(inner)), ('sub/deep/big.txt', big)]:
    with open('src/' + name, 'wb') as f:
        f.write(content)
with open('comment.txt', 'wb') as f:
    f.write(b'An archive comment written by zip -z')
with open('stub.bin', 'wb') as f:
    f.write(b'#!/bin/sh\necho self-extracting stub\nexit 0\n' + bytes(range(256)) * 4)

with zipfile.ZipFile('py_mixed.zip', 'w') as z:
    info = zipfile.ZipInfo('stored.txt')
    info.compress_type = zipfile.ZIP_STORED
    info.comment = b'an entry comment'
    info.extra = struct.pack('<HH4s', 0xCAFE, 4, b'abcd') + struct.pack('<HH', 0xBEEF, 0)
    z.writestr(info, hello)
    z.writestr(zipfile.ZipInfo('folder/'), b'')
    z.writestr('deflated.json', data_json, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('empty.bin', b'', compress_type=zipfile.ZIP_DEFLATED)
    z.write('src/sub/inner.bin', 'folder/inner.bin', compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('r\u00e9sum\u00e9.txt', big, compress_type=zipfile.ZIP_DEFLATED)
    z.comment = b'python archive comment'

class Unseekable:
    def __init__(self, f):
        self.f = f
    def write(self, b):
        return self.f.write(b)
    def flush(self):
        self.f.flush()

with open('py_stream.zip', 'wb') as raw:
    with zipfile.ZipFile(Unseekable(raw), 'w', compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr('first.txt', hello)
        with z.open('second.txt', 'w') as w:
            w.write(big)
        z.writestr('stored.json', data_json, compress_type=zipfile.ZIP_STORED)

with warnings.catch_warnings():
    warnings.simplefilter('ignore')
    with zipfile.ZipFile('py_dups.zip', 'w', compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr('same.txt', b'the first of two entries named alike\n')
        z.writestr('other.txt', hello)
        z.writestr('same.txt', b'the second one, longer than the first, with its own bytes\n')

with zipfile.ZipFile('py_bzip2.zip', 'w') as z:
    z.writestr('plain.txt', hello, compress_type=zipfile.ZIP_STORED)
    z.writestr('packed.txt', big, compress_type=zipfile.ZIP_BZIP2)

with open('py_mtime.gz', 'wb') as f:
    f.write(gzip.compress(big, mtime=1234567890))
with open('two_members.gz', 'wb') as f:
    f.write(gzip.compress(b'first member\n', mtime=0) + gzip.compress(b'second member\n', mtime=0))

# Every optional header part, in the order the format lays them out.
header = b'\x1f\x8b\x08' + bytes([0x02 | 0x04 | 0x08 | 0x10]) + struct.pack('<I', 0) + b'\x00\xff'
header += struct.pack('<H', 8) + b'XY' + struct.pack('<H', 4) + b'abcd'
header += b'name.txt\x00' + b'a comment\x00'
header += struct.pack('<H', zlib.crc32(header) & 0xffff)
packer = zlib.compressobj(9, zlib.DEFLATED, -15)
body = packer.compress(data_json) + packer.flush()
with open('all_fields.gz', 'wb') as f:
    f.write(header + body + struct.pack('<II', zlib.crc32(data_json), len(data_json)))
)PY";

// Python's reading of every archive and gzip member in the folder.
constexpr const char* kExpectScript = R"PY(
import os, zipfile, zlib

for name in sorted(os.listdir('.')):
    if name.endswith('.zip') or name.endswith('.jar'):
        out = name + '.expect'
        os.makedirs(out, exist_ok=True)
        with zipfile.ZipFile(name) as z:
            with open(os.path.join(out, 'comment.bin'), 'wb') as f:
                f.write(z.comment)
            with open(os.path.join(out, 'names.txt'), 'wb') as names:
                for i, info in enumerate(z.infolist()):
                    raw = info.filename.encode('utf-8' if info.flag_bits & 0x800 else 'cp437')
                    names.write(raw + b'\n')
                    try:
                        content = z.read(info)
                    except Exception:
                        continue
                    with open(os.path.join(out, '%d.bin' % i), 'wb') as f:
                        f.write(content)
    elif name.endswith('.gz'):
        with open(name, 'rb') as f:
            data = f.read()
        with open(name + '.expect', 'wb') as f:
            f.write(zlib.decompress(data, 31))
)PY";

// Reduces a tool run to success or failure; its callers turn a failure into an exception that
// names the step.
bool run(const std::string& command) {
    return runTool(command).ok;
}

Bytes readBytes(const std::string& path) {
    return toBytes(readFile(path));
}

// Replaces any earlier file. If opening fails, the stream is already in a failed state and the
// write does nothing, so the one check at the end covers both cases.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace

const ToolFixtures& ToolFixtures::instance() {
    // Built on the first call and shared afterwards, so the tools run only once. If the
    // constructor throws, the object does not count as built and the next call tries again.
    static const ToolFixtures fixtures;
    return fixtures;
}

ToolFixtures::ToolFixtures() {
    // Checked before anything is written. jar is not in this list because it is optional and
    // handled further down.
    for (const char* tool : {kPython, "zip", "gzip"}) {
        if (!haveTool(tool)) {
            // A non-empty text here is the sign that no fixtures exist. Tests must look at
            // skipped() before they ask for files, and has() answers false from then on.
            skipped_ = std::string(tool) + " is not installed";
            return;
        }
    }
    // Quoted once here, since the path is pasted into each shell command below and may hold spaces
    // or quotes.
    const std::string dir = shellQuote(folder_.path());
    writeText(folder_.file("generate.py"), kGenerateScript);
    writeText(folder_.file("expect.py"), kExpectScript);
    // Both scripts use relative paths, so they have to run inside the folder. With && Python does
    // not start if the change of folder fails.
    if (!run("cd " + dir + " && " + kPython + " generate.py")) {
        throw std::runtime_error("generate.py failed");
    }
    // Info-ZIP reads the files from src so that entry names are relative. Writing to a pipe makes
    // zip stream the entries with data descriptors; -fz- keeps them 32-bit.
    const std::string commands[] = {
        "zip -q -0 ../zip_stored.zip hello.txt data.json empty.txt",
        "zip -q -9 ../zip_deflated.zip hello.txt data.json sub/inner.bin sub/deep/big.txt",
        "zip -q -r ../zip_tree.zip .",
        "zip -q -z ../zip_comment.zip hello.txt data.json < ../comment.txt",
        "cat sub/deep/big.txt | zip -q -fz- - - | cat > ../zip_stdin.zip",
        "cat sub/deep/big.txt | zip -q - - | cat > ../zip_stdin64.zip",
        "zip -q -P secret ../zip_encrypted.zip hello.txt data.json",
        "cat ../stub.bin ../zip_deflated.zip > ../zip_sfx.zip",
        "gzip -c sub/deep/big.txt > ../gzip_name.gz",
        "gzip -n -c data.json > ../gzip_noname.gz",
    };
    // The commands depend on their order: zip_sfx.zip is the stub joined to zip_deflated.zip,
    // which must already exist. Results go to the parent folder, so the recursive zip of src does
    // not pick up other archives.
    for (const std::string& command : commands) {
        if (!run("cd " + dir + "/src && " + command)) {
            throw std::runtime_error("fixture command failed: " + command);
        }
    }
    // Without jar this step is passed over, app.jar does not appear, and has() reports it as
    // missing. An installed jar that fails is still an error.
    if (haveTool("jar") && !run("cd " + dir + "/src && jar cf ../app.jar hello.txt data.json sub")) {
        throw std::runtime_error("jar failed");
    }
    // Has to follow every archive step, as it lists the folder and records only the .zip, .jar and
    // .gz files it finds there.
    if (!run("cd " + dir + " && " + kPython + " expect.py")) {
        throw std::runtime_error("expect.py failed");
    }
}

// Looks at the disk on each call, so it also tells whether the optional jar archive was made.
bool ToolFixtures::has(const std::string& name) const {
    return skipped_.empty() && std::filesystem::exists(path(name));
}

// Only joins the name to the folder; it does not check that the file exists.
std::string ToolFixtures::path(const std::string& name) const {
    return folder_.file(name);
}

Bytes ToolFixtures::bytes(const std::string& name) const {
    return readBytes(path(name));
}

// Rebuilds Python's result from the .expect folder: names.txt has one line per entry in archive
// order, and the entry at index i has its content in i.bin.
ExpectedArchive ToolFixtures::expectedArchive(const std::string& name) const {
    ExpectedArchive expected;
    const std::string dir = path(name) + ".expect";
    expected.comment = readBytes(dir + "/comment.bin");
    const Bytes nameList = readBytes(dir + "/names.txt");
    std::istringstream names(std::string(nameList.begin(), nameList.end()));
    for (std::string line; std::getline(names, line);) {
        // The number of names read so far is the index of the current line, so the first line
        // looks for 0.bin. It has to be taken before the name is added below.
        const std::string content = dir + "/" + std::to_string(expected.names.size()) + ".bin";
        // A missing file means that Python could not read the entry, as with encrypted ones, and
        // gives nullopt. An entry that is merely empty has an empty file and gives a present but
        // empty value.
        expected.contents.push_back(
            std::filesystem::exists(content) ? std::optional<Bytes>(readBytes(content)) : std::nullopt);
        // One push to each vector per line keeps names and contents the same length, which lets
        // callers use one index for both.
        expected.names.push_back(line);
    }
    return expected;
}

// For gzip the expectation is a single file and not a folder. It holds what zlib inflated, so for
// two_members.gz it contains the first member only.
Bytes ToolFixtures::expectedGzip(const std::string& name) const {
    return readBytes(path(name) + ".expect");
}

}  // namespace paravon_test
