/*
 * Turns a file descriptor into a stream of text bytes, decompressing gzip, zstd, xz or bzip2 when
 * the first bytes show that format. The sources form a chain in which each owns the one below: the
 * descriptor is read at the bottom, the bytes used to tell the format are replayed above it, and a
 * decoder, if needed, sits on top and pulls compressed chunks as it runs out. A read of 0 bytes
 * means the end all along the chain, so a decoder gives it only after a complete stream. Damaged
 * or cut-off data is thrown as an error naming the file.
 */
#include "linetools/engine/ByteSource.h"

#include <bzlib.h>
#include <lzma.h>
#include <poll.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "os/FileError.h"

namespace lineengine {

namespace {

// How long a wait on a pipe lasts before the stop flag is looked at again.
constexpr int kStopCheckMilliseconds = 100;
constexpr std::size_t kCompressedChunk = std::size_t{256} << 10;
// The longest magic number looked for.
constexpr std::size_t kHeadSize = 6;

// For failures that have no errno, worded like the errors of a failed read.
os::FileError Damaged(const std::string& name, const std::string& cause) {
  return os::FileError("Cannot read file " + name + ": " + cause, name);
}

// The bytes read to tell the format, then the rest of the descriptor.
class HeadThenRest : public ByteSource {
 public:
  HeadThenRest(std::unique_ptr<ByteSource> rest, std::vector<char> head)
      : rest_(std::move(rest)), head_(std::move(head)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    // One read never mixes the head with the rest, so it may return less than asked: with a 6-byte
    // head and a size of 4, reads give 4, then 2, then bytes from the source below.
    if (used_ < head_.size()) {
      const std::size_t n = std::min(size, head_.size() - used_);
      std::memcpy(buffer, head_.data() + used_, n);
      used_ += n;
      return n;
    }
    return rest_->Read(buffer, size);
  }
  bool Ready() const override { return used_ < head_.size() || rest_->Ready(); }

 private:
  std::unique_ptr<ByteSource> rest_;
  std::vector<char> head_;
  std::size_t used_ = 0;
};

// What the decoders share: compressed bytes in, a cut-off stream told apart from its end.
class Decoder : public ByteSource {
 public:
  Decoder(std::unique_ptr<ByteSource> input, std::string name, const char* format)
      : input_(std::move(input)), name_(std::move(name)), format_(format), in_(kCompressedChunk) {}

  // Loops because a step may use up input, such as a header, without making any output, and
  // returning 0 then would look like the end of the text.
  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      // Refills only once the last chunk is used up, since `next_` points into `in_`. The end is
      // remembered, so the input is not read again after it.
      if (available_ == 0 && !inputOver_) {
        available_ = input_->Read(in_.data(), in_.size());
        next_ = in_.data();
        inputOver_ = available_ == 0;
      }
      // Runs even with no input left: the decoder may still hold output that did not fit the last
      // buffer.
      const std::size_t made = Step(buffer, size);
      if (made > 0) return made;
      // Nothing made and nothing left to read: either the end of a whole stream or a cut in the
      // middle of one.
      if (available_ == 0 && inputOver_) {
        if (!AtStreamEnd())
          throw Damaged(name_, std::string("the ") + format_ + " data is cut off");
        return 0;
      }
    }
  }

 protected:
  // Decodes some of `available_` bytes from `next_` into the buffer; moves both on.
  virtual std::size_t Step(char* buffer, std::size_t size) = 0;
  // True when the data read so far ends a whole stream (or there was none).
  virtual bool AtStreamEnd() const = 0;
  [[noreturn]] void Fail(const std::string& cause) const {
    throw Damaged(name_, std::string("damaged ") + format_ + " data (" + cause + ")");
  }

  std::unique_ptr<ByteSource> input_;
  std::string name_;
  const char* format_;
  std::vector<char> in_;
  // The part of `in_` not yet decoded, `available_` bytes long; a step that moved one without the
  // other would repeat or skip input.
  const char* next_ = nullptr;
  std::size_t available_ = 0;
  bool inputOver_ = false;
};

class GzipDecoder : public Decoder {
 public:
  GzipDecoder(std::unique_ptr<ByteSource> input, std::string name)
      : Decoder(std::move(input), std::move(name), "gzip") {
    // 15 + 16: a gzip wrapper only.
    if (inflateInit2(&stream_, 15 + 16) != Z_OK) throw std::bad_alloc();
  }
  ~GzipDecoder() override { inflateEnd(&stream_); }

 private:
  std::size_t Step(char* buffer, std::size_t size) override {
    // Also reached when the file is simply over after a member. Then inflate gets no input,
    // `started_` stays false, and AtStreamEnd still reports a proper end.
    if (ended_) {
      // Members may follow one another; anything else after the end is damage.
      inflateReset(&stream_);
      ended_ = false;
      started_ = false;
    }
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next_));
    stream_.avail_in = static_cast<uInt>(available_);
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    // zlib counts in 32 bits, so a larger buffer is filled over several reads rather than having
    // its size cut short by the cast.
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    const int result = inflate(&stream_, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible, for want of input or room; Read works
    // out whether the data was cut off.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
      Fail(stream_.msg ? stream_.msg : "inflate failed");
    // Set once a byte of the member is consumed: from then until Z_STREAM_END, running out of
    // input means a cut-off file.
    if (stream_.avail_in != available_) started_ = true;
    ended_ = result == Z_STREAM_END;
    next_ = reinterpret_cast<const char*>(stream_.next_in);
    available_ = stream_.avail_in;
    return static_cast<std::size_t>(reinterpret_cast<char*>(stream_.next_out) - buffer);
  }
  bool AtStreamEnd() const override { return ended_ || !started_; }

  z_stream stream_{};
  bool started_ = false;
  bool ended_ = false;
};

class ZstdDecoder : public Decoder {
 public:
  ZstdDecoder(std::unique_ptr<ByteSource> input, std::string name)
      : Decoder(std::move(input), std::move(name), "zstd"), stream_(ZSTD_createDStream()) {
    if (stream_ == nullptr) throw std::bad_alloc();
  }
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }

 private:
  std::size_t Step(char* buffer, std::size_t size) override {
    ZSTD_inBuffer in{next_, available_, 0};
    ZSTD_outBuffer out{buffer, size, 0};
    // Returns 0 when a frame is fully decoded and handed out, and otherwise a hint of how much
    // more input it expects.
    const std::size_t result = ZSTD_decompressStream(stream_, &out, &in);
    if (ZSTD_isError(result)) Fail(ZSTD_getErrorName(result));
    // Asked again after a frame's end, the decoder awaits a next frame that need not come.
    if (in.pos > 0 || out.pos > 0) frameOpen_ = result != 0;
    next_ += in.pos;
    available_ -= in.pos;
    return out.pos;
  }
  bool AtStreamEnd() const override { return !frameOpen_; }

  ZSTD_DStream* stream_;
  bool frameOpen_ = false;
};

class XzDecoder : public Decoder {
 public:
  XzDecoder(std::unique_ptr<ByteSource> input, std::string name)
      : Decoder(std::move(input), std::move(name), "xz") {
    // UINT64_MAX sets no memory limit, so a file packed with a large dictionary still opens.
    // LZMA_CONCATENATED has the library itself go on from one stream to the next.
    if (lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
      throw std::bad_alloc();
  }
  ~XzDecoder() override { lzma_end(&stream_); }

 private:
  std::size_t Step(char* buffer, std::size_t size) override {
    stream_.next_in = reinterpret_cast<const uint8_t*>(next_);
    stream_.avail_in = available_;
    stream_.next_out = reinterpret_cast<uint8_t*>(buffer);
    stream_.avail_out = size;
    // With concatenated streams the decoder learns of the end only when told the input is over.
    const lzma_ret result = lzma_code(&stream_, inputOver_ ? LZMA_FINISH : LZMA_RUN);
    // Comes only after the last stream, so unlike in the gzip and bzip2 decoders `ended_` is never
    // cleared.
    if (result == LZMA_STREAM_END) {
      ended_ = true;
    } else if (result != LZMA_OK && result != LZMA_BUF_ERROR) {
      Fail("code " + std::to_string(static_cast<int>(result)));
    }
    next_ = reinterpret_cast<const char*>(stream_.next_in);
    available_ = stream_.avail_in;
    return size - stream_.avail_out;
  }
  bool AtStreamEnd() const override { return ended_; }

  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ended_ = false;
};

class Bzip2Decoder : public Decoder {
 public:
  Bzip2Decoder(std::unique_ptr<ByteSource> input, std::string name)
      : Decoder(std::move(input), std::move(name), "bzip2") {
    Start();
  }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

 private:
  // bzlib has no reset call, so each stream needs a fresh start, after BZ2_bzDecompressEnd has
  // released the one before. The cleared struct selects the library's default allocator.
  void Start() {
    stream_ = bz_stream{};
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw std::bad_alloc();
  }
  std::size_t Step(char* buffer, std::size_t size) override {
    if (ended_) {
      // Streams may follow one another, as bzip2 writes them for concatenated files.
      BZ2_bzDecompressEnd(&stream_);
      Start();
      ended_ = false;
      started_ = false;
    }
    stream_.next_in = const_cast<char*>(next_);
    stream_.avail_in = static_cast<unsigned>(available_);
    stream_.next_out = buffer;
    // The same cap as for gzip, as this count is 32 bits wide too.
    stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    // Gives BZ_OK when it merely runs out of input, so there is no counterpart here to zlib's
    // Z_BUF_ERROR.
    const int result = BZ2_bzDecompress(&stream_);
    if (result != BZ_OK && result != BZ_STREAM_END) Fail("code " + std::to_string(result));
    if (stream_.avail_in != available_) started_ = true;
    ended_ = result == BZ_STREAM_END;
    next_ = stream_.next_in;
    available_ = stream_.avail_in;
    return static_cast<std::size_t>(stream_.next_out - buffer);
  }
  // `started_` is false between streams, which lets a file end right after one.
  bool AtStreamEnd() const override { return ended_ || !started_; }

  bz_stream stream_{};
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace

DescriptorSource::DescriptorSource(int fd, std::string name, const StopFlag* stop)
    : fd_(fd), name_(std::move(name)), stop_(stop) {}

// Waits in slices of 100 ms, so a raised stop flag is noticed even while a pipe stays silent.
std::size_t DescriptorSource::Read(char* buffer, std::size_t size) {
  for (;;) {
    if (stop_) stop_->ThrowIfRaised();
    pollfd wait{fd_, POLLIN, 0};
    const int ready = poll(&wait, 1, kStopCheckMilliseconds);
    // Other poll failures go on to the read, whose errno then names the cause.
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    const ssize_t got = read(fd_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    // EAGAIN can come from a non-blocking descriptor despite the poll, and means waiting again.
    if (errno != EINTR && errno != EAGAIN) throw os::FileError::CannotRead(name_, errno);
  }
}

// Anything but a timeout counts as ready, a hang-up or an error included, since a read would then
// not wait for data.
bool DescriptorSource::Ready() const {
  pollfd wait{fd_, POLLIN, 0};
  return poll(&wait, 1, 0) != 0;
}

Compression CompressionOf(const unsigned char* head, std::size_t size) {
  const auto starts = [&](std::initializer_list<unsigned char> magic) {
    // The size is checked first, so a short head is not read past its end: a file holding just
    // "BZ" is plain text.
    return size >= magic.size() && std::equal(magic.begin(), magic.end(), head);
  };
  if (starts({0x1F, 0x8B})) return Compression::Gzip;
  if (starts({0x28, 0xB5, 0x2F, 0xFD})) return Compression::Zstd;
  if (starts({0xFD, '7', 'z', 'X', 'Z', 0x00})) return Compression::Xz;
  if (starts({'B', 'Z', 'h'})) return Compression::Bzip2;
  return Compression::None;
}

std::unique_ptr<ByteSource> OpenText(int fd, const std::string& name, const StopFlag* stop) {
  auto plain = std::make_unique<DescriptorSource>(fd, name, stop);
  std::vector<char> head(kHeadSize);
  std::size_t got = 0;
  // A pipe may hand over fewer bytes than asked for, so one read could miss part of the magic
  // number.
  while (got < head.size()) {
    const std::size_t n = plain->Read(head.data() + got, head.size() - got);
    if (n == 0) break;
    got += n;
  }
  // Without this a 3-byte file would be replayed with three NUL bytes after its text.
  head.resize(got);
  const Compression format =
      CompressionOf(reinterpret_cast<const unsigned char*>(head.data()), head.size());
  // Bytes taken from a pipe cannot be put back, so they are replayed ahead of the rest, for plain
  // text and decoders alike.
  std::unique_ptr<ByteSource> source =
      std::make_unique<HeadThenRest>(std::move(plain), std::move(head));
  switch (format) {
    case Compression::Gzip:
      return std::make_unique<GzipDecoder>(std::move(source), name);
    case Compression::Zstd:
      return std::make_unique<ZstdDecoder>(std::move(source), name);
    case Compression::Xz:
      return std::make_unique<XzDecoder>(std::move(source), name);
    case Compression::Bzip2:
      return std::make_unique<Bzip2Decoder>(std::move(source), name);
    case Compression::None:
      break;
  }
  return source;
}

}  // namespace lineengine
