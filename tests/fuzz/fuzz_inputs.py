#!/usr/bin/env python3
"""Mutation runs of the tavo executable on damaged settings and spectrum files.

Each run takes a small saved, inverting series, damages its settings file or
one of its spectrum files at random (a cut, a nasty value, a NUL byte, a stray
row, a flipped byte, a special file), runs the program with a time limit and
checks what every run must do whatever its input:

  * end by itself (no hang) and not by a signal (no crash);
  * print no sanitizer report (build with -DTAVO_SANITIZE=ON to have them);
  * exit 0 only with finite numbers in every file it wrote, else exit 1.

The budget is fixed (a number of seconds and of runs) and the random seed too,
so that a run in CI repeats. Failing inputs are kept in the directory given by
--keep for a rerun by hand.

Usage: fuzz_inputs.py --tavo build-asan/app/tavo --source . [--seconds 60]
                      [--runs 400] [--seed 14] [--keep fuzz-failures]
"""

import argparse
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

NASTY_NUMBERS = ["0", "-0", "-1", "1e39", "-1e39", "1e308", "-1e308", "1e-320", "3.4e38",
                 "-2147483648", "2147483647", "4294967296", "99999999999999999999", "-99999",
                 "1e30", "nan", "inf", "-inf", "", "abc", "0x10", "1,5", "--1", ".", "5e", "255",
                 "256", "-9999", "1300", "1301", "65536"]

# Lines of the settings file: value lines whose first token the runs damage,
# spectrum file lines (paths), and the output directories.
SETTINGS_VALUE_LINES = list(range(8, 11)) + list(range(164, 171)) + list(range(217, 249)) + \
    list(range(253, 311)) + list(range(313, 330)) + list(range(333, 360)) + \
    list(range(362, 405)) + list(range(407, 434)) + list(range(437, 478))
DIR_SVFWD, DIR_SVINV = 212, 213
NON_FINITE = re.compile(r"(?<![A-Za-z])[-+]?(nan|inf|infinity)(?![A-Za-z])", re.IGNORECASE)
SANITIZER = re.compile(r"(runtime error:|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)")


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1").splitlines()


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))


def replace_first_token(line, value):
    stripped = line.lstrip(" ")
    lead = len(line) - len(stripped)
    end = stripped.find(" ")
    rest = "" if end < 0 else stripped[end:]
    return line[:lead] + value + rest


def base_settings(template_lines):
    """A saved series of two points, each inverted again, into out/."""
    lines = list(template_lines)
    values = {273: "1", 278: "1", 276: "0", 274: "1", 275: "1", 318: "0", 326: "2", 320: "1",
              323: "3", 279: "1"}
    for number, value in values.items():
        lines[number - 1] = replace_first_token(lines[number - 1], value)
    lines[DIR_SVFWD - 1] = "out"
    lines[DIR_SVINV - 1] = "out"
    for step in range(4):
        lines[333 - 1 + step] = "400    800     5    10    fit step"
    return lines


def random_byte(rng):
    """A byte other than NUL and the path separators: a flipped byte must not
    turn a relative output directory into one outside the test's directory."""
    while True:
        c = chr(rng.randrange(1, 256))
        if c not in "/\\":
            return c


def mutate_settings(rng, lines):
    kind = rng.choice(["cut", "value", "value", "value", "delete", "duplicate", "nul", "flip",
                       "blank", "special"])
    if kind == "cut":
        n = rng.randrange(0, len(lines))
        return lines[:n], f"settings cut after line {n}"
    if kind in ("value", "blank"):
        number = rng.choice(SETTINGS_VALUE_LINES)
        value = "" if kind == "blank" else rng.choice(NASTY_NUMBERS)
        lines[number - 1] = replace_first_token(lines[number - 1], value)
        return lines, f"settings line {number} value {value!r}"
    if kind == "delete":
        n = rng.randrange(0, len(lines))
        del lines[n]
        return lines, f"settings line {n + 1} deleted"
    if kind == "duplicate":
        n = rng.randrange(0, len(lines))
        lines.insert(n, lines[n])
        return lines, f"settings line {n + 1} doubled"
    if kind == "special":
        number = rng.choice([7, 55, 163, 209])
        target = rng.choice(["/dev/zero", "/dev/null", "pipe.txt", "data", "data/meas/*.txt"])
        lines[number - 1] = target
        lines[276 - 1] = replace_first_token(lines[276 - 1], rng.choice(["0", "1"]))
        return lines, f"settings line {number} names {target}"
    n = rng.randrange(0, len(lines))
    line = lines[n]
    if not line:
        return lines, "nothing changed"
    i = rng.randrange(0, len(line))
    c = "\0" if kind == "nul" else random_byte(rng)
    lines[n] = line[:i] + c + line[i + 1:]
    return lines, f"settings line {n + 1} byte {i} became {ord(c)}"


def mutate_spectrum(rng, path):
    lines = read_lines(path)
    kind = rng.choice(["value", "value", "stray", "nul", "cut", "all", "flip", "wavelength"])
    name = os.path.basename(path)
    if len(lines) < 2:
        return f"{name} unchanged"
    n = rng.randrange(1, len(lines))
    if kind == "value":
        x = lines[n].split("\t")[0]
        value = rng.choice(NASTY_NUMBERS)
        lines[n] = f"{x}\t{value}"
        what = f"{name} row {n} value {value!r}"
    elif kind == "wavelength":
        value = rng.choice(NASTY_NUMBERS)
        parts = lines[n].split("\t")
        lines[n] = "\t".join([value] + parts[1:])
        what = f"{name} row {n} wavelength {value!r}"
    elif kind == "stray":
        value = rng.choice(["5", "5\t1", "0\t0", "1e39\t1", "\t", "abc"])
        lines.insert(n, value)
        what = f"{name} stray row {value!r} before row {n}"
    elif kind == "nul":
        i = rng.randrange(0, max(1, len(lines[n])))
        lines[n] = lines[n][:i] + "\0" + lines[n][i + 1:]
        what = f"{name} NUL in row {n}"
    elif kind == "cut":
        lines = lines[:n]
        what = f"{name} cut after row {n}"
    elif kind == "all":
        value = rng.choice(["-9999", "1e308", "0", "-1", "1e-308"])
        lines = [lines[0]] + [f"{l.split(chr(9))[0]}\t{value}" for l in lines[1:]]
        what = f"{name} all values {value}"
    else:
        i = rng.randrange(0, max(1, len(lines[n])))
        c = random_byte(rng)
        lines[n] = lines[n][:i] + c + lines[n][i + 1:]
        what = f"{name} row {n} byte {i} became {ord(c)}"
    write_lines(path, lines)
    return what


def non_finite_files(out_dir):
    found = []
    for root, _, files in os.walk(out_dir):
        for name in files:
            p = os.path.join(root, name)
            with open(p, "rb") as f:
                if NON_FINITE.search(f.read().decode("latin-1")):
                    found.append(p)
    return found


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tavo", required=True, help="the tavo executable to run")
    ap.add_argument("--source", default=".", help="source tree with TAVO4.INI and data/")
    ap.add_argument("--seconds", type=float, default=60, help="time budget")
    ap.add_argument("--runs", type=int, default=400, help="largest number of runs")
    ap.add_argument("--seed", type=int, default=14)
    ap.add_argument("--timeout", type=float, default=60, help="seconds one run may take")
    ap.add_argument("--keep", default="fuzz-failures", help="where failing inputs are kept")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="tavo_fuzz_")
    program = os.path.join(work, "program")
    os.makedirs(program)
    shutil.copy(args.tavo, os.path.join(program, "tavo"))
    template = os.path.join(args.source, "TAVO4.INI")
    shutil.copy(template, os.path.join(program, "TAVO4.INI"))
    data_source = os.path.join(args.source, "data")
    base = base_settings(read_lines(template))
    os.mkfifo(os.path.join(program, "pipe.txt"))

    failures = []
    outcomes = {}
    runs = 0
    started = time.monotonic()
    try:
        while runs < args.runs and time.monotonic() - started < args.seconds:
            runs += 1
            shutil.rmtree(os.path.join(program, "data"), ignore_errors=True)
            shutil.copytree(data_source, os.path.join(program, "data"))
            shutil.rmtree(os.path.join(program, "out"), ignore_errors=True)
            lines = list(base)
            if rng.random() < 0.5:
                lines, what = mutate_settings(rng, lines)
            else:
                spectra = sorted(f for f in os.listdir(os.path.join(program, "data"))
                                 if f.endswith(".txt"))
                what = mutate_spectrum(rng, os.path.join(program, "data", rng.choice(spectra)))
            settings = os.path.join(program, "fuzz.INI")
            write_lines(settings, lines)
            try:
                r = subprocess.run([os.path.join(program, "tavo"), settings], cwd=program,
                                   capture_output=True, timeout=args.timeout)
                status, err = r.returncode, r.stderr.decode("latin-1") + r.stdout.decode("latin-1")
            except subprocess.TimeoutExpired as e:
                status, err = None, "(no end within the time limit)"
            outcomes[status] = outcomes.get(status, 0) + 1
            problem = None
            if status is None:
                problem = "hang"
            elif status < 0:
                problem = f"ended by signal {signal.Signals(-status).name}"
            elif SANITIZER.search(err):
                problem = "sanitizer report"
            elif status not in (0, 1):
                problem = f"exit status {status}"
            elif status == 0 and non_finite_files(os.path.join(program, "out")):
                problem = "status 0 with non-finite values in " + ", ".join(
                    non_finite_files(os.path.join(program, "out")))
            if problem:
                keep = os.path.join(args.keep, f"run{runs:04d}")
                os.makedirs(keep, exist_ok=True)
                shutil.copy(settings, keep)
                shutil.copytree(os.path.join(program, "data"), os.path.join(keep, "data"),
                                dirs_exist_ok=True)
                failures.append(f"run {runs}: {what}: {problem}\n{err[-2000:]}")
                print(f"FAIL run {runs}: {what}: {problem}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"{runs} runs in {time.monotonic() - started:.0f} s (seed {args.seed}): "
          + ", ".join(f"exit {k}: {v}" for k, v in sorted(outcomes.items(), key=str))
          + f"; {len(failures)} failed")
    for f in failures:
        print("----\n" + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
