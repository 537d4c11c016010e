// Uniqline's whole job without its window, for timing against other tools: load the file,
// de-duplicate its lines, save the result.
//   dedup_file IN OUT
#include <cstdio>
#include <exception>

#include "linetools/core/Deduplicate.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
    return 2;
  }
  try {
    THashTableBig table(16);
    linecore::LineList lines = linecore::LineList::LoadFromFile(argv[1]);
    linecore::DeduplicateLines(lines, table, nullptr);
    linecore::SaveKeys(table, argv[2]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
  return 0;
}
