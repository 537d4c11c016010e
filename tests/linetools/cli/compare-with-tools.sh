#!/usr/bin/env bash
# linetool against the standard tools on generated inputs, every mode in one thread, on two and
# in parts through temporary files: uniq's sets against sort -u, its input order against awk's
# !seen[$0]++, counts, repeated and once against sort | uniq -c / -d / -u, ignore-case against
# sort -uf and awk over tolower, the sift commands against awk and grep -vF, compressed inputs made
# by gzip, zstd, xz and bzip2 against the plain file, and a cut-off one refused.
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
      if (rand() < 0.05) line = toupper(line)
      if (rand() < 0.05) print (rand() < 0.5 ? "" : "   ")
      print line
    }
  }'
}
f1=$work/file1.txt f2=$work/file2.txt f3=$work/file3.txt
generate 1 40000 >"$f1"
generate 2 20000 >"$f2"
generate 3 5000 >"$f3"
printf '%s\n' anna.1 @163 zhang 'wei.3' >"$work/keywords.txt"
printf '%s\n' marta >"$work/keywords2.txt"
tr '\n' '\0' <"$f1" >"$work/file1.nul"
cat "$f1" "$f2" "$f3" >"$work/all.txt"

trimmed() { sed -e 's/^[[:space:][:cntrl:]]*//' -e 's/[[:space:][:cntrl:]]*$//' "$@"; }
nonempty() { grep -v '^$' "$@" || true; }
first_seen() { awk '!seen[$0]++'; }
counted() { sed 's/^ *\([0-9]*\) /\1\t/'; }
trimmed "$f2" >"$work/file2.trimmed"
cat "$work/file2.trimmed" - <"$f3" | trimmed >"$work/file23.trimmed"
sift_file() { trimmed "$f1" | awk 'NR == FNR { drop[$0]; next } $0 != "" && !($0 in drop)' "$@" -; }
sift_common() { trimmed "$f1" | awk 'NR == FNR { keep[$0]; next } $0 != "" && ($0 in keep)' "$@" -; }
sift_words() {
  trimmed "$f1" | tr 'A-Z' 'a-z' | nonempty | grep -vF -f "$work/keywords.txt" -f "$work/keywords2.txt" || true
}

# name # expected (a shell command over the files) # linetool's arguments, output as it comes
# (lines end in LF through --eol lf, or NUL for -z).
cases=(
  "uniq set#nonempty \$f1 | sort -u#uniq --eol lf \$f1 | sort"
  "uniq input order#nonempty \$f1 | first_seen#uniq --eol lf --order input \$f1"
  "uniq sorted#nonempty \$f1 | sort -u#uniq --eol lf --order sorted \$f1"
  "uniq count#nonempty \$f1 | sort | uniq -c | counted#uniq --eol lf -c --order sorted \$f1"
  "uniq repeated#nonempty \$f1 | sort | uniq -d#uniq --eol lf --repeated --order sorted \$f1"
  "uniq once#nonempty \$f1 | sort | uniq -u#uniq --eol lf --once --order sorted \$f1"
  "uniq repeated count, input order#nonempty \$f1 | awk '{n[\$0]++; if (!(\$0 in o)) o[\$0] = NR} END {for (k in n) if (n[k] > 1) print o[k] \"\\t\" n[k] \"\\t\" k}' | sort -n | cut -f2-#uniq --eol lf -c --repeated --order input \$f1"
  "uniq ignore-case as a set#nonempty \$f1 | sort -uf | tr A-Z a-z | sort#uniq --eol lf -i \$f1 | tr A-Z a-z | sort"
  "uniq ignore-case, first spelling#nonempty \$f1 | awk '!seen[tolower(\$0)]++'#uniq --eol lf -i --order input \$f1"
  "uniq trim#trimmed \$f1 | nonempty | first_seen#uniq --eol lf --trim --order input \$f1"
  "uniq several inputs#cat \$f1 \$f2 \$f3 | nonempty | first_seen#uniq --eol lf --order input \$f1 \$f2 - <\$f3"
  "uniq NUL lines#nonempty \$f1 | first_seen#uniq -z --order input \$work/file1.nul | tr '\\0' '\\n'"
  "uniq removed lines#awk 'seen[\$0]++ || \$0 == \"\"' \$f1#uniq --order input --eol lf --removed \$work/removed.txt -o /dev/null \$f1 && cat \$work/removed.txt"
  "uniq bucket order through the general run#$linetool uniq -j 1 \$f1#uniq --stats=json \$f1 2>/dev/null"
  "sift-file#sift_file \$work/file2.trimmed#sift-file --eol lf \$f1 \$f2"
  "sift-file several files#sift_file \$work/file23.trimmed#sift-file --eol lf \$f1 \$f2 \$f3"
  "sift-file common#sift_common \$work/file2.trimmed#sift-file --eol lf --common \$f1 \$f2"
  "sift-file unique, input order#sift_file \$work/file2.trimmed | first_seen#sift-file --eol lf --uniq --order input \$f1 \$f2"
  "sift-file removed lines#trimmed \$f1 | awk 'NR == FNR { drop[\$0]; next } { print (\$0 == \"\" || (\$0 in drop)) }' \$work/file2.trimmed - | paste - \$f1 | awk -F'\\t' '\$1 == 1 { sub(/^1\\t/, \"\"); print }'#sift-file --eol lf --removed \$work/removed.txt -o /dev/null \$f1 \$f2 && cat \$work/removed.txt"
  "sift-words, two keyword files#sift_words#sift-words --eol lf \$f1 --keywords-file \$work/keywords.txt --keywords-file \$work/keywords2.txt"
  "sift-words unique, sorted#sift_words | sort -u#sift-words --eol lf --uniq --order sorted \$f1 --keywords-file \$work/keywords.txt --keywords-file \$work/keywords2.txt"
)

status=0
check() {
  local name=$1 expected=$2 actual=$3
  if ! cmp -s "$expected" "$actual"; then
    echo "FAIL: $name differs from the standard tools' result" >&2
    diff "$expected" "$actual" | head -5 >&2 || true
    status=1
  fi
}
for entry in "${cases[@]}"; do
  IFS='#' read -r name expected arguments <<<"$entry"
  eval "$expected" >"$work/expected"
  for way in "-j 1" "-j 2" "-j 2 --memory 1M --tmp $work"; do
    # shellcheck disable=SC2086 # the way is a list of options
    eval "\"\$linetool\" ${arguments%% *} $way ${arguments#* }" >"$work/actual" ||
      { echo "FAIL: $name $way: exit status $?" >&2; status=1; }
    check "$name ($way)" "$work/expected" "$work/actual"
  done
done

# The defaults of the windows' runs, as they always were.
nonempty "$f1" | sort -u >"$work/uniq.expected"
trimmed "$f1" | awk 'NR == FNR { drop[$0]; next } $0 != "" && !($0 in drop)' \
  "$work/file2.trimmed" - >"$work/sift-file.expected"
trimmed "$f1" | tr 'A-Z' 'a-z' | nonempty | grep -vF -f "$work/keywords.txt" \
  >"$work/sift-words.expected" || true
for way in "-j 1" "-j 2" "-j 2 --memory 1M --tmp $work"; do
  # shellcheck disable=SC2086
  "$linetool" uniq $way "$f1" | tr -d '\r' | sort >"$work/actual"
  check "uniq $way" "$work/uniq.expected" "$work/actual"
  # shellcheck disable=SC2086
  "$linetool" sift-file $way "$f1" "$f2" | tr -d '\r' >"$work/actual"
  check "sift-file $way" "$work/sift-file.expected" "$work/actual"
  # shellcheck disable=SC2086
  "$linetool" sift-words $way "$f1" --keywords-file "$work/keywords.txt" | tr -d '\r' >"$work/actual"
  check "sift-words $way" "$work/sift-words.expected" "$work/actual"
done

# Compressed inputs, known by their first bytes whatever their names, in every way of running.
"$linetool" uniq --order input "$f1" >"$work/plain.out"
"$linetool" uniq "$f1" >"$work/plain-default.out"
"$linetool" sift-file "$f1" "$f2" >"$work/plain-sift.out"
for tool in gzip zstd xz bzip2; do
  "$tool" -c <"$f1" >"$work/packed.$tool"
  "$tool" -c <"$f2" >"$work/packed2.$tool"
  for way in "-j 1" "-j 2" "-j 2 --memory 1M --tmp $work"; do
    # shellcheck disable=SC2086
    "$linetool" uniq --order input $way "$work/packed.$tool" >"$work/actual"
    check "$tool input ($way)" "$work/plain.out" "$work/actual"
    # shellcheck disable=SC2086
    "$linetool" uniq $way "$work/packed.$tool" >"$work/actual"
    check "$tool input, default order ($way)" "$work/plain-default.out" "$work/actual"
    # shellcheck disable=SC2086
    "$linetool" sift-file $way "$work/packed.$tool" "$work/packed2.$tool" >"$work/actual"
    check "$tool inputs to sift-file ($way)" "$work/plain-sift.out" "$work/actual"
  done
  "$linetool" uniq --order input - <"$work/packed.$tool" >"$work/actual"
  check "$tool on standard input" "$work/plain.out" "$work/actual"
  # A cut-off file fails, names itself, and leaves the output as it was.
  head -c "$(($(stat -c %s "$work/packed.$tool") / 2))" "$work/packed.$tool" >"$work/cut.$tool"
  for order in input bucket; do
    echo old >"$work/kept.txt"
    if "$linetool" uniq --order $order -o "$work/kept.txt" "$work/cut.$tool" 2>"$work/error"; then
      echo "FAIL: a cut-off $tool input was taken in $order order" >&2
      status=1
    elif [[ $? -ne 1 || $(cat "$work/kept.txt") != old ]] || ! grep -q "cut.$tool" "$work/error"; then
      echo "FAIL: a cut-off $tool input in $order order: $(cat "$work/error")" >&2
      status=1
    fi
  done
done
# Outputs named .gz and .zst are written compressed.
"$linetool" uniq "$f1" -o "$work/plain.txt"
"$linetool" uniq "$f1" -o "$work/out.gz"
"$linetool" uniq "$f1" -o "$work/out.zst"
gzip -dc "$work/out.gz" >"$work/actual"
check "output .gz" "$work/plain.txt" "$work/actual"
zstd -qdc "$work/out.zst" >"$work/actual"
check "output .zst" "$work/plain.txt" "$work/actual"

if [[ -n $(find "$work" -name '.linetool-*') ]]; then
  echo "temporary files left behind" >&2
  status=1
fi
exit $status
