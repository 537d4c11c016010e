// Keywords as typed (UTF-8) turned into the bytes the filter by keywords looks for: the lists are
// GB2312 files as often as UTF-8 ones, so a keyword is looked for in either encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linecore {

// Which bytes of a keyword are looked for: its UTF-8 bytes, its GB18030 bytes (GB2312's superset),
// or both.
enum class KeywordEncoding { Utf8, Gb18030, Both };

// "utf8", "gb18030" or "both"; nothing for any other name.
std::optional<KeywordEncoding> ParseKeywordEncoding(std::string_view name);

// The byte strings to look for, keyword by keyword in order: each lower-cased (ASCII, byte-wise,
// as the lines it is compared with are) in the encodings asked for, a form given once when both
// encodings give the same bytes (a keyword of ASCII only). A keyword that is no valid UTF-8 is
// looked for as its own bytes in either encoding.
std::vector<std::string> KeywordSearchForms(const std::vector<std::string>& keywords,
                                            KeywordEncoding encoding);

}  // namespace linecore
