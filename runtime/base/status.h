#ifndef VARNO_RUNTIME_BASE_STATUS_H_
#define VARNO_RUNTIME_BASE_STATUS_H_

#include <string>
#include <utility>
#include <variant>

namespace varno {

// The outcome of an operation that can fail: ok, or an error message.
// Failures the user must see go through the error protocol instead (error_protocol.h);
// Status carries failures between runtime internals and to batch mode.
class Status {
 public:
  Status() = default;
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
  bool failed_ = false;
  std::string message_;
};

// A value or the Status of a failure.
template <typename T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}         // NOLINT: implicit by design
  Result(Status status) : v_(std::move(status)) {}  // NOLINT: must not be ok

  bool ok() const { return std::holds_alternative<T>(v_); }
  const Status& status() const {
    static const Status kOk;
    return ok() ? kOk : std::get<Status>(v_);
  }
  T& value() { return std::get<T>(v_); }
  const T& value() const { return std::get<T>(v_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }

 private:
  std::variant<T, Status> v_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_BASE_STATUS_H_
