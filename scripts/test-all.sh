#!/usr/bin/env bash
# Builds and tests everything: g++ and clang++ with warnings as errors, the
# fuzz targets for a minute each, the sanitizer builds (address and undefined
# behaviour; threads, over the tests of work shared out), then the Windows
# build cross-compiled with MinGW-w64 and tested under Wine. Ends with the
# last test run's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset clang
cmake --workflow --preset release
cmake --workflow --preset fuzz
cmake --workflow --preset debug
cmake --workflow --preset tsan
cmake --workflow --preset windows
