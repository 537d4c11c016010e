# What the comparison scripts share: timing a command over several runs and printing a table
# of tools against ours. Sourced; expects $runs and $work to be set.

# Prints "median-wall-seconds median-processor-seconds peak-KiB" over the runs of one command.
measure() {
  local walls=() cpus=() peak=0
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null
    read -r wall user system kib <"$work/time"
    walls+=("$wall")
    cpus+=("$(printf '%.2f' "$(echo "$user + $system" | bc)")")
    ((kib > peak)) && peak=$kib
  done
  median() { printf '%s\n' "$@" | sort -n | sed -n "$(((runs + 1) / 2))p"; }
  printf '%s %s %s\n' "$(median "${walls[@]}")" "$(median "${cpus[@]}")" "$peak"
}

declare -A wall cpu mem
row() {
  local name=$1
  shift
  read -r "wall[$name]" "cpu[$name]" "mem[$name]" < <(measure "$@")
}

# table TITLE INPUT_BYTES OURS OTHER...: each tool's figures, and how many times ours is faster.
table() {
  local title=$1 inputs=$2 ours=$3
  shift 3
  printf '\n%s\n%-28s %8s %8s %10s %14s %12s %12s\n' "$title" tool "wall s" "cpu s" "peak MiB" \
    "x input size" "wall ratio" "cpu ratio"
  for tool in "$ours" "$@"; do
    printf '%-28s %8s %8s %10.0f %14.2f %12.2f %12.2f\n' "$tool" "${wall[$tool]}" "${cpu[$tool]}" \
      "$(echo "${mem[$tool]} / 1024" | bc -l)" "$(echo "${mem[$tool]} * 1024 / $inputs" | bc -l)" \
      "$(echo "${wall[$tool]} / ${wall[$ours]}" | bc -l)" "$(echo "${cpu[$tool]} / ${cpu[$ours]}" | bc -l)"
  done
}
