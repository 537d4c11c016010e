// Text compressed as linetool compresses its .gz and .zst outputs, for inputs that are read
// decompressed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "linetools/engine/Compressor.h"

namespace testsupport {

// `name` ends in .gz or .zst and chooses the format.
inline std::string CompressedAs(const std::string& name, std::string_view text) {
  struct Collected : linecore::ByteSink {
    std::string bytes;
    void Write(const char* data, std::size_t size) override { bytes.append(data, size); }
  } sink;
  const auto compressor = lineengine::CompressorFor(name, sink);
  compressor->Write(text.data(), text.size());
  compressor->Finish();
  return sink.bytes;
}

}  // namespace testsupport
