#!/usr/bin/env bash
# Builds the x86-64 program and runs one dialog. With no arguments it asks a
# question. Without an X display the dialog is drawn inside this terminal as
# half-block cells, one pixel a column and two a row, so a large terminal window
# (a small font) shows it whole; a line on standard error says so when this one
# is too small. The answer is printed on standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what the build needs: a compiler, CMake and Ninja.
missing=()
command -v g++ >/dev/null || missing+=(g++)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
program=velkra-linux-x86_64
if ! { cmake --preset linux-x86_64 && cmake --build --preset linux-x86_64 -j "$(nproc)" --target "$program"; } \
    >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  set -- yesno "-text=velkra works. Quit?"
fi

# The cells the dialog needs to show whole: its window (the choosers 750 x 550
# pixels, the message box and the question at least 300 x 100, or the -width and
# -height asked for), two pixels of border each side, and as much room below it
# as its 28-pixel title bar and border take above, since it is centred.
sizehint() {
  local word=$1 width=0 height=0 name minwidth=300 minheight=100 arg
  case $word in
    *file | *dir) name="file chooser" width=750 height=550 minheight=200 ;;
    *info) name="message box" ;;
    *yesno | *yes_no) name="question" ;;
    *) return 0 ;;
  esac
  for arg in "$@"; do
    case $arg in
      -width=[0-9]*) width=${arg#-width=} ;;
      -height=[0-9]*) height=${arg#-height=} ;;
    esac
  done
  [[ $width =~ ^[0-9]{1,6}$ && $height =~ ^[0-9]{1,6}$ ]] || return 0
  ((width >= minwidth)) || width=$minwidth
  ((height >= minheight)) || height=$minheight
  local cx=${KZVTERM_CXS:-1} cy=${KZVTERM_CYS:-2} size rows columns
  [[ $cx =~ ^[1-9][0-9]{0,2}$ && $cy =~ ^[1-9][0-9]{0,2}$ ]] || return 0
  size=$(stty size </dev/tty 2>/dev/null) || return 0
  read -r rows columns <<<"$size"
  local needcolumns=$(((width + 4 + cx - 1) / cx)) needrows=$(((height + 60 + cy - 1) / cy))
  if ((columns < needcolumns || rows < needrows)); then
    echo "run.sh: this terminal has $columns x $rows cells; the $name shows whole from $needcolumns x $needrows (a smaller font or a larger window)" >&2
  fi
}

if [ -z "${DISPLAY:-}" ]; then
  if [ -z "${KZVTERM_CXS:-}" ]; then
    export KZVTERM_CXS=1 KZVTERM_CYS=2
  fi
  sizehint "$@"
fi
"build/linux-x86_64/$program" "$@"
