#!/usr/bin/env bash
# Installs what the tests need, builds every deliverable and runs every test:
# the three Linux programs with their freestanding unit tests, the Windows
# program with its tests under wine, the macOS program with its link checks, and
# the hosted sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)
status=0
# CTest shows the output of failed tests only: the skipped end-to-end cases of a
# build's run, each with its reason, come from its log.
skipped() {
  grep -hs '^SKIPPED' "build/$1/Testing/Temporary/LastTest.log" | sed "s|^|$1: |" || true
}
# linux-arm-aligncheck traps on every misaligned access: qemu carries out what
# an ARMv5T would silently get wrong, so the unit tests run there once more.
for preset in hosted linux-x86_64 linux-i386 linux-arm linux-arm-aligncheck windows-x64 macos-x86_64; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
# The macOS build's tests are its link checks: nothing here runs a Mach-O program.
for preset in hosted linux-x86_64 linux-i386 linux-arm windows-x64 macos-x86_64; do
  echo "=== tests: $preset"
  ctest --test-dir "build/$preset" -j "$jobs" --output-on-failure || status=1
  skipped "$preset"
done
# Every machine runs the i386 tests under qemu-i386 once: linux-i386 already did
# where this kernel refuses 32-bit programs; elsewhere it ran them natively, and
# the forced-emulator build runs them again under qemu.
if grep -q '^KZV_I386_EMULATED:INTERNAL=ON$' build/linux-i386/CMakeCache.txt; then
  echo "=== tests: linux-i386-qemu: linux-i386 ran under qemu-i386 already (this kernel refuses i386 programs)"
else
  echo "=== linux-i386-qemu"
  cmake --preset linux-i386-qemu >/dev/null
  cmake --build --preset linux-i386-qemu -j "$jobs"
  echo "=== tests: linux-i386-qemu"
  ctest --test-dir build/linux-i386-qemu -j "$jobs" --output-on-failure || status=1
  skipped linux-i386-qemu
fi
echo "=== tests: linux-arm-aligncheck (unit tests)"
ctest --test-dir build/linux-arm-aligncheck -j "$jobs" --output-on-failure -E '^e2e_|links-against-nothing' || status=1
exit $status
