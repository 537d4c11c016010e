#!/usr/bin/env bash
# linetool against the standard tools on generated inputs: uniq gives the set of sort -u of the
# non-empty lines; sift-file gives what an awk filter over trimmed lines gives, in order; sift-words
# gives what grep -vF gives over trimmed, lower-cased lines, in order. Each on one thread, on all,
# and in parts through temporary files.
#   compare-with-tools.sh LINETOOL
set -euo pipefail
linetool=${1:?usage: compare-with-tools.sh LINETOOL}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# Addresses with repeats, mixed case, spaces and tabs around them, blank lines and high bytes.
generate() {
  awk -v seed="$1" -v lines="$2" 'BEGIN {
    srand(seed)
    split("anna Bo chen EVA li marta wei zhang", names, " ")
    split("ex.cn Ex.com mail.ex 163.ex qq.ex", domains, " ")
    for (i = 0; i < lines; i++) {
      n = int(rand() * lines / 2)
      line = names[n % 8 + 1] "." n "@" domains[n % 5 + 1]
      r = rand()
      if (r < 0.1) line = "  " line; else if (r < 0.2) line = line "\t "; else if (r < 0.25) line = "\xd6\xd0" line
      if (rand() < 0.05) print (rand() < 0.5 ? "" : "   ")
      print line
    }
  }'
}
generate 1 40000 >"$work/file1.txt"
generate 2 20000 >"$work/file2.txt"
printf '%s\n' anna.1 @163 zhang 'wei.3' >"$work/keywords.txt"

trimmed() { sed -e 's/^[[:space:][:cntrl:]]*//' -e 's/[[:space:][:cntrl:]]*$//' "$@"; }

grep -v '^$' "$work/file1.txt" | sort -u >"$work/uniq.expected"
trimmed "$work/file2.txt" >"$work/file2.trimmed"
trimmed "$work/file1.txt" | awk 'NR == FNR { drop[$0]; next } $0 != "" && !($0 in drop)' \
  "$work/file2.trimmed" - >"$work/sift-file.expected"
trimmed "$work/file1.txt" | tr 'A-Z' 'a-z' | grep -v '^$' | grep -vF -f "$work/keywords.txt" \
  >"$work/sift-words.expected" || true

status=0
check() {
  local name=$1 expected=$2 actual=$3
  if ! cmp -s "$expected" "$actual"; then
    echo "$name differs from the standard tools' result" >&2
    diff "$expected" "$actual" | head -5 >&2
    status=1
  fi
}
for way in "-j 1" "-j 2" "-j 2 --memory 1M --tmp $work"; do
  # shellcheck disable=SC2086 # the way is a list of options
  "$linetool" uniq $way "$work/file1.txt" | tr -d '\r' | sort >"$work/uniq.actual"
  check "uniq $way" "$work/uniq.expected" "$work/uniq.actual"
  # shellcheck disable=SC2086
  "$linetool" sift-file $way "$work/file1.txt" "$work/file2.txt" | tr -d '\r' >"$work/sift-file.actual"
  check "sift-file $way" "$work/sift-file.expected" "$work/sift-file.actual"
  # shellcheck disable=SC2086
  "$linetool" sift-words $way "$work/file1.txt" --keywords-file "$work/keywords.txt" |
    tr -d '\r' >"$work/sift-words.actual"
  check "sift-words $way" "$work/sift-words.expected" "$work/sift-words.actual"
done
if [[ -n $(find "$work" -name '.linetool-*') ]]; then
  echo "temporary files left behind" >&2
  status=1
fi
exit $status
