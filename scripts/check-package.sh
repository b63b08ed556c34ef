#!/usr/bin/env bash
# Checks the manual pages, builds the Debian package, installs it (run as
# root) and runs the installed programs on the bundled example, and the
# installed bash completion; then builds the Windows zip and checks what it
# holds.
set -euo pipefail
cd "$(dirname "$0")/.."

for page in man/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then printf '%s:\n%s\n' "$page" "$warnings"; exit 1; fi
done

cmake --preset release
cmake --build --preset release
(cd build/release && cpack -G DEB)
deb=$(ls build/release/vrk-tools_*.deb)
dpkg-deb --info "$deb" | grep -E 'Package|Version|Depends|Recommends'
# vrk mount links libfuse3: the package must say it needs it.
if ldd build/release/bin/vrk | grep -q libfuse3; then
  if ! dpkg-deb -f "$deb" Depends | grep -q libfuse3; then echo "$deb does not depend on libfuse3"; exit 1; fi
fi
apt-get install -y --reinstall "./$deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/archive.vrk examples/names.txt "$work"
# Started by its bare name, vrkunpack reads names.txt from the working directory.
(cd "$work" && vrkunpack)
expected='archive.vrk.out/3a0caeb0/click.wav
archive.vrk.out/data/maps/23de9bd6
archive.vrk.out/data/maps/level1.bin
archive.vrk.out/readme.txt'
got=$(cd "$work" && find archive.vrk.out -type f | LC_ALL=C sort)
if [ "$got" != "$expected" ]; then printf 'unexpected tree:\n%s\n' "$got"; exit 1; fi
(cd "$work" && vrkpack)
# vrk lists and checks the example, names.txt beside it, and extracts the
# same tree.
listed=$(cd "$work" && vrk list archive.vrk | LC_ALL=C sort)
expected_list='3a0caeb0/click.wav
data/maps/23de9bd6
data/maps/level1.bin
readme.txt'
if [ "$listed" != "$expected_list" ]; then printf 'unexpected listing:\n%s\n' "$listed"; exit 1; fi
(cd "$work" && vrk check archive.vrk && vrk extract archive.vrk -C vrk.out)
if ! diff -r "$work/archive.vrk.out" "$work/vrk.out"; then echo "vrk extract differs"; exit 1; fi
man -w vrk vrkunpack vrkpack

# The completion bash loads for vrk: its commands, a command's options, and
# the paths of the example's entries a component at a time, with the names
# the line chooses.
complete_words() {
  (cd "$work" && bash -c 'source /usr/share/bash-completion/bash_completion
           source /usr/share/bash-completion/completions/vrk
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
           _vrk; printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' _ "$@")
}
expect_completion() {
  local expected=$1 got
  shift
  got=$(complete_words "$@")
  if [ "$got" != "$expected" ]; then
    printf 'bash completion of "%s" gave "%s", not "%s"\n' "$*" "$got" "$expected"; exit 1
  fi
}
expect_completion "check create " vrk c
expect_completion "--no-names --no-progress " vrk extract game.vrk --no-
expect_completion "3a0caeb0/ data/ readme.txt " vrk extract archive.vrk ""
expect_completion "data/maps/ " vrk list archive.vrk data/
expect_completion "data/maps/23de9bd6 data/maps/level1.bin " vrk extract archive.vrk -O data/maps/
expect_completion "00001505/ 3a0caeb0/ c0642eee/ " vrk extract --no-names archive.vrk ""
printf '\n/sounds\n' > "$work/more names.txt"
expect_completion "data/ readme.txt sounds/ " vrk extract archive.vrk --names "more\\ names.txt" --names names.txt ""
echo "package check passed: $deb"

# The Windows zip: the three programs and the README, the programs needing
# no DLL beyond the system's own.
cmake --preset windows
cmake --build --preset windows --target vrk vrkpack vrkunpack
(cd build/windows && cpack -G ZIP)
zip=$(ls build/windows/vrk-tools-*-windows-x86_64.zip)
contents=$(cmake -E tar tf "$zip" | LC_ALL=C sort | tr '\n' ' ')
if [ "$contents" != "README.md vrk.exe vrkpack.exe vrkunpack.exe " ]; then
  echo "unexpected zip contents: $contents"; exit 1
fi
for exe in build/windows/bin/vrk.exe build/windows/bin/vrkpack.exe build/windows/bin/vrkunpack.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name/ {print tolower($3)}' | sort -u | tr '\n' ' ')
  if [ "$dlls" != "kernel32.dll msvcrt.dll " ]; then echo "$exe needs: $dlls"; exit 1; fi
done
echo "package check passed: $zip"
