// A stream over a block of memory that starts zero-filled at a given size and grows as writes
// pass its end; the block and the write position stay readable after the writes.
#pragma once

#include <QByteArray>

#include "editor/Stream.h"

namespace pagewell {

class MemoryStream : public Stream {
 public:
  explicit MemoryStream(qsizetype initialSize);

  void Write(const char* data, qsizetype size) override;

  // The whole block, written bytes first, then whatever the block held beyond them.
  const QByteArray& Block() const { return block_; }
  qsizetype Position() const { return position_; }
  // The written bytes up to the first zero byte, if one comes before the write position.
  QByteArray TextUpToZero() const;

 private:
  QByteArray block_;
  qsizetype position_ = 0;
};

}  // namespace pagewell
