// The byte sink a page is saved into: a block of memory or a file.
#pragma once

#include <QtGlobal>

namespace pagewell {

class Stream {
 public:
  virtual ~Stream() = default;
  // Writes all the bytes at the current position and moves past them; throws BrowserError when
  // they cannot all be written.
  virtual void Write(const char* data, qsizetype size) = 0;
};

}  // namespace pagewell
