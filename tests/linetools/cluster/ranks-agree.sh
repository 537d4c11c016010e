#!/usr/bin/env bash
# linetool on 1 to 4 MPI ranks against the same call in one process: every command and option
# writes the same bytes, on inputs whose lines cross every rank's range boundary, some longer than
# a whole range; compressed outputs hold the same text, and descriptors, devices, pipes and files
# in locked folders take the same bytes; a failing rank leaves the target as it was and no
# temporary file; an interrupted job leaves nothing behind.
#   ranks-agree.sh LINETOOL
set -euo pipefail
linetool=${1:?usage: ranks-agree.sh LINETOOL}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
# Shared memory between the ranks of one machine; root needs leave to run them.
export OMPI_MCA_btl=self,vader
run_as=()
[ "$(id -u)" -eq 0 ] && run_as=(--allow-run-as-root)
# mpi RANKS ARGUMENTS...: linetool on RANKS ranks; mpi_run RANKS COMMAND...: any command.
mpi_run() {
  local ranks=$1
  shift
  mpirun "${run_as[@]}" --oversubscribe -np "$ranks" "$@"
}
mpi() {
  local ranks=$1
  shift
  mpi_run "$ranks" "$linetool" "$@"
}

# Addresses with repeats, mixed case, spaces around them, blank lines, every line ending, high
# bytes, and a few lines longer than a rank's whole range of the file.
generate() {
  awk -v seed="$1" -v lines="$2" 'BEGIN {
    srand(seed)
    split("anna Bo chen EVA li marta wei zhang", names, " ")
    split("\n \r\n \r", ends, " ")
    for (i = 0; i < lines; i++) {
      n = int(rand() * lines / 3)
      line = names[n % 8 + 1] "." n "@ex.cn"
      r = rand()
      if (r < 0.1) line = "  " line; else if (r < 0.2) line = line "\t "; else if (r < 0.25) line = "\xd6\xd0" line
      if (rand() < 0.05) line = toupper(line)
      if (rand() < 0.03) line = ""
      if (rand() < 0.0003) { long = sprintf("%0120000d", n); line = (rand() < 0.5 ? "marta" : "wei") long }
      printf "%s%s", line, ends[int(rand() * 3) + 1]
    }
  }'
}
f1=$work/file1.txt f2=$work/file2.txt f3=$work/file3.txt
generate 1 60000 >"$f1"
generate 2 20000 >"$f2"
generate 3 3000 >"$f3"
printf 'a\r\nb' >"$work/two.txt"
tr '\n\r' '\0\0' <"$f1" >"$work/file1.nul"
{ head -c 200000 "$f1"; printf 'x\0y\n'; cat "$f2"; } >"$work/cut.txt"
gzip -c "$f2" >"$work/file2.gz"
# Larger than a rank's memory in the modes its owners answer in, every other line a copy of one
# address: the owners' tallies go through several parts, one of them crowded past its pieces.
crowded=$work/crowded.txt
paste -d '\n' <(generate 4 200000) <(yes 'wei.7@ex.cn' | head -n 200000) >"$crowded"
printf '%s\n' anna.1 zhang 'wei.3' >"$work/keywords.txt"

# Arguments of one call (inputs through $f1 and the like, the lines left out to $removed, the
# output to $out where a call names it, else to a plain file); each runs on 1 to 4 ranks and once
# without mpirun, with a small memory limit so that lines go in several rounds and $crowded
# spills. Compressed files hold the same text: each rank compresses its own piece.
calls=(
  "uniq \$f1"
  "uniq --order sorted \$f1"
  "uniq -c \$f1 \$f2 \$f3"
  "uniq -c --order sorted --eol lf \$f1"
  "uniq --repeated \$f1 \$f2"
  "uniq --once --order sorted \$f1"
  "uniq -i -c \$f1"
  "uniq --order input -c \$f1 \$work/file2.gz"
  "uniq --order input --repeated -i --trim \$f1"
  "uniq --order input --once -c -z \$work/file1.nul"
  "uniq --order input --removed \$removed -i --trim --eol lf \$f1 \$f2"
  "uniq --removed \$removed -c \$f1 \$work/file2.gz"
  "uniq --order sorted --repeated --removed \$removed \$work/cut.txt"
  "uniq --trim --order sorted \$f1"
  "uniq -z \$work/file1.nul"
  "uniq -c \$work/cut.txt"
  "uniq \$work/two.txt"
  "uniq \$work/file2.gz \$f3"
  "uniq -c --order sorted - < \$f3"
  "sift-words --keywords-file \$work/keywords.txt \$f1"
  "sift-words --keywords-file - \$f1 < \$work/keywords.txt"
  "sift-words -k anna --removed \$removed -z \$work/file1.nul"
  "sift-words --uniq --order sorted -k zhang \$f1"
  "sift-words --uniq -c -k wei \$work/cut.txt"
  "sift-file --uniq \$f1 \$f2 \$f3"
  "sift-file \$f1 \$f2 \$f3"
  "sift-file --common \$f1 \$work/cut.txt"
  "sift-file --removed \$removed \$f1 \$f2"
  "sift-file --uniq --common --order sorted -c \$f1 \$work/file2.gz"
  "uniq --order input -c -i \$crowded"
  "uniq --order input --repeated --removed \$removed - < \$crowded"
  "sift-file --removed \$removed \$crowded \$f1"
  "uniq -c --order sorted --removed \$removed.gz \$f1 -o \$out.gz"
  "uniq --order input -i \$f1 \$f2 -o \$out.zst --removed \$removed.zst"
  "uniq --order input -c \$f1 -o /dev/stdout"
  "uniq -i -c --order sorted -z \$work/file1.nul"
  "uniq -i --trim --repeated --order sorted --removed \$removed \$f1 \$work/cut.txt -o \$out.gz"
)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
without_time() { sed 's/,"seconds":[^,]*,"lines_per_second":[0-9]*//'; }
# The text of an output, compressed or not.
text_of() {
  case $1 in
    *.gz) gzip -dc "$1" ;;
    *.zst) zstd -qdc "$1" ;;
    *) cat "$1" ;;
  esac
}
same_text() { text_of "$1" >"$work/a.text" && text_of "$2" >"$work/b.text" && cmp -s "$work/a.text" "$work/b.text"; }

# The argument after OPTION among the rest.
value_of() {
  local option=$1
  shift
  while [ $# -gt 1 ]; do
    [ "$1" != "$option" ] || { echo "$2" && return; }
    shift
  done
}
for call in "${calls[@]}"; do
  input=/dev/null
  [[ $call == *" < "* ]] && input=${call##* < }
  removed=$work/expected.removed out=$work/expected
  eval "args=(${call%% < *}) input=$input"
  [[ $call == *'-o '* ]] || args+=(-o "$out")
  expected_out=$(value_of -o "${args[@]}") expected_removed=$(value_of --removed "${args[@]}")
  if ! "$linetool" "${args[@]}" --memory 32M --stats=json \
    2>"$work/expected.stats" <"$input" >"$work/expected.stdout"; then
    fail "$call in one process: $(cat "$work/expected.stats")"
    continue
  fi
  removed=$work/got.removed out=$work/got
  eval "args=(${call%% < *})"
  [[ $call == *'-o '* ]] || args+=(-o "$out")
  got_out=$(value_of -o "${args[@]}") got_removed=$(value_of --removed "${args[@]}")
  for ranks in 1 2 3 4; do
    rm -f "$work"/got*
    if ! mpi "$ranks" "${args[@]}" --memory 32M --stats=json \
      2>"$work/got.stats" <"$input" >"$work/got.stdout"; then
      fail "$call on $ranks ranks: $(cat "$work/got.stats")"
      continue
    fi
    [[ $got_out == /dev/* ]] || same_text "$expected_out" "$got_out" ||
      fail "$call on $ranks ranks: other bytes"
    cmp -s "$work/expected.stdout" "$work/got.stdout" ||
      fail "$call on $ranks ranks: other bytes on standard output"
    [ -z "$got_removed" ] || same_text "$expected_removed" "$got_removed" ||
      fail "$call on $ranks ranks: other lines removed"
    diff <(grep '^{' "$work/expected.stats" | without_time) \
      <(grep '^{' "$work/got.stats" | without_time) >/dev/null ||
      fail "$call on $ranks ranks: other --stats: $(cat "$work/expected.stats" "$work/got.stats")"
  done
done

# Standard output, gathered in rank order.
"$linetool" uniq --order sorted "$f1" >"$work/expected"
mpi 3 uniq --order sorted "$f1" >"$work/got" || fail "standard output on 3 ranks"
cmp -s "$work/expected" "$work/got" || fail "standard output on 3 ranks: other bytes"

# The first rank's bar, fed by the others' figures, leaves the bytes as they were; the last
# figures on their way must not hold the job up.
for call in "uniq --order input --memory 32M \$crowded" "uniq --memory 32M - < \$crowded"; do
  input=/dev/null
  [[ $call == *" < "* ]] && input=${call##* < }
  eval "args=(${call%% < *}) input=$input"
  "$linetool" "${args[@]}" -o "$work/expected" <"$input"
  mpi 3 "${args[@]}" --progress -o "$work/got" 2>"$work/err" <"$input" ||
    fail "$call with --progress: $(tr '\r' '\n' <"$work/err" | tail -3)"
  cmp -s "$work/expected" "$work/got" || fail "$call with --progress: other bytes"
done

# A failing rank: the target stays as it was, no temporary file is left beside it, and the
# message names the rank, the file and the cause.
target=$work/out/target.txt
mkdir -p "$work/out"
check_failed() {
  local what=$1 status=$2 expected=$3
  [ "$status" -eq 1 ] || fail "$what: status $status, not 1"
  grep -q "rank [0-9]*: .*$expected" "$work/err" || fail "$what: message '$(cat "$work/err")'"
  [ "$(cat "$target")" = old ] || fail "$what: the target changed"
  [ "$(ls -A "$work/out")" = target.txt ] || fail "$what: left $(ls -A "$work/out")"
}
echo old >"$target"
status=0
mpi 3 uniq "$f1" "$work/missing.txt" -o "$target" 2>"$work/err" || status=$?
check_failed "a missing input" "$status" "missing.txt: No such file"
# Ranks whose offset lies past the limit fail their write (SIGXFSZ ignored makes it an error);
# the limit holds inside the ranks only, since mpirun keeps files of its own, and over TCP, since
# shared memory between ranks is a file too.
seq 1 150000 >"$work/numbers.txt"
status=0
OMPI_MCA_btl=self,tcp mpi_run 3 bash -c 'ulimit -f 600 && trap "" XFSZ && exec "$0" "$@"' "$linetool" \
  uniq "$work/numbers.txt" -o "$target" --tmp "$work/out" 2>"$work/err" || status=$?
check_failed "a file-size limit" "$status" "Cannot write file $target"

# A device that takes no bytes: the first rank, which writes it, names it and the cause.
status=0
mpi 3 uniq "$f1" -o /dev/full 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "a full device: status $status, not 1"
grep -q "rank 0: Cannot write file /dev/full: No space left" "$work/err" ||
  fail "a full device: message '$(cat "$work/err")'"

# A named pipe takes the bytes in rank order.
mkfifo "$work/pipe"
"$linetool" uniq --order sorted "$f2" -o "$work/expected"
cat "$work/pipe" >"$work/got" &
reader=$!
mpi 3 uniq --order sorted "$f2" -o "$work/pipe" || fail "a named pipe on 3 ranks"
wait "$reader"
cmp -s "$work/expected" "$work/got" || fail "a named pipe on 3 ranks: other bytes"

# A file the user may write in a folder the user may not is written in place once every rank's
# result is whole, with the one-process notice; a failing rank leaves it as it was. Permissions do
# not stop root.
if [ "$(id -u)" -ne 0 ]; then
  locked=$work/locked
  mkdir "$locked"
  echo old >"$locked/target.txt"
  chmod 555 "$locked"
  "$linetool" uniq --order input -c "$f1" "$f2" -o "$work/expected" --memory 32M
  for ranks in 2 4; do
    mpi "$ranks" uniq --order input -c "$f1" "$f2" -o "$locked/target.txt" --memory 32M \
      2>"$work/err" || fail "a locked folder on $ranks ranks: $(cat "$work/err")"
    cmp -s "$work/expected" "$locked/target.txt" || fail "a locked folder on $ranks ranks: other bytes"
    grep -q "not replaced atomically" "$work/err" || fail "a locked folder: no notice"
    [ "$(ls -A "$locked")" = target.txt ] || fail "a locked folder: left $(ls -A "$locked")"
  done
  chmod 755 "$locked"
  echo old >"$locked/target.txt"
  chmod 555 "$locked"
  status=0
  mpi 3 uniq "$f1" "$work/missing.txt" -o "$locked/target.txt" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] && grep -q "rank [0-9]*: .*missing.txt: No such file" "$work/err" ||
    fail "a locked folder and a missing input: status $status, message '$(cat "$work/err")'"
  [ "$(cat "$locked/target.txt")" = old ] || fail "a locked folder and a missing input: the target changed"
  chmod 755 "$locked"
fi

# An interrupted job, at a few moments of its run, leaves the target as it was or replaced whole,
# and nothing beside it.
seq 1 3000000 >"$work/long.txt"
"$linetool" uniq "$work/long.txt" -o "$work/long.expected"
for moment in 0.5 1 1.5 2; do
  mpi 3 uniq "$work/long.txt" -o "$target" --tmp "$work/out" 2>/dev/null &
  job=$!
  sleep "$moment"
  kill -TERM "$job" 2>/dev/null || true  # it may be done already
  status=0
  wait "$job" || status=$?
  if [ "$status" -eq 0 ]; then  # done before the signal
    echo old >"$target"
    continue
  fi
  [ "$(cat "$target")" = old ] || cmp -s "$target" "$work/long.expected" ||
    fail "a job interrupted after ${moment}s left the target part written"
  echo old >"$target"
  [ "$(ls -A "$work/out")" = target.txt ] || fail "a job interrupted after ${moment}s left $(ls -A "$work/out")"
done

[ "$failures" -eq 0 ] || exit 1
echo "all agree"
