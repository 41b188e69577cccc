#!/usr/bin/env bash
# Peak memory of loading a large recording: makes a WAV file of about SIZE_MB megabytes (500
# unless given) in a temporary folder and loads it, once as 8-bit mono (every byte a sample)
# and once as 16-bit stereo (decoded and converted), reporting the peak resident size.
#
#   bench/core/measure_load_memory.sh BUILD_DIR [SIZE_MB]
set -euo pipefail
build=${1:?usage: measure_load_memory.sh BUILD_DIR [SIZE_MB]}
size_mb=${2:-500}
loader="$build/bench/core/tapirex_load_peak"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# A canonical 44-byte header, then the data: a square wave, so the file is real content
# rather than a sparse hole, written with one small pattern repeated.
make_wav() {  # path channels bits
  local path=$1 channels=$2 bits=$3
  local data=$((size_mb * 1024 * 1024))
  local frame=$((channels * bits / 8))
  python3 - "$path" "$data" "$channels" "$bits" "$frame" <<'PY'
import struct, sys
path, data, channels, bits, frame = sys.argv[1], *map(int, sys.argv[2:])
header = b"RIFF" + struct.pack("<I", 36 + data) + b"WAVEfmt " + struct.pack(
    "<IHHIIHH", 16, 1, channels, 22050, 22050 * frame, frame, bits) + b"data" + struct.pack("<I", data)
low, high = (bytes([60]), bytes([200])) if bits == 8 else (struct.pack("<h", -17000), struct.pack("<h", 18000))
pattern = (low * channels * 4 + high * channels * 4) * 8192
with open(path, "wb") as out:
    out.write(header)
    written = 0
    while written < data:
        chunk = pattern[: data - written]
        out.write(chunk)
        written += len(chunk)
PY
}

for layout in "1 8 u8_mono" "2 16 s16_stereo"; do
  set -- $layout
  make_wav "$folder/big_$3.wav" "$1" "$2"
  echo "== $size_mb MB, $3"
  "$loader" "$folder/big_$3.wav"
  rm -f "$folder/big_$3.wav"
done
