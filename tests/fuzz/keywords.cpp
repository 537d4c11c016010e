// The keyword matcher against a plain search: for each line, a loop over the keywords with
// std::string::find, first over the keywords as given and lines as they are, then with the
// line tools' rules (lower-cased lines, each keyword looked for as its UTF-8 and GB18030 bytes,
// lower-cased in each, or one of them) worked out here apart from the code under test.
//
// Input: a byte choosing the encodings, a byte giving the keyword count (up to 31), the keywords,
// each after a one-byte length, then the lines, separated by LF only, so that CR and NUL bytes
// stand inside them.
#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linetools/core/KeywordEncodings.h"
#include "linetools/core/KeywordSet.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/ReferenceLines.h"

namespace {

using linecore::KeywordEncoding;

bool AnyOccursIn(const std::vector<std::string>& keywords, std::string_view line) {
  return std::any_of(keywords.begin(), keywords.end(), [&](const std::string& keyword) {
    return !keyword.empty() && line.find(keyword) != std::string_view::npos;
  });
}

// The keyword's GB18030 bytes, or nothing when it is no valid UTF-8 (or the conversion is missing).
std::optional<std::string> Gb18030Of(const std::string& keyword) {
  const iconv_t converter = iconv_open("GB18030", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string input = keyword;
  std::string output(4 * keyword.size() + 16, '\0');  // 4 bytes at most for each character
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* out = output.data();
  std::size_t outLeft = output.size();
  const bool converted =
      iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) &&
      iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
  iconv_close(converter);
  if (!converted) return std::nullopt;
  output.resize(output.size() - outLeft);
  return output;
}

// The byte strings a keyword is looked for as: ASCII keywords and those that are no valid UTF-8
// as their own bytes, others in the encodings asked for; each lower-cased byte by byte.
std::vector<std::string> SearchForms(const std::vector<std::string>& keywords,
                                     KeywordEncoding encoding) {
  std::vector<std::string> forms;
  for (const std::string& keyword : keywords) {
    const bool ascii = std::all_of(keyword.begin(), keyword.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::optional<std::string> gb18030 = ascii ? std::nullopt : Gb18030Of(keyword);
    if (!gb18030 || encoding != KeywordEncoding::Gb18030) forms.push_back(fuzz::Lowered(keyword));
    if (gb18030 && encoding != KeywordEncoding::Utf8) forms.push_back(fuzz::Lowered(*gb18030));
  }
  return forms;
}

std::vector<std::string> SplitAtLf(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t begin = 0; begin <= text.size();) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    lines.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  static constexpr KeywordEncoding kEncodings[] = {KeywordEncoding::Utf8, KeywordEncoding::Gb18030,
                                                   KeywordEncoding::Both};
  const KeywordEncoding encoding = kEncodings[input.Byte() % 3];
  std::vector<std::string> keywords(input.Byte() % 32);
  for (std::string& keyword : keywords) keyword = input.ShortString();
  const std::vector<std::string> lines = SplitAtLf(input.Bytes(size));

  const linecore::KeywordSet asGiven(keywords);
  const std::vector<std::string> forms = SearchForms(keywords, encoding);
  const linecore::KeywordSet withRules(linecore::KeywordSearchForms(keywords, encoding));
  for (const std::string& line : lines) {
    FUZZ_CHECK(asGiven.OccursIn(line) == AnyOccursIn(keywords, line));
    const std::string lowered = fuzz::Lowered(line);
    FUZZ_CHECK(withRules.OccursIn(lowered) == AnyOccursIn(forms, lowered));
  }
  return 0;
}
