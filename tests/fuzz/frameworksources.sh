# Sourced by the fuzz scripts. fuzzflags ROOT fills the array `flags` with what
# every fuzz build compiles with: ASan and UBSan that stop at the first report, the
# language as the product has it, and the include folders; a script adds
# -fsanitize=fuzzer where it compiles and links a target in one step.
fuzzflags() {
  local root=$1
  flags=(-std=c++17 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all -fno-exceptions -fno-rtti
         -I"$root" -I"$root/platform/linux/posixbits")
}

# For the scripts that link the framework whole: frameworksources ROOT
# fills the array `sources` with the framework, without the C-linkage memory
# functions (the host C library has them) and without the program entry, and of
# the platform layer what files, time and the console need (no display back-end).
frameworksources() {
  local root=$1 f
  sources=()
  for f in "$root"/framework/*.cpp; do
    case "$(basename "$f")" in compilerruntime.cpp|kzvmain.cpp) ;; *) sources+=("$f") ;; esac
  done
  for f in os_time os_vdso os_threads os_directory os_signals os_sockets posixcalls_linux syscalls; do
    sources+=("$root/platform/linux/$f.cpp")
  done
  for f in os_time os_process os_console os_terminal os_files os_fileinfo os_pathforms os_arguments os_signals; do
    sources+=("$root/platform/posix/$f.cpp")
  done
  sources+=("$root/resources/resourcearchive.cpp")
}
