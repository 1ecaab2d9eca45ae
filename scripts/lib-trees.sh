# Sourced by the scripts that build the sanitizer trees. Both are Ninja trees;
# one configured another way before (another generator or compiler) is
# started afresh rather than failing half-way.
#   pd7_configure_tree <dir> <compiler: gcc|clang> [cmake args...]
#   pd7_asan_tree <top>: build-asan, clang with ASan + UBSan and libFuzzer's
#     coverage: the whole test suite and the fuzz targets come from it.
pd7_configure_tree() {
  local dir=$1 compiler=$2
  shift 2
  local cc=gcc cxx=g++
  [ "$compiler" = clang ] && cc=clang cxx=clang++
  local stamp="Ninja $cc $*"
  if [ -f "$dir/CMakeCache.txt" ] && [ "$(cat "$dir/.pd7-tree" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$dir"
  fi
  CC=$cc CXX=$cxx cmake -G Ninja -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  echo "$stamp" >"$dir/.pd7-tree"
}

pd7_asan_tree() {
  pd7_configure_tree "$1/build-asan" clang -DPD7_SANITIZE=address -DPD7_FUZZ=ON
}

# Leaks inside system libraries (fontconfig's caches under Qt, libdbus,
# libpulse under SDL) are not the program's; nothing of our own code is
# suppressed. Undefined behaviour stops the program.
pd7_sanitizer_options() {
  export LSAN_OPTIONS="suppressions=$1/tests/fuzz/lsan.supp print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
}
