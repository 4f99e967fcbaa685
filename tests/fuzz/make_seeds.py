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
elif target in ("wsq_image_fuzz", "wsq_decode_fuzz"):
    if len(sys.argv) > 3:
        subprocess.run([sys.argv[3], str(out)], check=True)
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
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder)
        (source / "small").write_text("a short stream")
        (source / "large").write_bytes(bytes(range(256)) * 40)
        for name, files in (("two.ole", ["small", "large"]), ("one.ole", ["small"])):
            subprocess.run(["gsf", "createole", str(out / name), *files], cwd=folder, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
    requests = [
        '{"command":"GetPropertyValue","property":"Connected"}',
        '{"command":"SetPropertyValue","property":"DoRFID","value":false}',
        '{"command":"Connect","name":""}',
        '{"command":"Disconnect"}',
        '{"command":"GetTextFieldByType","type":5}',
        '{"command":"GetTextFieldByTypeAndLCID","type":8,"lcid":0}',
        '{"command":"GetTextFieldByTypeAndSource","type":8,"source":3}',
        '{"command":"CheckReaderResultXML","type":3,"index":0}',
        '{"command":"CheckReaderResultJSON","type":3,"index":0,"output":0}',
        '{"command":"CheckRFIDResultJSON","type":104}',
        '{"command":"IsReaderResultTypeAvailable","type":1}',
        '{"command":"GetImages"}',
        '{"command":"GetReaderBitmapImage","index":0}',
        '{"command":"GetReaderFileImageByLightIndex","light":6}',
        '{"command":"GetReaderFileImageByLightIndexAndPageIndex","light":6,"page":0}',
        '{"command":"GetGraphicFieldByTypeAndSource","type":201,"source":3}',
        '{"command":"GetBarcodeModuleCount"}',
        '{"command":"GetBarcodeModuleDataByIdx","index":0}',
        '{"command":"ClearResults"}',
        '{"command":"GetActiveLights"}',
        '{"command":"SetActiveLights","lights":6}',
        '{"command":"Get_AvailableDevices"}',
        '{"command":"Get_AvailableGraphicFormats"}',
        '{"command":"BatteryStatusByIdx","index":0}',
        '{"command":"GetMRZLines"}',
        f'{{"command":"AppendImage","image":"{base64.b64encode(small_bmp()).decode()}","light":6,"page":0}}',
        '{"command":"DoProcessImages"}',
        '{"command":"SetProcessParametersJson","params":"{\\"processParam\\":{\\"scenario\\":\\"Mrz\\"}}"}',
        '{"command":"WaitAndReadRFID"}',
        '{"command":"RFIDCancelReading"}',
        '{"command":"GetRFIDDGRawData","dg":1}',
        '{"command":"CustomProcess","params":"{}"}',
        '{"command":"Unknown"}',
        '[1,2,3]',
        '{"command":1}',
    ]
    for i, request in enumerate(requests):
        put(f"request-{i}.json", request)
    dictionary(["DeviceService"])
else:
    sys.exit(f"no seeds for {target}")
