#!/usr/bin/env bash
# check-divide.sh ARCH EXECUTABLE: reads the disassembly of EXECUTABLE and
# fails unless its search loop makes each trial with the processor's own
# divide instruction.
#
# The time between the banners is what people compare across machines, so
# every build must do the same work: one hardware divide per trial. A build
# whose compiler hands the division to a library routine (libgcc's __divsi3,
# __modsi3, __aeabi_idivmod, ...) does several times the work for the same
# result.
#
# ARCH: x86_64, i686 (Linux, or Windows with a -w64-mingw32 EXECUTABLE),
# aarch64 or s390x. The search is wherever the compiler put it: the run
# sequence (kestrelmoor3::Run) or the search's own functions when they were
# not inlined. In those functions, the innermost loop around each divide
# instruction is the search loop; it must hold a divide and call nothing, and
# no call in those functions may go to a division routine.
#
# Prints the loop and the divide instruction found; exit status 0 when the
# check holds, 1 when it does not.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

arch=${1:?usage: check-divide.sh ARCH EXECUTABLE}
executable=${2:?usage: check-divide.sh ARCH EXECUTABLE}

# The divide instructions as objdump spells them, and the calls.
case $arch in
  x86_64 | i686)
    divides='^(i?div)[bwlq]?$'
    calls='^(call)[lqw]?$' ;;
  aarch64)
    divides='^[su]div$'
    calls='^(bl|blr)$' ;;
  s390x)
    # Divide (32/64-bit dividend pairs), divide logical, divide single.
    divides='^(d|dr|dl|dlr|dlg|dlgr|dsg|dsgr|dsgf|dsgfr)$'
    calls='^(bras|brasl|bal|balr|bas|basr)$' ;;
  *)
    echo "check-divide: unknown architecture $arch" >&2
    exit 2 ;;
esac

ensure_packages file binutils

# The binutils that read this executable: the cross binutils of its target.
case $(file -b "$executable") in
  *PE32+*) objdump=x86_64-w64-mingw32-objdump ;;
  *PE32*) objdump=i686-w64-mingw32-objdump ;;
  *) if [ "$arch" = x86_64 ]; then objdump=objdump; else objdump=$arch-linux-gnu-objdump; fi ;;
esac
command -v "$objdump" >/dev/null || {
  echo "check-divide: $objdump is missing (the cross compiler's binutils)" >&2
  exit 2
}

# Library routines that divide in software.
routines='<_*(__(u)?(div|mod)(q|h|s|d|t)i3|__(u)?divmod(s|d|t)i4|__aeabi_u?[il]?div(mod)?|u?l?l?div)(@plt)?[+>]'

# The functions that hold the search, one instruction a line:
# ADDRESS<TAB>MNEMONIC<TAB>OPERANDS.
listing=$("$objdump" -d -C --no-show-raw-insn "$executable" | awk '
  /^[0-9a-f]+ <.*>:$/ {
    name = $0
    sub(/^[0-9a-f]+ </, "", name)
    inside = name ~ /^kestrelmoor3::(Run|([A-Za-z_:]*::)?(SearchPrimes|HasNoTrialDivisor))[<(]/
    if (inside) print "function\t" name
    next
  }
  inside && /^ *[0-9a-f]+:\t/ {
    line = $0
    sub(/^ */, "", line)
    split(line, field, "\t")
    address = field[1]
    sub(/:$/, "", address)
    instruction = field[2]
    # Some objdump versions put the operands after blanks, not a tab.
    operands = field[3]
    if (operands == "" && index(instruction, " ") > 0) {
      operands = substr(instruction, index(instruction, " "))
      instruction = substr(instruction, 1, index(instruction, " ") - 1)
    }
    sub(/^ +/, "", operands)
    gsub(/ +$/, "", instruction)
    print address "\t" instruction "\t" operands
  }')

if ! grep -q '^function' <<<"$listing"; then
  echo "check-divide: FAIL: $executable: no kestrelmoor3::Run or search function in the disassembly" >&2
  exit 1
fi

awk -F '\t' -v divides="$divides" -v calls="$calls" -v routines="$routines" \
  -v executable="$executable" '
  function hex(text,    value, i, digit) {
    value = 0
    text = tolower(text)
    sub(/^0x/, "", text)
    for (i = 1; i <= length(text); ++i) {
      digit = index("0123456789abcdef", substr(text, i, 1)) - 1
      if (digit < 0) break
      value = value * 16 + digit
    }
    return value
  }
  $1 == "function" { next }
  {
    n++
    address[n] = hex($1)
    mnemonic[n] = $2
    operands[n] = $3
    # Branch targets inside the function without its long name; a call keeps
    # the routine it calls.
    shown = $3
    if (shown !~ /<_/) sub(/ <.*$/, "", shown)
    text[n] = $1 ":  " $2 "  " shown
    # A branch names its target as "ADDRESS <symbol+offset>".
    target[n] = -1
    if (match($3, /(^|[ ,])(0x)?[0-9a-f]+ </)) {
      branch = substr($3, RSTART, RLENGTH)
      gsub(/[ ,<]/, "", branch)
      target[n] = hex(branch)
    }
  }
  END {
    failures = 0
    for (i = 1; i <= n; ++i) {
      if (mnemonic[i] ~ calls && operands[i] ~ routines) {
        print "check-divide: FAIL: " executable ": a library division routine is called: " text[i]
        failures++
      }
    }
    loops = 0
    for (i = 1; i <= n; ++i) {
      if (mnemonic[i] !~ divides) continue
      # The innermost loop around the divide: the shortest backward branch
      # that jumps over it.
      best = 0
      for (j = 1; j <= n; ++j) {
        if (target[j] < 0 || address[j] < address[i] || target[j] > address[i]) continue
        if (best == 0 || address[j] - target[j] < address[best] - target[best]) best = j
      }
      if (best == 0) continue
      if (seen[best]++) continue
      first = 0; count = 0; called = ""
      for (k = 1; k <= n; ++k) {
        if (address[k] < target[best] || address[k] > address[best]) continue
        if (first == 0) first = k
        if (mnemonic[k] ~ divides) { count++; instruction = mnemonic[k] }
        if (mnemonic[k] ~ calls) called = called "\n    " text[k]
      }
      if (called != "") {
        print "check-divide: FAIL: " executable ": the loop around " text[i] " calls out:" called
        failures++
        continue
      }
      loops++
      printf "check-divide: %s: search loop of %d instructions, %d divide instruction(s) (%s), no call:\n", \
        executable, best - first + 1, count, instruction
      for (k = first; k <= best; ++k) print "    " text[k]
    }
    if (loops == 0) {
      print "check-divide: FAIL: " executable ": no loop with a hardware divide instruction in the search"
      failures++
    }
    exit failures > 0
  }' <<<"$(grep -v '^function' <<<"$listing")"
