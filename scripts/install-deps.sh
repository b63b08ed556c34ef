#!/usr/bin/env bash
# Installs the Debian 12 packages vrk needs, only those missing (as root
# when any is):
#
#   scripts/install-deps.sh             building the programs
#   scripts/install-deps.sh --tests     and the tests: clang, GoogleTest, the
#                                       sanitizer and fuzzer runtimes, fuse3
#   scripts/install-deps.sh --windows   and the Windows build: MinGW-w64, and
#                                       Wine to run its tests (about 1.1 GB)
#   scripts/install-deps.sh --package   and the Debian package and its check
#   scripts/install-deps.sh --all       all of them, as CI needs
#
# Options combine. Another package manager at work (unattended upgrades, a
# second install) is waited for, up to VRK_APT_LOCK_TIMEOUT seconds (600).
set -euo pipefail

usage() {
  echo "usage: $0 [--tests] [--windows] [--package] [--all]" >&2
  exit 2
}

# libfuse3-dev and pkg-config: vrk mount (left out of a build without them).
programs=(cmake ninja-build g++ libcli11-dev nlohmann-json3-dev libfuse3-dev pkg-config)
# llvm: llvm-symbolizer, for readable stack traces in sanitizer and fuzzer reports.
# fuse3: fusermount3, for the tests of vrk mount.
tests=(clang libclang-rt-dev libgtest-dev libgmock-dev llvm fuse3)
# GoogleTest's sources, built for Windows; CLI11's and nlohmann-json's headers
# come from the packages above.
windows=(g++-mingw-w64-x86-64-posix googletest wine wine64)
package=(dpkg-dev file man-db groff-base bash-completion)

wanted=("${programs[@]}")
for option in "$@"; do
  case $option in
    --tests) wanted+=("${tests[@]}") ;;
    --windows) wanted+=("${windows[@]}") ;;
    --package) wanted+=("${package[@]}") ;;
    --all) wanted+=("${tests[@]}" "${windows[@]}" "${package[@]}") ;;
    -h | --help) sed -n '2,15s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "install-deps.sh: unknown option $option" >&2; usage ;;
  esac
done

missing=()
for name in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$name" 2>/dev/null | grep -q ' installed$'; then
    missing+=("$name")
  fi
done
if ((${#missing[@]} == 0)); then
  echo "install-deps.sh: all ${#wanted[@]} packages are installed"
  exit 0
fi
if ((EUID != 0)); then
  echo "install-deps.sh: run as root (sudo) to install: ${missing[*]}" >&2
  exit 1
fi

lock_timeout=${VRK_APT_LOCK_TIMEOUT:-600}

# apt-get, waiting while another package manager holds its locks.
# DPkg::Lock::Timeout makes apt-get wait for dpkg's lock; apt-get update
# takes the package lists' lock and fails at once when it is held, so that
# is retried here.
apt_get() {
  local deadline=$((SECONDS + lock_timeout)) errors status
  errors=$(mktemp)
  while :; do
    status=0  # apt-get's, through the pipe to tee by pipefail
    { apt-get -o DPkg::Lock::Timeout="$lock_timeout" "$@" 2>&1 1>&3 | tee "$errors" >&2; } 3>&1 ||
      status=$?
    if ((status == 0)); then break; fi
    # The lock's path is in the message whatever the language.
    if ! grep -Eq '(lists|archives|dpkg)/lock' "$errors" || ((SECONDS >= deadline)); then break; fi
    echo "install-deps.sh: waiting for another package manager to finish" >&2
    sleep 5
  done
  rm -f "$errors"
  return "$status"
}

export DEBIAN_FRONTEND=noninteractive
echo "install-deps.sh: installing ${missing[*]}"
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
