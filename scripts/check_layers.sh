#!/usr/bin/env bash
# Fails when a source file of a layer includes a header of a layer above it.
# The layers from the bottom up; a layer may include its own headers and
# those of the layers below it.
# Usage: scripts/check_layers.sh [source-root]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
layers="platform core model fit image run ui app"

status=0
own=0
for layer in $layers; do
  own=$((own + 1))
  [ -d "$root/$layer" ] || continue
  # One pass over the layer's include lines: the folder of each included
  # header ranked against the layer's own.
  { grep -rHE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' "$root/$layer" --include='*.h' --include='*.cpp' || true; } |
    awk -v layer="$layer" -v own="$own" -v order="$layers" '
      BEGIN { n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i }
      {
        colon = index($0, ":"); file = substr($0, 1, colon - 1); line = substr($0, colon + 1)
        included = line; sub(/^[^"]*"/, "", included); sub(/\/.*/, "", included)
        if ((included in rank) && rank[included] > own) {
          print file ": " layer " includes " line " from the layer above (" included ")"; bad = 1
        }
      }
      END { exit bad }' || status=1
done
exit $status
