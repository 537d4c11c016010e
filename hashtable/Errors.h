// The errors the table and its buckets raise, with the messages users have always seen.
#pragma once

#include <stdexcept>

// An index outside a list's entries.
class EListError : public std::out_of_range {
 public:
  explicit EListError(int Index);
};

// A broken precondition inside the table; the message names the check's source file and line.
class EAssertionFailed : public std::logic_error {
 public:
  EAssertionFailed(const char* File, int Line);
};
