/*
 * Compresses a byte stream as it is written and passes the result to a target sink in chunks, as
 * gzip or zstd according to the ending of the path. Both compressors keep input back between
 * calls, so Finish must follow the last Write: the destructors only free the library's state. The
 * target is held by reference and must outlive the compressor.
 */
#include "linetools/engine/Compressor.h"

#include <zlib.h>
#include <zstd.h>

#include <new>
#include <vector>

namespace lineengine {

namespace {

constexpr std::size_t kOutChunk = std::size_t{256} << 10;

class GzipCompressor : public Compressor {
 public:
  explicit GzipCompressor(linecore::ByteSink& target) : target_(target), out_(kOutChunk) {
    // 15 + 16: a gzip wrapper; level 6 as gzip's default.
    if (deflateInit2(&stream_, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
  }
  ~GzipCompressor() override { deflateEnd(&stream_); }
  void Write(const char* data, std::size_t size) override {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream_.avail_in = static_cast<uInt>(size);
    Run(Z_NO_FLUSH);
  }
  void Finish() override { Run(Z_FINISH); }

 private:
  // A full chunk may mean more output is waiting, so deflate is called again until it leaves room:
  // 600 KiB of output goes out as 256, 256 and 88. Z_FINISH also repeats until the stream's end is
  // reported.
  void Run(int flush) {
    int result;
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
      stream_.avail_out = static_cast<uInt>(out_.size());
      result = deflate(&stream_, flush);
      target_.Write(out_.data(), out_.size() - stream_.avail_out);
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  }

  linecore::ByteSink& target_;
  std::vector<char> out_;
  z_stream stream_{};
};

class ZstdCompressor : public Compressor {
 public:
  explicit ZstdCompressor(linecore::ByteSink& target)
      : target_(target), out_(kOutChunk), stream_(ZSTD_createCStream()) {
    if (stream_ == nullptr || ZSTD_isError(ZSTD_initCStream(stream_, 3))) throw std::bad_alloc();
  }
  ~ZstdCompressor() override { ZSTD_freeCStream(stream_); }
  void Write(const char* data, std::size_t size) override {
    ZSTD_inBuffer in{data, size, 0};
    while (in.pos < in.size) Run(&in, ZSTD_e_continue);
  }
  void Finish() override {
    ZSTD_inBuffer in{nullptr, 0, 0};
    // The result is what zstd still has to flush; only 0 means the frame is complete.
    while (Run(&in, ZSTD_e_end) != 0) {
    }
  }

 private:
  std::size_t Run(ZSTD_inBuffer* in, ZSTD_EndDirective mode) {
    ZSTD_outBuffer out{out_.data(), out_.size(), 0};
    const std::size_t left = ZSTD_compressStream2(stream_, &out, in, mode);
    if (ZSTD_isError(left)) throw std::bad_alloc();
    target_.Write(out_.data(), out.pos);
    return left;
  }

  linecore::ByteSink& target_;
  std::vector<char> out_;
  ZSTD_CStream* stream_;
};

}  // namespace

// The match is case-sensitive: "a.gz" gets gzip, "a.GZ" null.
std::unique_ptr<Compressor> CompressorFor(const std::string& path, linecore::ByteSink& target) {
  if (path.ends_with(".gz")) return std::make_unique<GzipCompressor>(target);
  if (path.ends_with(".zst")) return std::make_unique<ZstdCompressor>(target);
  return nullptr;
}

}  // namespace lineengine
