// The failure of a browser operation; its message describes what failed, for the error box.
#pragma once

#include <QString>

#include <stdexcept>

namespace pagewell {

class BrowserError : public std::runtime_error {
 public:
  explicit BrowserError(const QString& description)
      : std::runtime_error(description.toStdString()) {}
};

}  // namespace pagewell
