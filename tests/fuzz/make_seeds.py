#!/usr/bin/python3
"""Writes the seed corpus and the dictionary of one fuzz harness into a folder.

Usage: make_seeds.py TARGET FOLDER [WSQ_SEEDS_PROGRAM]. Image seeds are the imaging tests' own
fixtures (the committed JPEG files and what the make_*_fixtures.py scripts write with independent
tools) and a few small files PIL writes; WSQ seeds come from our encoder (the program built with
the harnesses). Archive seeds are made by zip, gzip and gsf; JSON and request seeds are written
here. The dictionary (FOLDER.dict) holds the quoted names the parser's sources compare against.
"""
import base64
import gzip
import io
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
# A harness ignores inputs above its own limit; seeds past this only slow the first pass.
MAX_SEED = 256 * 1024

target = sys.argv[1]
out = Path(sys.argv[2])
out.mkdir(parents=True, exist_ok=True)


def put(name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    if len(data) <= MAX_SEED:
        (out / name).write_bytes(data)


def copy_files(folder, suffixes):
    for path in sorted(Path(folder).rglob("*")):
        if path.is_file() and path.suffix.lower() in suffixes and path.stat().st_size <= MAX_SEED:
            shutil.copy(path, out / path.name)


def fixture_script(name, suffixes):
    """Runs one of the imaging tests' fixture writers and keeps its files of the format."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["/usr/bin/python3", str(ROOT / "tests/imaging" / name), folder],
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        copy_files(folder, suffixes)


def pil_images(fmt, suffix, modes=("RGB", "L", "RGBA", "P", "1"), **options):
    from PIL import Image
    for mode in modes:
        image = Image.linear_gradient("L").resize((19, 13)).convert(mode)
        buffer = io.BytesIO()
        try:
            image.save(buffer, fmt, **options)
        except (OSError, ValueError, KeyError):
            continue
        put(f"pil-{mode}{suffix}", buffer.getvalue())


def small_png():
    from PIL import Image
    buffer = io.BytesIO()
    Image.linear_gradient("L").resize((8, 6)).convert("RGB").save(buffer, "PNG")
    return buffer.getvalue()


def small_bmp():
    from PIL import Image
    buffer = io.BytesIO()
    Image.linear_gradient("L").resize((5, 3)).convert("RGB").save(buffer, "BMP")
    return buffer.getvalue()


def gsf_compound_files():
    """Compound files that gsf writes: one with a small stream, one with a small and a large one."""
    files = []
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder)
        (source / "small").write_text("a short stream")
        (source / "large").write_bytes(bytes(range(256)) * 40)
        for name, streams in (("two.ole", ["small", "large"]), ("one.ole", ["small"])):
            subprocess.run(["gsf", "createole", str(source / name), *streams], cwd=folder, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if (source / name).exists():
                files.append((name, (source / name).read_bytes()))
    return files


def tiny_codestream(width, height, tile_width, tile_height):
    """A JPEG 2000 code-stream of one grey component whose only tile-part carries no data."""
    levels = 5
    siz = struct.pack(">HIIIIIIIIH", 0, width, height, 0, 0, tile_width, tile_height, 0, 0, 1) + bytes([7, 1, 1])
    cod = struct.pack(">BBHBBBBBB", 0, 0, 1, 0, levels, 4, 4, 0, 0)
    qcd = bytes([0x40] * (3 * levels + 2))
    body = bytes(4)
    sot = struct.pack(">HIBB", 0, 14 + len(body), 0, 1)
    segments = b"".join(struct.pack(">HH", code, len(payload) + 2) + payload
                        for code, payload in ((0xFF51, siz), (0xFF52, cod), (0xFF5C, qcd), (0xFF90, sot)))
    return b"\xff\x4f" + segments + b"\xff\x93" + body + b"\xff\xd9"


def jp2_file(codestream):
    """The code-stream in the boxes of a JP2 file (signature, file type, header, code-stream)."""
    def box(kind, payload):
        return struct.pack(">I", len(payload) + 8) + kind + payload
    header = box(b"ihdr", struct.pack(">IIHBBBB", 16384, 16384, 1, 7, 7, 0, 0)) + \
        box(b"colr", struct.pack(">BBBI", 1, 0, 0, 17))
    return (box(b"jP  ", b"\r\n\x87\n") + box(b"ftyp", b"jp2 " + bytes(4) + b"jp2 ") +
            box(b"jp2h", header) + box(b"jp2c", codestream))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def declaring_inputs():
    """Per harness, files whose headers declare far more than their bytes carry: a chunk, segment,
    table or picture of a size no byte of the file backs. Each once cost the decoder gigabytes or
    seconds, or shows that another decoder does not."""
    def segment(marker, body):
        return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body

    def arithmetic_jpeg(width, height, frame):
        # Three components, a scan of 20 zero bytes: the library decodes what is missing as flat blocks.
        last = 63 if frame == 0xC9 else 0
        return (b"\xff\xd8" + segment(0xE0, b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0") +
                segment(0xDB, b"\0" + bytes([1] * 64)) +
                segment(frame, struct.pack(">BHHB", 8, height, width, 3) + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00") +
                segment(0xDA, bytes([3, 1, 0, 2, 0, 3, 0, 0, last, 0])) + bytes(20) + b"\xff\xd9")

    png_header = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
    codestream = tiny_codestream(100, 100, 100, 100)
    tile_part = codestream.index(b"\xff\x90")

    def tiff(entries):
        ifd = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", *e) for e in entries) + bytes(4)
        return b"II*\x00" + struct.pack("<I", 24) + bytes(16) + ifd

    grey = [(256, 4, 1, 64), (257, 4, 1, 64), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1), (277, 3, 1, 1)]
    profile = b"WEBP" + b"VP8X" + struct.pack("<I", 10) + bytes([0x20, 0, 0, 0, 29, 0, 0, 19, 0, 0]) + \
        b"ICCP" + struct.pack("<I", 0xFFFFFFF0) + bytes(8)
    return {
        # 41 bytes whose text chunk declares 2 GiB; libpng allocated and cleared all of it.
        "png_image_fuzz": {"declared-text-2gib.png": png_header + struct.pack(">I", 0x7FFFFFF0) + b"tEXt",
                           "declared-splt-2gib.png": png_header + struct.pack(">I", 0x7FFFFFF0) + b"sPLT" + bytes(16)},
        # 144 bytes that the library decoded to 616 MB, and one within the pixel limit.
        "jpeg_image_fuzz": {"declared-arithmetic-14336.jpg": arithmetic_jpeg(14336, 14336, 0xC9),
                            "declared-arithmetic-9000.jpg": arithmetic_jpeg(9000, 9000, 0xC9),
                            "declared-arithmetic-progressive.jpg": arithmetic_jpeg(9000, 9000, 0xCA)},
        "jpeg2000_image_fuzz": {
            "declared-tile-part.j2k": codestream[:tile_part + 6] + b"\xff\xff\xff" + codestream[tile_part + 9:],
            "declared-comment.j2k": codestream[:45] + b"\xff\x64\xff\xff\x00\x01"},
        "tiff_image_fuzz": {
            "declared-tiles.tif": tiff(grey + [(322, 4, 1, 65536), (323, 4, 1, 65536), (324, 4, 1, 8), (325, 4, 1, 16)]),
            "declared-strip-tables.tif": tiff(grey[:5] + [(273, 4, 0x40000000, 8)] + grey[5:] +
                                              [(278, 4, 1, 1), (279, 4, 0x40000000, 8)])},
        "webp_image_fuzz": {"declared-profile.webp": b"RIFF" + struct.pack("<I", len(profile)) + profile},
        "gif_image_fuzz": {"declared-frame.gif": b"GIF89a" + struct.pack("<HHBBB", 4, 4, 0x80, 0, 0) + bytes(6) +
                           b"," + struct.pack("<HHHHB", 0, 0, 65535, 65535, 0) + b"\x02\x02\x44\x01\x00;"},
        "bmp_image_fuzz": {"declared-10000.bmp": b"BM" + struct.pack("<IHHI", 54, 0, 0, 54) +
                           struct.pack("<IiiHHIIiiII", 40, 10000, 10000, 1, 24, 0, 0, 0, 0, 0, 0)},
    }


def flat_wsq_frame(data, width, height):
    """A WSQ file with its frame made width x height and every subband uncoded: the markers up to
    the first block without the Huffman tables, the quantisation table without bin widths, then the
    end marker. It decodes to a flat picture of any size."""
    out = b"\xff\xa0"
    at = 2
    while at + 4 <= len(data) and data[at + 1] != 0xA3:
        marker = data[at + 1]
        length = data[at + 2] << 8 | data[at + 3]
        body = bytearray(data[at + 4:at + 2 + length])
        if marker == 0xA5:
            for subband in range(64):
                body[3 + 6 * subband:6 + 6 * subband] = bytes(3)
        if marker == 0xA2:
            body[2:6] = struct.pack(">HH", height, width)
        if marker != 0xA6:
            out += bytes([0xFF, marker]) + struct.pack(">H", length) + bytes(body)
        at += 2 + length
    return out + b"\xff\xa1"


def reference_requests():
    """The example request of every command section of the client reference, as a client sends it;
    an image's elided base64 text is replaced by a small JPEG's."""
    from PIL import Image
    buffer = io.BytesIO()
    Image.linear_gradient("L").resize((8, 6)).convert("RGB").save(buffer, "JPEG")
    jpeg = base64.b64encode(buffer.getvalue()).decode()
    text = (ROOT / "docs/client-reference.md").read_text()
    requests = re.findall(r"^    \u2192 (\{.*\})$", text, flags=re.MULTILINE)
    return [re.sub(r'"/9j/[A-Za-z0-9+/=]*\u2026"', f'"{jpeg}"', request) for request in requests]


def dictionary(folders, extra=()):
    """Every quoted identifier-like text of the sources: keys, command and setting names."""
    words = set(extra)
    for folder in folders:
        for path in sorted((ROOT / folder).glob("*.cpp")) + sorted((ROOT / folder).glob("*.h")):
            for word in re.findall(r'"([A-Za-z_][A-Za-z0-9_]{1,47})"', path.read_text(errors="replace")):
                words.add(word)
    lines = [f'"\\"{w}\\""' for w in sorted(words)]
    lines += ['"{"', '"}"', '"["', '"]"', '":"', '","', '"true"', '"false"', '"null"', '"-1"',
              '"2147483648"', '"1e400"', '"\\\\u0000"']
    Path(str(out) + ".dict").write_text("\n".join(lines) + "\n")


IMAGE_SUFFIXES = {
    "bmp_image_fuzz": ("make_bmp_fixtures.py", {".bmp"}, "BMP", ".bmp"),
    "png_image_fuzz": ("make_png_fixtures.py", {".png"}, "PNG", ".png"),
    "tiff_image_fuzz": ("make_tiff_fixtures.py", {".tif", ".tiff"}, "TIFF", ".tif"),
    "gif_image_fuzz": ("make_gif_fixtures.py", {".gif"}, "GIF", ".gif"),
    "jpeg2000_image_fuzz": ("make_jpeg2000_fixtures.py", {".jp2", ".j2k"}, "JPEG2000", ".jp2"),
    "jpeg_image_fuzz": (None, {".jpg", ".jpeg"}, "JPEG", ".jpg"),
    "webp_image_fuzz": (None, {".webp"}, "WEBP", ".webp"),
}

if target in IMAGE_SUFFIXES:
    script, suffixes, fmt, suffix = IMAGE_SUFFIXES[target]
    if script:
        fixture_script(script, suffixes)
    if target == "jpeg_image_fuzz":
        copy_files(ROOT / "tests/imaging/data", suffixes)
        copy_files(ROOT / "standin/orlith/sample", suffixes)
    pil_images(fmt, suffix)
    if target == "webp_image_fuzz":
        pil_images(fmt, "-lossless.webp", modes=("RGB", "RGBA"), lossless=True)
    if target == "tiff_image_fuzz":
        pil_images(fmt, "-lzw.tif", modes=("RGB", "L"), compression="tiff_lzw")
    if target == "tiff_image_fuzz":
        # A blank bilevel page of 8192 x 8192 pixels in CCITT group 4: a few kilobytes that decode
        # for seconds.
        from PIL import Image
        buffer = io.BytesIO()
        Image.new("1", (8192, 8192), 1).save(buffer, "TIFF", compression="group4")
        put("blank-page-g4.tif", buffer.getvalue())
    if target == "gif_image_fuzz":
        # A screen of 16384 x 16384 pixels around a one-pixel frame, in 35 bytes.
        screen = b"GIF89a" + struct.pack("<HHBBB", 16384, 16384, 0x80, 0, 0) + bytes(3) + b"\xff\xff\xff"
        frame = b"," + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x4c\x01\x00"
        put("huge-screen.gif", screen + frame + b";")
    if target == "jpeg2000_image_fuzz":
        # Headers that promise far more than their bytes: one 16384 x 16384 tile, 65535 tiles of one
        # pixel, and the first again in a JP2 file. OpenJPEG takes seconds over each.
        put("huge-tile.j2k", tiny_codestream(16384, 16384, 16384, 16384))
        put("many-tiles.j2k", tiny_codestream(255, 257, 1, 1))
        put("huge-tile.jp2", jp2_file(tiny_codestream(16384, 16384, 16384, 16384)))
    for name, data in declaring_inputs().get(target, {}).items():
        put(name, data)
elif target in ("wsq_image_fuzz", "wsq_decode_fuzz"):
    if len(sys.argv) > 3:
        subprocess.run([sys.argv[3], str(out)], check=True)
        # A frame of 10000 x 10000 pixels of uncoded subbands, in some 600 bytes.
        put("declared-flat-frame.wsq", flat_wsq_frame((out / "seed-0.wsq").read_bytes(), 10000, 10000))
elif target == "zip_fuzz":
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder)
        (source / "a.txt").write_text("paravon " * 40)
        (source / "dir").mkdir()
        (source / "dir" / "b.json").write_text('{"key": [1, 2, 3]}')
        (source / "empty").write_bytes(b"")
        for name, flags in (("deflated.zip", ["-9"]), ("stored.zip", ["-0"]), ("comment.zip", ["-z"])):
            subprocess.run(["zip", "-q", "-r", *flags, str(out / name), "a.txt", "dir", "empty"],
                           cwd=folder, input=b"an archive comment\n", check=False)
elif target == "gzip_fuzz":
    text = b"paravon reads documents " * 30
    put("plain.gz", gzip.compress(text))
    put("named.gz", subprocess.run(["gzip", "-c", "-N"], input=text, capture_output=True).stdout)
    put("raw.deflate", zlib.compress(text)[2:-4])
    put("empty.gz", gzip.compress(b""))
elif target == "compound_file_fuzz":
    for name, data in gsf_compound_files():
        put(name, data)
elif target == "base64_fuzz":
    # The first byte picks the alphabet (even: standard, odd: URL-safe).
    for i, data in enumerate((b"", b"f", b"fo", b"foo", bytes(range(256)), b"\xfb\xff\xbf")):
        put(f"standard-{i}", b"\x00" + base64.b64encode(data))
        put(f"urlsafe-{i}", b"\x01" + base64.urlsafe_b64encode(data))
elif target == "base45_fuzz":
    # Written after RFC 9285's alphabet and groups; the RFC's own examples are among them.
    alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:"

    def b45(data):
        text = ""
        for i in range(0, len(data) - 1, 2):
            value = data[i] * 256 + data[i + 1]
            text += alphabet[value % 45] + alphabet[value // 45 % 45] + alphabet[value // 2025]
        if len(data) % 2:
            text += alphabet[data[-1] % 45] + alphabet[data[-1] // 45]
        return text

    for i, data in enumerate((b"AB", b"Hello!!", b"base-45", b"ietf!", bytes(range(256)), b"\xff\xff")):
        put(f"seed-{i}", b45(data))
elif target == "chip_block_fuzz":
    # The chip-block tests' own independent block writer, as base64 text and as raw bytes.
    with tempfile.TemporaryDirectory() as folder:
        for ethnic, sex in (("01", "1"), ("98", "2"), ("42", "9")):
            prefix = Path(folder) / f"block-{ethnic}-{sex}"
            subprocess.run(["/usr/bin/python3", str(ROOT / "tests/tools/make_chip_block.py"), str(prefix),
                            ethnic, sex], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        copy_files(folder, {".b64", ".bin"})
elif target == "bank_card_fuzz":
    # Card faces as the bank-card tests read them: lines joined by "^".
    for i, text in enumerate(("4111 1111 1111 1111^12/25^JOHN SMITH", "3782 822463 10005^VALID THRU 12/25",
                              "5500 0000 0000 0004^01/2031 JANE DOE^123", "4111111111111111 X^1325",
                              "JOHN SMITH^4111 1111 1111 1111^12/25^CVC 456")):
        put(f"card-{i}.txt", text)
elif target in ("rcl_json_fuzz", "raw_image_json_fuzz"):
    png = base64.b64encode(small_png()).decode()
    bmp = base64.b64encode(small_bmp()).decode()
    header = ('{"bmiHeader":{"biSize":40,"biWidth":2,"biHeight":2,"biPlanes":1,"biBitCount":24,'
              '"biSizeImage":16}}')
    bits = base64.b64encode(bytes(range(16))).decode()
    bits_zip = base64.b64encode(zlib.compress(bytes(range(16)))).decode()
    images = [
        f'{{"image":"{png}","format":".png"}}',
        f'{{"image":"data:image/bmp;base64,{bmp}","format":".bmp"}}',
        f'{{"bmi":{header},"bits":"{bits}"}}',
        f'{{"bmi":{header},"bits_zip":"{bits_zip}"}}',
    ]
    if target == "raw_image_json_fuzz":
        for i, image in enumerate(images):
            put(f"image-{i}.json", image)
    else:
        seeds = [
            f'{{"imagesList":[{{"data":"{png}","light":6,"pageIdx":0}},{{"data":"{bmp}","light":128}}]}}',
            f'{{"images":[{{"data":"{bmp}"}}]}}',
            '{"List":[{"result_type":21},{"result_type":56,"page_idx":4}]}',
            '{"List":[{"result_type":32,"DocGraphicsInfo":{"nFields":0}}]}',
            f'{{"List":[{{"result_type":1,"light":6,"RawImageContainer":{images[2]}}}]}}',
            f'{{"List":[{{"result_type":1,"RawImageContainer":{images[0]}}}]}}',
            '{"dtc":"' + base64.b64encode(b"certificate").decode() + '"}',
            '{"List":[]}',
        ]
        for i, seed in enumerate(seeds):
            put(f"holder-{i}.json", seed)
    dictionary(["common/container/json", "common/container/json/images", "common/container"])
elif target == "dispatcher_fuzz":
    # Every command with the members the client reference gives it, then requests the dispatcher
    # must refuse, and the image requests with files that declare far more than they bring.
    requests = reference_requests() + ['{"command":"Unknown"}', '[1,2,3]', '{"command":1}']
    declaring = declaring_inputs()
    for image in (declaring["png_image_fuzz"]["declared-text-2gib.png"],
                  declaring["jpeg_image_fuzz"]["declared-arithmetic-9000.jpg"]):
        data = base64.b64encode(image).decode()
        requests.append(f'{{"command":"AppendImage","data":"{data}","light":6,"index":0}}')
        requests.append(f'{{"command":"AppendPortrait","data":"{data}","ext":".jpg","type":0}}')
    for i, request in enumerate(requests):
        put(f"request-{i}.json", request)
    dictionary(["DeviceService"])
elif target == "xml_json_fuzz":
    # The first byte picks the conversion: 0 to 3 read XML, 4 reads JSON.
    documents = [
        '<?xml version="1.0" encoding="UTF-8"?><Document><Field type="5" lcid="0">PV0000017</Field>'
        '<Field type="8">SAMPLE</Field><Empty/></Document>',
        '<a x="1" y="&amp;"><b>text</b><b>again</b><c><![CDATA[raw <data>]]></c><!-- note --></a>',
        '<r><list><item>1</item><item>2</item></list><t>caf\u00e9</t></r>',
    ]
    for i, document in enumerate(documents):
        for conversion in range(4):
            put(f"xml-{conversion}-{i}.txt", bytes([conversion]) + document.encode())
    for i, text in enumerate(('{"Document":{"Field":[{"@type":"5","#text":"PV0000017"},{"@type":"8"}]}}',
                              '{"a":[1,2,{"b":null}],"c":"text","d":true,"e":1.5}', '[]', '{}')):
        put(f"json-{i}.txt", b"\x04" + text.encode())
    dictionary(["common/processing/convert"], extra=["<?xml", "<!--", "-->", "<![CDATA[", "]]>", "&amp;", "&#",
                                                     "/>", "</", "@", "#text", "<!DOCTYPE"])
elif target == "process_params_fuzz":
    requests = [
        '{"processParam":{"scenario":"Mrz","resultTypeOutput":[1,3,15],"doublePageSpread":true}}',
        '{"processParam":{"scenario":"FullProcess","authParams":{"checkLiveness":true},'
        '"documentIdList":[1,2,3],"fieldTypesFilter":[5,8],"dateFormat":"dd.MM.yyyy","measureSystem":1,'
        '"config":[{"key":"value"}],"authSafeModeSettings":{"x":1},"processAuth":255,"log":true}}',
        '{"processParam":{"scenario":"Barcode","returnCroppedBarcode":true,"parseBarcodes":false,'
        '"lexAnalysisDepth":2,"shiftExpiryDate":-1,"minimalHolderAge":18,"convertCase":1}}',
        '{"processParam":{}}',
        '{"processParam":{"mode":4294967295,"processAuth":-1,"timeout":1e400}}',
        '{}',
        '[]',
        '{"processParam":[1,2]}',
    ]
    for i, request in enumerate(requests):
        put(f"request-{i}.json", request)
    dictionary(["common/processing"])
elif target == "face_service_fuzz":
    # The first byte picks the reader: 0 comparison, 1 detection, 2 liveness, 3 the binary form.
    crop = base64.b64encode((ROOT / "standin/orlith/sample/portrait.jpg").read_bytes()).decode()
    answers = {
        0: ['{"results":[{"first":1,"second":2,"similarity":0.91,"score":0.9},'
            '{"first":3,"second":1,"similarity":0.4},{"first":3,"second":2,"similarity":0.8}]}',
            '{"code":214,"results":[{"first":1,"second":2,"errorCode":3,"errorMsg":"bad"}]}',
            '{"ErrorCode":5}', '"{\\"results\\":[]}"', 'null', ''],
        1: ['{"results":{"detections":[{"crop":"' + crop + '","roi":[10,20,120,160]},'
            '{"crop":"","roi":[0,0,1,1]}]}}', '{"results":{"detections":[]}}'],
        2: ['{"results":[{"code":0,"index":0,"livenessStatus":0,"probability":0.97},'
            '{"code":237,"livenessStatus":1,"probability":0.2}]}', '{"status_code":500}'],
    }
    for reader, texts in answers.items():
        for i, text in enumerate(texts):
            put(f"answer-{reader}-{i}.json", bytes([reader]) + text.encode())
    put("binary-0.bin", b"\x03" + bytes(range(64)))
    dictionary(["common/container/json/images", "common/container/json/images/face_service"])
elif target == "legacy_template_fuzz":
    # The first byte picks the loader: 0 and 1 document templates, 2 sub-field lists.
    template = (ROOT / "tests/legacy/data/template_document.json").read_bytes()
    put("template-0.json", b"\x00" + template)
    put("template-1.json", b"\x01" + template)
    put("subfields-2.json", b"\x02" + (ROOT / "tests/legacy/data/sub_fields.json").read_bytes())
    put("empty-0.json", b'\x00{"document":{}}')
    dictionary(["legacy"])
elif target == "docdesc_fuzz":
    descriptions = [
        '{"document":{"number":7001,"dFormat":1,"dType":12,"docSizeMM":{"w":125,"h":88},'
        '"authenticity":{"photoEmbedType":2,"photoReplacementCheck":true},"dHandwrittenOption":1,'
        '"childDocuments":[7002,"x",7003],"pairPage":[7004],"dIDList":[1,2],"dMRZ":1,"dBarcode":0,'
        '"country":"Utopia","caption":"Passport","dOrientation":90,"recognTag":"main"}}',
        '{"document":{"number":"7001","docSizeMM":{"w":1e30,"h":-1},"childDocuments":{}}}',
        '{"document":[]}',
        '[1]',
        '',
    ]
    for i, description in enumerate(descriptions):
        put(f"description-{i}.json", description)
    dictionary(["rclhelp/docdesc"])
elif target == "date_parse_fuzz":
    # The language byte, then the text, a line break and the mask.
    dates = [
        (0, "12.05.2024", "{DAY}.{MONTH_DD}.{YEAR}"),
        (0, "05 FEB 2024", "{DAY} {MONTH} {YEAR}"),
        (1, "\u4ee4\u548c06.05.12", "{ERA}{YEAR_DD}.{MONTH_DD}.{DAY}"),
        (2, "12.05.2644", "{DAY}.{MONTH_DD}.{YEAR}"),
        (0, "<<.05.2024", "{DAY}.{MONTH_DD}.{YEAR}"),
        (0, "abc", "{DAY} {TEXT}"),
        (0, "XX", "{YEAR_DD}"),
        (0, "05 FOO 2024", "{DAY} {MONTH_ANY} {YEAR}"),
    ]
    for i, (language, text, mask) in enumerate(dates):
        put(f"date-{i}.txt", bytes([language]) + text.encode("utf-8") + b"\n" + mask.encode())
    dictionary([], extra=["{DAY}", "{MONTH_DD}", "{YEAR}", "{YEAR_DD}", "{MONTH}", "{ERA}", "{TEXT}",
                          "{STRINGS_DEF}", "{MONTH_ANY}", "<<", "XX", "JANUARY", "DEC"])
elif target == "compound_file_write_fuzz":
    # The first byte picks the edits; the rest is a compound file that gsf wrote.
    for name, data in gsf_compound_files():
        for edits in (0x00, 0x01, 0x13, 0x2E, 0x3F):
            put(f"{name}-{edits:02x}", bytes([edits]) + data)
else:
    sys.exit(f"no seeds for {target}")
