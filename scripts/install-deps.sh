#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  cmake ninja-build g++ clang libclang-rt-dev libgtest-dev libgmock-dev \
  libcli11-dev nlohmann-json3-dev \
  dpkg-dev file man-db groff-base bash-completion \
  llvm  # llvm-symbolizer: readable stack traces in sanitizer and fuzzer reports
# The Windows build: the MinGW-w64 cross compiler, GoogleTest's sources to
# build for it, and Wine to run its tests (CLI11's and nlohmann-json's
# headers come from the packages above).
apt-get install -y --no-install-recommends \
  g++-mingw-w64-x86-64-posix googletest wine wine64
