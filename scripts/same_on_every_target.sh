#!/usr/bin/env bash
# Shows that results do not depend on the processor's instruction set: under
# every instruction set of this processor below its best (TAVO_VECTOR_TARGET),
# runs the golden and thread-identity tests, and the shipped runs
# (TAVO4_demo.INI, TAVO4_single.INI, and the window's image inversion on
# TAVO4_image.INI of the demonstration image and of the same image tiled
# 4 x 4, on the engine), and compares every
# file they write with those written on the best one, byte for byte (run
# times aside). Exits non-zero on the first difference.
#
# Below AVX2 the C library is told so too (GLIBC_TUNABLES), so that it takes
# the forms of exp, log, pow, sin, ... of processors without fused
# multiply-add, which give other last bits in about one value of a thousand:
# each run then sees what it would see on such a processor.
#
# Usage: scripts/same_on_every_target.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The instruction sets this processor runs, best first: the program refuses
# the others with status 2.
targets=()
for t in avx512 avx2 sse4 ssse3 sse2; do
  if TAVO_VECTOR_TARGET=$t "$build/app/tavo" --version >/dev/null 2>&1; then
    targets+=("$t")
  else
    echo "skipped: $t (not on this processor)"
  fi
done
echo "instruction sets: ${targets[*]}"

# The demonstration image tiled 4 x 4 (240 x 160 pixels), beside it.
tile_image() {
  python3 - "$1/data/image/demo" "$1/data/image/tiled" <<'EOF'
import re, sys
src, dst = sys.argv[1], sys.argv[2]
header = open(src + ".hdr").read()
samples = int(re.search(r"^samples\s*=\s*(\d+)", header, re.M).group(1))
lines = int(re.search(r"^lines\s*=\s*(\d+)", header, re.M).group(1))
bands = int(re.search(r"^bands\s*=\s*(\d+)", header, re.M).group(1))
raw = open(src + ".bil", "rb").read()
row = samples * 4  # one band line of 4-byte values
assert len(raw) == lines * bands * row
out = bytearray()
for _ in range(4):
    for line in range(lines):
        for band in range(bands):
            at = (line * bands + band) * row
            out += raw[at:at + row] * 4
open(dst + ".bil", "wb").write(out)
header = re.sub(r"^samples\s*=.*$", "samples = %d" % (4 * samples), header, flags=re.M)
header = re.sub(r"^lines\s*=.*$", "lines = %d" % (4 * lines), header, flags=re.M)
open(dst + ".hdr", "w").write(header)
EOF
}

# The shipped runs in a fresh copy of the program directory, at the same
# path for every instruction set, under the instruction set $1; their files,
# without the lines that give a run time, go to $work/$1.out.
shipped_runs() {
  local dir="$work/program"
  local out="$work/$1.out"
  rm -rf "$dir"
  cp -r "$build/app" "$dir"
  mkdir -p "$out"
  tile_image "$dir"
  (
    cd "$dir"
    export TAVO_VECTOR_TARGET=$1
    export GLIBC_TUNABLES=$(libc_tunables "$1")
    ./tavo TAVO4_demo.INI | sed 's/ in [0-9.]* s,/,/' >"$out/demo.stdout"
    ./tavo TAVO4_single.INI | grep -v 'Run finished in' >"$out/single.stdout"
    # The window's image inversion on the image settings (fluorescence on).
    cp TAVO4_image.INI TAVO4.INI
    for image in demo tiled; do
      ./invert_image "$dir" "data/image/$image.bil" "$dir/$image.fit"
      cp "$dir/$image.fit" "$out/"
      grep -v 'CPU time' "$dir/$image.hdr" >"$out/$image.hdr"
      cp "$dir/$image.TAVO4.par" "$out/"
    done
  )
  for f in "$dir"/results_demo/*; do
    grep -v 'Calculation time' "$f" >"$out/$(basename "$f")" || true
  done
}

# What the C library is told under the instruction set $1.
libc_tunables() {
  case $1 in
    avx512 | avx2) echo "" ;;
    *) echo "glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4" ;;
  esac
}

best=${targets[0]}
shipped_runs "$best"
status=0
for t in "${targets[@]:1}"; do
  echo "== $t against $best: the shipped runs =="
  shipped_runs "$t"
  if diff -r "$work/$best.out" "$work/$t.out" >"$work/$t.diff"; then
    echo "the same bytes: $(ls "$work/$t.out" | wc -l) files"
  else
    echo "DIFFERENT on $t:"
    head -40 "$work/$t.diff"
    status=1
  fi
  echo "== $t: the golden and thread-identity tests =="
  TAVO_VECTOR_TARGET=$t GLIBC_TUNABLES=$(libc_tunables "$t") ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
    -R 'Golden|ThreadIdentity|DemonstrationImage|FitRoads|SettingsCopy|Closure' || status=1
done
exit $status
