#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  cmake ninja-build g++ clang libclang-rt-dev libgtest-dev libgmock-dev \
  dpkg-dev file man-db groff-base \
  llvm  # llvm-symbolizer: readable stack traces in sanitizer and fuzzer reports
