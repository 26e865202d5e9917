#!/usr/bin/env bash
# Proves that a build's platform layer keeps to its own folders: the Linux
# builds compile nothing of platform/macos, the macOS build nothing of
# platform/linux, and no source they compile includes, directly or through other
# headers, a header of the folder that build leaves out. What the two share lives
# in platform/posix, which both may use. Arguments: the source root, the build's
# target (linux, hosted or macos), the one platform folder on the include path
# (its posixbits), then every platform source the build compiles.
set -euo pipefail
root=$(realpath "$1") target=$2 includes=$(realpath "$3")
shift 3
case $target in
  linux|hosted) foreign=$root/platform/macos ;;
  macos) foreign=$root/platform/linux ;;
  *) echo "unknown target $target"; exit 1 ;;
esac
[ "$#" -gt 0 ] || { echo "no sources given: the list was not passed"; exit 1; }

failures=0
# A worklist of files, each read once; quoted includes are resolved against the
# including file's folder, and then against the include folder, in the compiler's
# order.
declare -A seen=()
pending=()
for source in "$@"; do pending+=("$(realpath "$source")"); done
while [ "${#pending[@]}" -gt 0 ]; do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  [ -z "${seen[$file]:-}" ] || continue
  seen[$file]=1
  case $file in
    "$foreign"/*) echo "the $target build compiles ${file#"$root"/}"; failures=$((failures + 1)); continue ;;
  esac
  folder=$(dirname "$file")
  while IFS= read -r name; do
    header=$(realpath -m "$folder/$name")
    [ -e "$header" ] || header=$(realpath -m "$includes/$name")
    [ -e "$header" ] || continue
    case $header in
      "$foreign"/*) echo "${file#"$root"/} includes ${header#"$root"/}"; failures=$((failures + 1)) ;;
      *) pending+=("$header") ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done

[ "$failures" = 0 ] || exit 1
echo "ok: ${#seen[@]} files of the $target build, none from ${foreign#"$root"/}"
