#!/usr/bin/env bash
# tools/check_layers on a small tree: it passes as written, and fails, naming the fault, on an
# include of a room not linked, a link to a room on a later line and a folder with no line.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

write_tree() {
  rm -rf "$tree/src"
  mkdir -p "$tree/src/base" "$tree/src/mid" "$tree/src/top/part"
  cat >"$tree/CMakeLists.txt" <<'CMAKE'
kam_library(k_base src/base Threads::Threads)  # the bottom
kam_library(k_mid  src/mid  k_base)
kam_library(k_top  src/top  k_mid
                            PkgConfig::GTK)
add_executable(program src/main.cpp)
target_link_libraries(program PRIVATE k_top)
CMAKE
  echo '#include <string>' >"$tree/src/base/b.hpp"
  echo '#include "base/b.hpp"' >"$tree/src/mid/m.cpp"
  printf '#include "base/b.hpp"\n#include "mid/m.hpp"\n' >"$tree/src/top/part/t.cpp"
  echo '#include "top/t.hpp"' >"$tree/src/main.cpp"
}

# expect WORD-or-ok: runs the check; "ok" wants a pass, a word a failure that names it.
expect() {
  local want=$1 out rc=0
  out=$(bash "$check" "$tree/src" 2>&1) || rc=$?
  if [[ $want == ok ]]; then
    ((rc == 0)) || { echo "expected a pass:"; echo "$out"; exit 1; }
  else
    ((rc != 0)) && grep -q "^$want " <<<"$out" || { echo "expected $want:"; echo "$out"; exit 1; }
  fi
}

write_tree
expect ok
echo '#include "top/t.hpp"' >>"$tree/src/base/b.hpp"  # up
expect UNLINKED
write_tree
echo '#include "top/t.hpp"' >>"$tree/src/mid/m.cpp"  # a room on a later line
expect UNLINKED
write_tree
sed -i 's/^kam_library(k_mid  src\/mid  k_base)/kam_library(k_mid  src\/mid  k_base k_top)/' "$tree/CMakeLists.txt"
expect ORDER
write_tree
mkdir -p "$tree/src/stray" && echo '' >"$tree/src/stray/s.cpp"
expect UNPLACED
write_tree
echo '#include "stray/s.hpp"' >>"$tree/src/top/part/t.cpp"
expect UNPLACED
echo "check_layers: each planted fault fails"
