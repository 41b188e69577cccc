#!/bin/sh
# Prints, for each layer (a folder of src/, and the front ends), the project folders its
# files include: the layer diagram in HACKING.md is this table, drawn from the code.
set -eu
cd "$(dirname "$0")/.."
for dir in src/common src/state src/platform src/tape src/conditioning src/intake src/decoder src/encoder \
  src/recovery src/view src/contents src/report src/ui app cli web; do
  name=${dir#src/}
  uses=$(grep -rhoE '^#include "[a-z_]+/' "$dir" | sed 's/#include "//; s#/$##' | sort -u | grep -vx "$name" |
    tr '\n' ' ' | sed 's/ $//; s/ /, /g')
  printf '%-13s %s\n' "$name" "${uses:-(none)}"
done
