#!/usr/bin/env bash
# strace-steps.sh <strace output of a bench run with BENCH_STEP_MARKS=1>:
# the system calls of each bench step, by name.
awk '
  /\/bench-step\/begin-/ { match($0, /begin-[0-9]+/); step = substr($0, RSTART + 6, RLENGTH - 6); next }
  /\/bench-step\/end-/   { step = ""; next }
  step != "" { if (match($0, /^([0-9]+ +)?[a-z_0-9]+\(/)) { c = substr($0, RSTART, RLENGTH - 1); sub(/^[0-9]+ +/, "", c); n[step, c]++; t[step]++ } }
  END { for (k in n) { split(k, p, SUBSEP); printf "step %s %-18s %d\n", p[1], p[2], n[k] } for (s in t) printf "step %s total %d\n", s, t[s] }
' "$1" | sort -k2,2n -k4,4nr
