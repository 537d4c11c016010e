// Plain, slow versions of the line tools' text rules, written apart from the code under test so
// that the fuzz targets have something independent to compare with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Lines end at CR LF, a lone CR or a lone LF; the text ends at its first NUL; a final break
// gives no empty last line.
inline std::vector<std::string> SplitLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      line += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

inline std::string Trimmed(const std::string& line) {
  const auto kept = [](char c) { return static_cast<unsigned char>(c) > ' '; };
  std::size_t begin = 0;
  while (begin < line.size() && !kept(line[begin])) ++begin;
  std::size_t end = line.size();
  while (end > begin && !kept(line[end - 1])) --end;
  return line.substr(begin, end - begin);
}

inline std::string Lowered(std::string line) {
  for (char& c : line)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return line;
}

}  // namespace fuzz
