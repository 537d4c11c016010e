// A keyword's GB18030 bytes through the C library's iconv, and its search forms.
#include "linetools/core/KeywordEncodings.h"

#include <iconv.h>

#include <cerrno>

#include "linetools/core/TextOps.h"

namespace linecore {

namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (Valid()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // The converted text; nothing when the input is not valid in the source encoding.
  std::optional<std::string> Convert(std::string_view text) {
    std::string input(text);
    // GB18030 takes at most 4 bytes for a character that UTF-8 writes in 3 or 4.
    std::string output(text.size() * 2 + 4, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // a fresh start for every keyword
    while (inLeft > 0) {
      if (iconv(handle_, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) continue;
      if (errno != E2BIG) return std::nullopt;
      const std::size_t written = output.size() - outLeft;
      output.resize(output.size() * 2);
      out = output.data() + written;
      outLeft = output.size() - written;
    }
    if (iconv(handle_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
      return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
  }

 private:
  iconv_t handle_;
};

bool IsAscii(std::string_view text) {
  for (const char byte : text)
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  return true;
}

}  // namespace

std::optional<KeywordEncoding> ParseKeywordEncoding(std::string_view name) {
  if (name == "utf8") return KeywordEncoding::Utf8;
  if (name == "gb18030") return KeywordEncoding::Gb18030;
  if (name == "both") return KeywordEncoding::Both;
  return std::nullopt;
}

std::vector<std::string> KeywordSearchForms(const std::vector<std::string>& keywords,
                                            KeywordEncoding encoding) {
  Converter toGb18030("GB18030", "UTF-8");
  std::vector<std::string> forms;
  for (const std::string& keyword : keywords) {
    std::optional<std::string> gb18030;
    if (!IsAscii(keyword) && toGb18030.Valid()) gb18030 = toGb18030.Convert(keyword);
    // Lines are lower-cased byte by byte, second bytes of double-byte characters included, so
    // each form is lower-cased in its own encoding's bytes.
    std::string utf8 = keyword;
    LowerAscii(utf8);
    if (!gb18030) {
      forms.push_back(std::move(utf8));
      continue;
    }
    LowerAscii(*gb18030);
    if (encoding != KeywordEncoding::Gb18030) forms.push_back(std::move(utf8));
    if (encoding != KeywordEncoding::Utf8) forms.push_back(std::move(*gb18030));
  }
  return forms;
}

}  // namespace linecore
