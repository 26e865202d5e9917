#!/usr/bin/env bash
# Builds the terminal fuzz targets (the key decoder and the ANSI emulator) with
# clang++ (libFuzzer + ASan + UBSan) and runs a bounded campaign on each.
# Usage: run_fuzz_terminal.sh [seconds per target] [work dir] [target...]
# (defaults: 60 s, /tmp/kzvfuzz-terminal, terminalinput ansiemulator). The portable
# code and the Linux platform layer are compiled once into an archive, so a target
# links only what it reaches. Seeds: key, mouse and emulator streams written below
# (the key decoder's cut into pieces with clock steps and quiet reads between them).
# A finding leaves a crash-* file in the target's folder, its report in asan.*, and
# exit status 1.
set -euo pipefail
seconds=${1:-60}
work=${2:-/tmp/kzvfuzz-terminal}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(terminalinput ansiemulator)
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/tests/fuzz/frameworksources.sh"
fuzzflags "$root"
flags+=(-fno-builtin)
mkdir -p "$work/objects"
# The library: every portable and platform source but the freestanding entry and
# the C-linkage memory functions (the C library has its own here).
sources=$(ls "$root"/framework/*.cpp "$root"/gui/*.cpp "$root"/drivers/*.cpp "$root"/resources/*.cpp \
  "$root"/platform/linux/*.cpp "$root"/platform/posix/*.cpp | grep -v -e '/start\.cpp$' -e '/compilerruntime\.cpp$')
rm -f "$work"/objects/*.o "$work/libkzvfuzz.a"
printf '%s\n' $sources | xargs -P "$(nproc)" -I{} sh -c \
  'clang++ "$@" -fsanitize=fuzzer-no-link -c "{}" -o "'"$work"'/objects/$(echo "{}" | tr / _).o" 2>/dev/null || true' \
  _ "${flags[@]}"
ar rcs "$work/libkzvfuzz.a" "$work"/objects/*.o
status=0
for target in "${targets[@]}"; do
  dir="$work/$target"
  mkdir -p "$dir/corpus"
  clang++ "${flags[@]}" -fsanitize=fuzzer "$root/tests/fuzz/fuzz_$target.cpp" "$work/libkzvfuzz.a" -o "$dir/fuzz_$target"
  /usr/bin/python3 - "$target" "$dir/corpus" <<'PY'
import os, sys
target, out = sys.argv[1], sys.argv[2]
E = b"\x1b"
if target == "terminalinput":
    # The clock's start, then pieces of at most 8 bytes, each after its header:
    # the piece's length - 1, 8 when a read finds the quiet after the piece, and
    # in the high four bits the clock step after it.
    STEPS = [0, 1, 2, 10, 40, 60, 99, 100, 101, 102, 119, 120, 121, 200, 1000, 100000]
    def timed(start, *parts, quiet=False):
        out = bytes([start])
        for data, ms in parts:
            for i in range(0, len(data), 8):
                piece = data[i:i + 8]
                step = STEPS.index(ms) if i + 8 >= len(data) else 0
                out += bytes([step << 4 | (8 if quiet else 0) | (len(piece) - 1)]) + piece
        return out
    seeds = [timed(7, (b"ab\r\n\n\r\x08\x7f", 0)),
             timed(3, (E + b"[A" + E + b"[B" + E + b"[C" + E + b"[D", 10)),
             timed(5, (E + b"[P" + E + b"[3~" + E + b"[1;2A" + E + b"[1;2B" + E + b"x" + E, 101), quiet=True),
             timed(17, (E + b"[M !!" + E + b"[M#!!" + E + b"[M0\x7f\x7f" + E + b"[MC23" + E + b"[M`!!", 40)),
             timed(33, (E + b"[M  !" + E + b"[Mb!!" + E + b"[M\x01z" + E + b"[5~" + E + b"OP", 2)),
             timed(49, (E + b"[<0;236;10M" + E + b"[<0;761;300m" + E + b"[<64;2;2M" + E + b"[<35;4096;1M", 60)),
             timed(65, (E + b"[32;236;10M" + E + b"[3;5~" + E + b"[3;2~" + E + b"O\r" + E + b"[1;\n" + E + b"[<0;3\x1b", 1)),
             # An ESC and the rest of its sequence at, just before and just after the
             # bound, seen by the next byte and by the quiet.
             timed(90, (E, 100), (b"[A", 0), (E, 101), (b"[A", 0), (E + b"O", 102), (b"B", 0), (E + b"O", 99), (b"B", 0)),
             timed(90, (E, 100), (b"[A", 0), (E, 101), (b"[A", 0), (E + b"O", 102), (b"B", 0), quiet=True),
             timed(120, (E + b"[<0;300", 100), (b";9M", 0), (E + b"[<0;300", 101), (b";9M", 0), (E + b"[M ", 119), (b"!!", 0)),
             # Over-long sequences, one with a control byte in its tail.
             timed(140, (E + b"[" + b"1" * 40 + b"Az" + E + b"[<" + b"0" * 35 + b";2;3M" + E + b"[" + b"9" * 34 + b"\rq", 0)),
             # Presses and releases of both forms, released twice and never pressed.
             timed(160, (E + b"[M#!!" + E + b"[M !!" + E + b"[M#!!" + E + b"[<2;3;4m" + E + b"[<1;5;5M" + E + b"[<3;5;5m", 10)),
             # Control bytes, NUL among them, inside sequences of every kind.
             timed(200, (E + b"[1;\n" + E + b"O\t" + E + b"[<0;300\r" + E + b"[M \x1b[B" + E + b"[M!\x7f\x08" + E + b"[3\xc3" + E + b"O\0B", 0)),
             # The clock passing its wrap inside a sequence.
             timed(255, (E, 1), (b"[", 2), (b"1;2", 1), (b"A", 120), (E + b"O", 121), (b"P", 1000))]
else:
    seeds = [bytes([80, 24, 1]) + b"hello\r\n" + E + b"[31;44mred" + E + b"[0m" + E + b"[2J" + E + b"[5;5H*",
             bytes([10, 5, 7]) + E + b"(0lqk" + E + b"(B" + E + b"[?7l0123456789abc" + E + b"[?25l" + E + b"[6n",
             bytes([20, 8, 3]) + E + b"]0;title\x07" + E + b"]2;t" + E + b"\\\xc3\xa9\xe2\x82\xac\xee\x84\x81",
             bytes([6, 3, 9]) + E + b"[2;3r\n\n\n" + E + b"[L" + E + b"[3P" + E + b"[9X" + E + b"[4b" + E + b"[>c",
             bytes([3, 2, 5]) + E + b"[38;5;200;48;5;17m" + E + b"[<0;1;1M" + E + b"[!p" + E + b"c" + E + b"7" + E + b"8"]
for i, s in enumerate(seeds):
    open(os.path.join(out, "seed%02d" % i), "wb").write(s)
PY
  # Unknown sequences print lines on standard error by design; the run closes it
  # and keeps the sanitizer reports in files.
  (cd "$dir" && ASAN_OPTIONS=log_path="$dir/asan" UBSAN_OPTIONS=log_path="$dir/ubsan" \
     "./fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
     -close_fd_mask=2 -print_final_stats=1 corpus) || status=1
  ls "$dir" | grep -q -e '^crash-' -e '^timeout-' -e '^oom-' -e '^leak-' && status=1
done
exit $status
