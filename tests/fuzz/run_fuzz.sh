#!/usr/bin/env bash
# Builds the hosting-records fuzz target with clang's libFuzzer (plus ASan/UBSan) and
# runs it for a bounded time (default 60 s). Exit 77 (skipped) when clang or its fuzzer
# runtime is missing. Usage: run_fuzz.sh OUT_DIR [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$here/../../src"
out="${1:?output directory}"
seconds="${2:-60}"

clangxx="$(command -v clang++ || command -v clang++-14 || true)"
[ -n "$clangxx" ] || { echo "clang++ missing: skipped"; exit 77; }
mkdir -p "$out/corpus"

sources=("$here/fuzz_hosting_records.cpp"
         "$src/models/pr_diff_models.cpp" "$src/models/hosting_records.cpp"
         "$src/models/host_timestamp.cpp" "$src/models/json_util.cpp" "$src/models/host_json.cpp"
         "$src/models/account_config.cpp" "$src/models/gitlab_commit_fields.cpp"
         "$src/models/host_text.cpp" "$src/models/text_cut.cpp")
binary="$out/fuzz_hosting_records"
if [ ! -x "$binary" ] || [ -n "$(find "${sources[@]}" "$src/models" "$here/../support/host_json_text.h" -newer "$binary" -name '*.[ch]*' | head -1)" ]; then
  # shellcheck disable=SC2046
  if ! "$clangxx" -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined \
      -fno-sanitize-recover=undefined -I"$src" $(pkg-config --cflags Qt5Core) \
      "${sources[@]}" $(pkg-config --libs Qt5Core) -lsimdjson -o "$binary" 2>"$out/build.log"; then
    if grep -q "libclang_rt.fuzzer" "$out/build.log"; then
      echo "libFuzzer runtime missing: skipped"
      exit 77
    fi
    cat "$out/build.log" >&2
    exit 1
  fi
fi

cp -n "$here"/corpus/* "$out/corpus/" 2>/dev/null || true
# libFuzzer reports a crash with 77 by default, which CTest would take for "skipped".
ASAN_OPTIONS=detect_leaks=0 "$binary" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -error_exitcode=1 \
  -print_final_stats=1 "$out/corpus" 2>&1 | tail -15
