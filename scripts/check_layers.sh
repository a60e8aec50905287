#!/usr/bin/env bash
# Fails when a source file of a layer includes a header of a layer above it.
# The layers from the bottom up; a layer may include its own headers and
# those of the layers below it.
# Usage: scripts/check_layers.sh [source-root]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
layers=(platform core model fit image run ui app)

rank() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
  echo -1
}

status=0
for layer in "${layers[@]}"; do
  [ -d "$root/$layer" ] || continue
  own=$(rank "$layer")
  while IFS= read -r line; do
    file=${line%%:*}
    included=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"${line#*:}")
    other=$(rank "$included")
    if [ "$other" -gt "$own" ]; then
      echo "$file: $layer includes ${line#*:} from the layer above ($included)"
      status=1
    fi
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' "$root/$layer" --include='*.h' --include='*.cpp' || true)
done
exit $status
