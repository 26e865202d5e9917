#!/usr/bin/env bash
# Builds the path fuzz target with clang++ (libFuzzer + ASan + UBSan) and runs a
# campaign bounded in time. Usage: run_fuzz_path.sh [seconds] [work dir]
# (defaults: 60 s, /tmp/kzvfuzz-path); CI runs it for a few seconds, a longer one is
# e.g. run_fuzz_path.sh 1800. The target makes paths plain and goes up on the POSIX
# roots and on the Windows ones (whose pure rules every build compiles), so it
# links the framework, the Linux platform layer and the Windows path forms. The
# seeds are model paths over each root and the Windows forms users type, written
# in the program's form. A finding leaves a crash-* file and exit 1.
set -euo pipefail
seconds=${1:-60}
work=${2:-/tmp/kzvfuzz-path}
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$work/corpus"
# The framework and the platform calls it needs, and the Windows path forms.
. "$root/tests/fuzz/frameworksources.sh"
fuzzflags "$root"
frameworksources "$root"
sources+=("$root/platform/windows/winpath.cpp" "$root/platform/windows/wintext.cpp")
clang++ "${flags[@]}" -fsanitize=fuzzer "$root/tests/fuzz/fuzz_path.cpp" "${sources[@]}" -o "$work/fuzz_path"
# Seeds: the first byte picks the form (bit 0: Windows) and the input's kind (bit 1:
# raw bytes); a model input is a root number and then tokens (0-6 names, 7 ".",
# 8 "..", 9 a doubled separator).
/usr/bin/python3 - "$work/corpus" <<'PY'
import os, sys
out = sys.argv[1]
seeds = [bytes([0, 0, 0, 1, 8, 7, 9, 2]), bytes([0, 1, 8, 8, 3, 9]), bytes([0, 2, 4, 8, 8, 8, 5])]
for root in range(9):
    seeds.append(bytes([1, root, 0, 8, 8, 1, 7, 9, 2, 8, 3]))
raw = ["/c/../z/tmp", "//localhost/share/../c", "/c/x/../../y", "/c/../windows", "//?//C:", "//?/C:",
       "//?/C:/../x", "//./C:/./x/..", "//?/UNC/srv/sh/../x", "//srv", "//srv/../x", "///x/..", "/../..",
       "//?/..//C:/x", "//?", "//.//./D:/", "/a/b/../../..", "rel/../..", "", "//?/UNC", "//?//UNC//s/h"]
for path in raw:
    seeds.append(bytes([3]) + path.encode())
    seeds.append(bytes([2]) + path.encode())
for i, s in enumerate(seeds):
    open(os.path.join(out, "seed%02d" % i), "wb").write(s)
PY
cd "$work"
"$work/fuzz_path" -max_total_time="$seconds" -max_len=2048 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 corpus
