#ifndef VARNO_RUNTIME_BASE_UNIQUE_FD_H_
#define VARNO_RUNTIME_BASE_UNIQUE_FD_H_

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace varno {

// Owns a file descriptor and closes it when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Holds an exclusive advisory lock (flock) on a file while it lives. Other writers hold
// it only for one write, so waiting about kPatience for it is plenty; a program that
// keeps it longer makes the lock fail (held() false) rather than hang.
class FileLock {
 public:
  static constexpr int kPatienceMs = 5000;

  explicit FileLock(int fd) : fd_(fd) {
    for (int waited = 0;; waited += kStepMs) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kPatienceMs) break;
      usleep(kStepMs * 1000);
    }
    fd_ = -1;
  }
  ~FileLock() {
    if (fd_ >= 0) flock(fd_, LOCK_UN);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  static constexpr int kStepMs = 2;
  int fd_;
};

// Reads exactly n bytes at offset unless the file ends first; returns the count read,
// or -1 on an error (errno set).
inline ssize_t ReadAt(int fd, void* buf, size_t n, off_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, static_cast<char*>(buf) + done, n - done, offset + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

// Writes all n bytes at offset; false on an error (errno set).
inline bool WriteAt(int fd, const void* buf, size_t n, off_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = pwrite(fd, static_cast<const char*>(buf) + done, n - done, offset + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace varno

#endif  // VARNO_RUNTIME_BASE_UNIQUE_FD_H_
