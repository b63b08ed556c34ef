#!/usr/bin/env bash
# Rebuilds examples/archive.vrk from the tree in examples/source with the
# vrkpack built by the release preset (or the one given as $1).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
vrkpack="$(realpath "${1:-$here/../build/release/bin/vrkpack}")"
cd "$here/source"
"$vrkpack"
mv "new archive.vrk" "$here/archive.vrk"
