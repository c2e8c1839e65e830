#!/usr/bin/env bash
# Builds the sample Cortex-M3 programs into firmware/out/<compiler>-<level>/ (.elf, .hex, .bin)
# and writes firmware/expected.txt. The outputs are committed, so tests never need a cross
# compiler; run this after changing anything under firmware/src or firmware/ld.
#
#   firmware/build.sh [--out DIR] [--install-gcc]
#
#   --out DIR       write everything under DIR instead of firmware/ (to compare two builds)
#   --install-gcc   install gcc-arm-none-eabi with apt-get first (a large package; as root)
#
# clang and ld.lld build every program; when arm-none-eabi-gcc is present, gcc builds the same
# set into out/gcc-*/. Compilation runs from the repository root with relative paths and the
# root mapped to ".", so the debug information names "firmware/src/..." on every machine.
set -euo pipefail

fw_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$fw_dir")
out_dir=$fw_dir/out
expected=$fw_dir/expected.txt
install_gcc=0

while (($#)); do
  case $1 in
    --out) out_dir=$(mkdir -p "$2" && cd "$2" && pwd); expected=$out_dir/expected.txt; shift 2 ;;
    --install-gcc) install_gcc=1; shift ;;
    -h|--help) sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

if ((install_gcc)) && ! command -v arm-none-eabi-gcc >/dev/null; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "build.sh: --install-gcc needs root (apt-get)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq --no-install-recommends gcc-arm-none-eabi >/dev/null
fi

first_tool() {
  local t
  for t in "$@"; do
    if command -v "$t" >/dev/null; then
      echo "$t"
      return 0
    fi
  done
  return 1
}

clang=$(first_tool clang clang-19 clang-16 clang-14) || { echo "build.sh: clang not found" >&2; exit 1; }
objcopy=$(first_tool llvm-objcopy llvm-objcopy-19 llvm-objcopy-16 llvm-objcopy-14) ||
  { echo "build.sh: llvm-objcopy not found" >&2; exit 1; }
lld=$(first_tool ld.lld ld.lld-19 ld.lld-16 ld.lld-14) || { echo "build.sh: ld.lld not found" >&2; exit 1; }
lld=$(command -v "$lld")
host_cc=$(first_tool cc gcc clang) || host_cc=

cd "$root"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# program -> link script and sources (startup.c and runtime.c go into every program)
declare -A script=( [sample]=flash [compute]=flash [irq]=flash [ramprog]=ram [uart]=flash [ptimer]=flash )
declare -A sources=(
  [sample]="sample.c sample_shapes.c"
  [compute]="compute.c"
  [irq]="irq.c"
  [ramprog]="ramprog.c"
  [uart]="uart.c"
  [ptimer]="ptimer.c"
)
programs=(sample compute irq ramprog)
# Programs that need the simulator's peripheral libraries: built once, into out/periph/.
periph_programs=(uart ptimer)

common=(-mcpu=cortex-m3 -mthumb -ffreestanding -fno-common -std=c11 -Wall -Wextra -Werror
        "-fdebug-prefix-map=$root=.")
clang_flags=(--target=thumbv7m-none-eabi "${common[@]}" -fno-unwind-tables
             -fno-asynchronous-unwind-tables)
# gcc turns copy loops into memcpy/memset calls even when freestanding; runtime.c is those.
gcc_flags=("${common[@]}" -fno-tree-loop-distribute-patterns)

# build <compiler> <config name> <program> <extra compile flags...>
build() {
  local cc_kind=$1 config=$2 prog=$3
  shift 3
  local dir=$out_dir/$config obj=$tmp/$config/$prog objs=() src
  mkdir -p "$dir" "$obj"
  for src in startup.c runtime.c ${sources[$prog]}; do
    local o=$obj/${src%.c}.o
    if [[ $cc_kind == clang ]]; then
      "$clang" "${clang_flags[@]}" "$@" -c "firmware/src/$src" -o "$o"
    else
      arm-none-eabi-gcc "${gcc_flags[@]}" "$@" -c "firmware/src/$src" -o "$o"
    fi
    objs+=("$o")
  done
  local elf=$dir/$prog.elf
  if [[ $cc_kind == clang ]]; then
    "$clang" --target=thumbv7m-none-eabi --ld-path="$lld" -nostdlib \
      -Wl,-T,"firmware/ld/${script[$prog]}.ld" -Wl,-z,max-page-size=4 "${objs[@]}" -o "$elf"
  else
    arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -nostdlib -T "firmware/ld/${script[$prog]}.ld" \
      -Wl,-z,max-page-size=4 -Wl,--build-id=none "${objs[@]}" -o "$elf"
  fi
  "$objcopy" -O ihex "$elf" "$dir/$prog.hex"
  "$objcopy" -O binary "$elf" "$dir/$prog.bin"
  chmod 644 "$dir/$prog.hex" "$dir/$prog.bin"
  echo "  $config/$prog.elf"
}

echo "clang ($("$clang" --version | head -n1)):"
for level in O0 O2 Os; do
  for prog in "${programs[@]}"; do
    build clang "clang-$level" "$prog" "-$level" -g
  done
done
build clang clang-O0-dwarf2 sample -O0 -gdwarf-2 -gstrict-dwarf -gsce
for prog in "${periph_programs[@]}"; do
  build clang periph "$prog" -O0 -g
done
# clang still writes two DWARF 3 items (array counts, the C99 language code); see the tool.
python3 firmware/tools/dwarf2_fixup.py "$out_dir/clang-O0-dwarf2/sample.elf"

if command -v arm-none-eabi-gcc >/dev/null; then
  echo "gcc ($(arm-none-eabi-gcc --version | head -n1)):"
  for level in O0 O2 Os; do
    for prog in "${programs[@]}"; do
      build gcc "gcc-$level" "$prog" "-$level" -g
    done
  done
  build gcc gcc-O0-dwarf2 sample -O0 -gdwarf-2 -gstrict-dwarf -gno-as-loc-support
else
  echo "arm-none-eabi-gcc not found: gcc builds skipped (--install-gcc installs it)"
fi

if [[ -n $host_cc ]]; then
  "$host_cc" -std=c11 -O1 -Wall -Wextra -o "$tmp/expected_host" firmware/tools/expected_host.c
  "$tmp/expected_host" >"$tmp/expected.txt"
  mv "$tmp/expected.txt" "$expected"
  echo "  expected.txt"
else
  echo "no host C compiler: expected.txt left as it is" >&2
fi
