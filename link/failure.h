// SPDX-License-Identifier: GPL-3.0-or-later
// Failures of the dashboard's logic. Every event entry catches them and shows
// the error report; the message is the exact text the driver reads.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace tb {

// Base of every failure the logic raises; what() is a Windows-1251 text.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "'%s' is not a valid integer value" / "'%s' is not a valid floating point value".
class ConversionError : public Failure {
public:
    using Failure::Failure;
};

// "Unable to write to %s" with the store's path.
// Detail(), when given, says why in UTF-8 and what the driver can do.
class StoreWriteError : public Failure {
public:
    using Failure::Failure;
    StoreWriteError(const std::string& message, std::string detail)
        : Failure(message), detail_(std::move(detail)) {}
    const std::string& Detail() const { return detail_; }

private:
    std::string detail_;
};

}  // namespace tb
