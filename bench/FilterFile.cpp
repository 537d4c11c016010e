// Linesift's runs without its window, for timing against other tools: load, filter, save.
//   filter_file file FILE1 FILE2 OUT      file 1's lines that are not in file 2
//   filter_file keywords FILE1 KEYWORDS OUT  file 1's lines without any keyword of the list
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "linetools/core/Filter.h"

namespace {

using linecore::LineList;

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s file FILE1 FILE2 OUT | keywords FILE1 KEYWORDS OUT\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const bool byFile = mode == "file" && argc == 5;
  const bool byKeywords = mode == "keywords" && argc == 5;
  if (!byFile && !byKeywords) return Usage(argv[0]);
  try {
    THashTableBig table(16);
    linecore::ResultList results;
    if (byFile) {
      LineList file2 = LineList::LoadFromFile(argv[3]);
      linecore::AddTrimmedLines(file2, table, nullptr);
      file2 = LineList();
      LineList file1 = LineList::LoadFromFile(argv[2]);
      linecore::KeepLinesNotInTable(file1, table, results, nullptr);
    } else {
      std::vector<std::string> keywords;
      for (const std::string_view keyword : LineList::LoadFromFile(argv[3]))
        keywords.emplace_back(keyword);
      linecore::DropBlankKeywords(keywords);
      LineList file1 = LineList::LoadFromFile(argv[2]);
      linecore::KeepLinesWithoutKeywords(file1, linecore::KeywordSetFor(keywords, file1), results,
                                         nullptr);
    }
    results.Save(argv[argc - 1]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
  return 0;
}
