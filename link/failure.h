// Failures of the dashboard's logic. Every event entry catches them and shows
// the error report; the message is the exact text the driver reads.
#pragma once

#include <stdexcept>
#include <string>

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
class StoreWriteError : public Failure {
public:
    using Failure::Failure;
};

}  // namespace tb
