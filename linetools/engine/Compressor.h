// Output written compressed: gzip or zstd data handed on to another sink.
#pragma once

#include <memory>
#include <string>

#include "linetools/core/LineFileWriter.h"

namespace lineengine {

class Compressor : public linecore::ByteSink {
 public:
  // Writes what is still held and ends the compressed data.
  virtual void Finish() = 0;
};

// A compressor for a file named *.gz or *.zst; null for any other name.
std::unique_ptr<Compressor> CompressorFor(const std::string& path, linecore::ByteSink& target);

}  // namespace lineengine
