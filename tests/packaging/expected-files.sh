# The files an install puts under its prefix for the given programs, relative to the prefix,
# sorted; sourced by the install and package checks.
icon_sizes=(16 22 24 32 48 64 128 256)
window_programs=(uniqline linesift pagewell)

is_window_program() {
  local program
  for program in "${window_programs[@]}"; do [ "$program" = "$1" ] && return 0; done
  return 1
}

expected_files() {
  local program size id
  {
    echo share/doc/corvane-tools/copyright
    echo share/doc/corvane-tools/changelog.gz
    for program in "$@"; do
      id=example.corvane.$program
      echo "bin/$program"
      echo "share/man/man1/$program.1.gz"
      echo "share/metainfo/$id.metainfo.xml"
      is_window_program "$program" || continue
      echo "share/applications/$id.desktop"
      echo "share/icons/hicolor/scalable/apps/$id.svg"
      for size in "${icon_sizes[@]}"; do
        echo "share/icons/hicolor/${size}x${size}/apps/$id.png"
      done
    done
  } | LC_ALL=C sort
}
