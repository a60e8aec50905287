#!/usr/bin/env python3
"""Mutation runs of the image reader on damaged ENVI headers and raw files.

Each run takes a small float image with a header that names its wavelengths
and band widths, damages the header or the raw file at random (a nasty
value, a changed or dropped list entry, a data type, interleave or byte
order, line ends, TABs, a cut, a flipped byte, a raw file too short, too long
or full of special values), or takes one of a list of fixed cases, opens the
image with envi_fuzz_driver (which inverts every pixel as the image window
does) under a time limit and checks what every run must do:

  * end by itself (no hang) and not by a signal (no crash);
  * print no sanitizer report (build with -DTAVO_SANITIZE=ON to have them);
  * exit 0 only with a result whose every value is finite, else exit 1 with
    a message naming the file.

The budget is fixed (seconds and runs) and so is the seed, so that a run in CI
repeats. Failing inputs are kept in the directory given by --keep.

Usage: fuzz_envi.py --driver build-asan/tests/fuzz/envi_fuzz_driver --source .
                    [--seconds 60] [--runs 300] [--seed 26] [--keep fuzz-envi-failures]
"""

import argparse
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SAMPLES, LINES, BANDS = 3, 2, 20
WAVELENGTHS = [400.0 + 20 * i for i in range(BANDS)]
NASTY = ["0", "-0", "-1", "1", "2", "1e39", "-1e39", "1e308", "nan", "inf", "-inf", "", "abc", "0x10",
         "1,5", "--1", ".", "5e", "6e0", "4.000e+02", "2147483647", "2147483648", "-2147483648",
         "99999999999999999999", "1299", "1300", "65536", "13", "5", "12", " 3 ", "\t4"]
SANITIZER = re.compile(r"(runtime error:|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)")
TYPES = {1: "<B", 2: "<h", 3: "<i", 4: "<f", 12: "<H"}


def header_lines(datatype=4, interleave="bil", bands=BANDS):
    return ["ENVI", "description = {", "  fuzz image}", f"samples = {SAMPLES}", f"lines   = {LINES}",
            f"bands   = {bands}", "header offset = 0", "file type = ENVI Standard",
            f"data type = {datatype}", f"interleave = {interleave}", "byte order = 0",
            "wavelength units = Nanometers",
            "wavelength = {\n " + ", ".join(f"{w:.6f}" for w in WAVELENGTHS[:bands]) + "}",
            "fwhm = {\n " + ", ".join("10.000000" for _ in range(bands)) + "}"]


def pixel_value(x, y, b):
    """A deep-water reflectance of about 0.004 sr-1 falling to the red."""
    return 0.006 - 0.00025 * b + 0.0001 * x + 0.00005 * y


def integer_scale(datatype):
    """Factor that puts the reflectances into the range of an integer type."""
    return {1: 3e4, 4: 1.0}.get(datatype, 1e5)


def raw_bytes(datatype=4, interleave="bil", scale=None):
    fmt = TYPES[datatype]
    scale = integer_scale(datatype) if scale is None else scale
    values = []
    if interleave == "bil":
        order = [(x, y, b) for y in range(LINES) for b in range(BANDS) for x in range(SAMPLES)]
    else:
        order = [(x, y, b) for b in range(BANDS) for y in range(LINES) for x in range(SAMPLES)]
    for x, y, b in order:
        v = pixel_value(x, y, b) * scale
        values.append(struct.pack(fmt, v if datatype == 4 else int(round(v))))
    return b"".join(values)


def write_image(folder, lines, raw, line_end="\n"):
    with open(os.path.join(folder, "img.hdr"), "wb") as f:
        f.write((line_end.join(lines) + line_end).replace("\n", line_end).encode("latin-1"))
    with open(os.path.join(folder, "img.bil"), "wb") as f:
        f.write(raw)


def replace_value(lines, key, value):
    return [f"{key} = {value}" if l.split("=")[0].strip() == key else l for l in lines]


def mutate_list(rng, lines, key):
    index = next(i for i, l in enumerate(lines) if l.startswith(key + " ="))
    head, body = lines[index].split("{", 1)
    entries = body.rstrip("}").strip().split(", ")
    kind = rng.choice(["drop", "add", "value", "empty", "reverse", "same", "exponent", "unclosed"])
    k = rng.randrange(len(entries))
    if kind == "drop":
        del entries[k]
    elif kind == "add":
        entries.insert(k, rng.choice(NASTY + ["500.0"]))
    elif kind == "value":
        entries[k] = rng.choice(NASTY)
    elif kind == "empty":
        entries[k] = " "
    elif kind == "reverse":
        entries.reverse()
    elif kind == "same":
        entries = [entries[0]] * len(entries)
    elif kind == "exponent":
        entries = [f"{float(e):e}" for e in entries]
    lines[index] = head + "{\n " + ", ".join(entries) + ("" if kind == "unclosed" else "}")
    return lines, f"{key} list {kind} at entry {k + 1}"


def mutate(rng, folder):
    lines = header_lines()
    raw = raw_bytes()
    line_end = "\n"
    kind = rng.choice(["value", "value", "list", "list", "list", "type", "interleave", "delete",
                       "duplicate", "flip", "cut", "line_ends", "raw_size", "raw_special",
                       "raw_flip", "offset", "units"])
    what = kind
    if kind == "value":
        key = rng.choice(["samples", "lines", "bands", "header offset", "data type", "byte order",
                          "interleave"])
        value = rng.choice(NASTY)
        lines = replace_value(lines, key, value)
        what = f"{key} = {value!r}"
    elif kind == "list":
        lines, what = mutate_list(rng, lines, rng.choice(["wavelength", "fwhm"]))
    elif kind == "type":
        datatype = rng.choice([1, 2, 3, 4, 5, 6, 9, 12, 13, 14, 15])
        lines = replace_value(lines, "data type", str(datatype))
        if datatype in TYPES and rng.random() < 0.7:
            raw = raw_bytes(datatype)
        what = f"data type {datatype}"
    elif kind == "interleave":
        value = rng.choice(["bsq", "bip", "BSQ", "b i l", ""])
        lines = replace_value(lines, "interleave", value)
        if value.lower() == "bsq" and rng.random() < 0.7:
            raw = raw_bytes(interleave="bsq")
        what = f"interleave {value!r}"
    elif kind == "delete":
        n = rng.randrange(1, len(lines))
        what = f"line {n} deleted ({lines[n][:20]!r})"
        del lines[n]
    elif kind == "duplicate":
        n = rng.randrange(1, len(lines))
        lines.insert(n, lines[n])
        what = f"line {n} doubled"
    elif kind == "flip":
        text = "\n".join(lines)
        i = rng.randrange(len(text))
        c = chr(rng.randrange(1, 256))
        lines = (text[:i] + c + text[i + 1:]).split("\n")
        what = f"header byte {i} became {ord(c)}"
    elif kind == "cut":
        text = "\n".join(lines)
        n = rng.randrange(len(text))
        lines = text[:n].split("\n")
        what = f"header cut after byte {n}"
    elif kind == "line_ends":
        line_end = rng.choice(["\r", "\r\n", "\n\r"])
        if rng.random() < 0.5:
            lines = [l.replace(" = ", "\t=\t") for l in lines]
        what = f"line ends {line_end!r}, TABs"
    elif kind == "raw_size":
        n = rng.choice([0, 1, len(raw) - 4, len(raw) - 1, len(raw) + 1, len(raw) + 4, 2 * len(raw)])
        raw = (raw * 3)[:n]
        what = f"raw file of {n} bytes"
    elif kind == "raw_special":
        value = rng.choice([float("nan"), float("inf"), -float("inf"), 1e38, -1e38, 0.0, 1e-45])
        count = rng.choice([1, 5, len(raw) // 4])
        data = bytearray(raw)
        for _ in range(count):
            i = rng.randrange(len(raw) // 4) * 4
            data[i:i + 4] = struct.pack("<f", value)
        raw = bytes(data)
        what = f"{count} raw values {value}"
    elif kind == "raw_flip":
        data = bytearray(raw)
        for _ in range(rng.choice([1, 10, 100])):
            data[rng.randrange(len(data))] = rng.randrange(256)
        raw = bytes(data)
        what = "raw bytes flipped"
    elif kind == "offset":
        offset = rng.choice([0, 4, 7, 128, -4])
        lines = replace_value(lines, "header offset", str(offset))
        if offset > 0 and rng.random() < 0.7:
            raw = b"\0" * offset + raw
        what = f"header offset {offset}"
    else:
        value = rng.choice(["Micrometers", "micrometers", "nm", "Wavenumber", ""])
        lines = replace_value(lines, "wavelength units", value)
        what = f"wavelength units {value!r}"
    write_image(folder, lines, raw, line_end)
    return what


def fixed_cases():
    """Inputs of the fixed list: (description, header lines, raw bytes, line end)."""
    base = header_lines()
    raw = raw_bytes()
    cases = [("unchanged", base, raw, "\n")]
    for t in TYPES:
        cases.append((f"data type {t}", header_lines(t), raw_bytes(t), "\n"))
    for t in (5, 6, 9, 13, 14, 15):
        cases.append((f"unsupported data type {t}", header_lines(t), raw, "\n"))
    cases.append(("bsq", header_lines(interleave="bsq"), raw_bytes(interleave="bsq"), "\n"))
    cases.append(("CR line ends", base, raw, "\r"))
    cases.append(("CR LF line ends", base, raw, "\r\n"))
    cases.append(("10 wavelengths for 20 bands", header_lines(bands=10)[:-2] + base[-2:], raw, "\n"))
    cases.append(("samples = 1", replace_value(base, "samples", "1"), raw, "\n"))
    return cases


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--driver", required=True, help="the envi_fuzz_driver executable")
    ap.add_argument("--source", default=".", help="source tree with TAVO4.INI and data/")
    ap.add_argument("--seconds", type=float, default=60, help="time budget")
    ap.add_argument("--runs", type=int, default=300, help="largest number of random runs")
    ap.add_argument("--seed", type=int, default=26)
    ap.add_argument("--timeout", type=float, default=60, help="seconds one run may take")
    ap.add_argument("--keep", default="fuzz-envi-failures", help="where failing inputs are kept")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="tavo_fuzz_envi_")
    program = os.path.join(work, "program")
    os.makedirs(program)
    shutil.copy(os.path.join(args.source, "TAVO4.INI"), program)
    shutil.copytree(os.path.join(args.source, "data"), os.path.join(program, "data"))
    image_dir = os.path.join(work, "image")
    os.makedirs(image_dir)

    failures, outcomes = [], {}
    runs = 0
    started = time.monotonic()
    cases = fixed_cases()
    try:
        while runs < len(cases) + args.runs and time.monotonic() - started < args.seconds:
            if runs < len(cases):
                what, lines, raw, line_end = cases[runs]
                write_image(image_dir, lines, raw, line_end)
            else:
                what = mutate(rng, image_dir)
            runs += 1
            result = os.path.join(image_dir, "result.fit")
            for name in ("result.fit", "result.hdr"):
                if os.path.exists(os.path.join(image_dir, name)):
                    os.remove(os.path.join(image_dir, name))
            try:
                r = subprocess.run([args.driver, program, os.path.join(image_dir, "img.bil"), result],
                                   capture_output=True, timeout=args.timeout)
                status, err = r.returncode, r.stderr.decode("latin-1") + r.stdout.decode("latin-1")
            except subprocess.TimeoutExpired:
                status, err = None, "(no end within the time limit)"
            outcomes[status] = outcomes.get(status, 0) + 1
            problem = None
            if status is None:
                problem = "hang"
            elif status < 0:
                problem = f"ended by signal {signal.Signals(-status).name}"
            elif SANITIZER.search(err):
                problem = "sanitizer report"
            elif status == 3:
                problem = "success with a value that is not finite"
            elif status not in (0, 1):
                problem = f"exit status {status}"
            elif status == 1 and "refused: " not in err:
                problem = "refused without a message"
            if problem:
                keep = os.path.join(args.keep, f"run{runs:04d}")
                os.makedirs(keep, exist_ok=True)
                for name in ("img.hdr", "img.bil"):
                    shutil.copy(os.path.join(image_dir, name), keep)
                failures.append(f"run {runs}: {what}: {problem}\n{err[-2000:]}")
                print(f"FAIL run {runs}: {what}: {problem}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"{runs} runs ({min(runs, len(cases))} fixed) in {time.monotonic() - started:.0f} s "
          f"(seed {args.seed}): " + ", ".join(f"exit {k}: {v}" for k, v in sorted(outcomes.items(), key=str))
          + f"; {len(failures)} failed")
    for f in failures:
        print("----\n" + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
