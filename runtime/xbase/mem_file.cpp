#include "runtime/xbase/mem_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "runtime/base/coding.h"
#include "runtime/base/text.h"
#include "runtime/base/unique_fd.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/memvars.h"

namespace varno {

namespace {

// An entry: name (NUL-terminated), type letter with the high bit set, a number's width and
// decimals (a character value's length, u16, in their place), then its data.
constexpr size_t kEntrySize = 32;
constexpr size_t kNameSize = 11;
constexpr size_t kTypeOffset = 11;
constexpr size_t kLengthOffset = 16;
constexpr size_t kDecimalsOffset = 17;
constexpr size_t kNumberSize = 8;  // numbers and dates: a double
constexpr uint8_t kTypeMask = 0x7F;
constexpr uint8_t kEndMarker = 0x1A;
// Memory-variable files are small; anything larger is not one.
constexpr size_t kMaxFileSize = 16 << 20;

bool ValidName(std::string_view name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Parses one entry at `p` (with `left` bytes from there); returns the bytes it used, or 0
// when the entry is malformed.
size_t ParseEntry(const uint8_t* p, size_t left, MemEntry& out) {
  if (left < kEntrySize) return 0;
  size_t name_length = 0;
  while (name_length < kNameSize && p[name_length] != 0) ++name_length;
  if (name_length == kNameSize) return 0;  // the name must end with a NUL
  std::string name(reinterpret_cast<const char*>(p), name_length);
  if (!ValidName(name)) return 0;
  out.name = ToUpper(name);
  char type = static_cast<char>(p[kTypeOffset] & kTypeMask);
  int width = p[kLengthOffset];
  int decimals = p[kDecimalsOffset];
  const uint8_t* data = p + kEntrySize;
  left -= kEntrySize;
  switch (type) {
    case 'C': {
      size_t length = DecodeFixed16(p + kLengthOffset);
      if (length > left) return 0;
      size_t text_length = 0;
      while (text_length < length && data[text_length] != 0) ++text_length;
      out.value = Value::Char(std::string(reinterpret_cast<const char*>(data), text_length));
      return kEntrySize + length;
    }
    case 'N': {
      if (left < kNumberSize) return 0;
      double n = DecodeDouble(data);
      if (!std::isfinite(n)) return 0;
      out.value = Value::Number(n, width > 0 ? width : Value::kDefaultWidth, decimals);
      return kEntrySize + kNumberSize;
    }
    case 'D': {
      if (left < kNumberSize) return 0;
      double day = DecodeDouble(data);
      // Day numbers outside years 1 to 9999 (0, or the huge mark some writers use) are
      // the empty date.
      bool valid = std::isfinite(day) && day >= 1721426 && day <= 5373484;
      out.value = Value::Date(valid ? static_cast<int32_t>(day) : 0);
      return kEntrySize + kNumberSize;
    }
    case 'L':
      if (left < 1) return 0;
      out.value = Value::Logical(data[0] != 0);
      return kEntrySize + 1;
    default:
      return 0;
  }
}

}  // namespace

Result<std::vector<MemEntry>> ReadMemFile(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return Status::Error(std::strerror(errno));
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return Status::Error(std::strerror(errno));
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
    return Status::Error("not a memory-variable file");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  if (ReadAt(fd.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    return Status::Error("read error");
  }
  std::vector<MemEntry> entries;
  size_t at = 0;
  while (at < bytes.size() && bytes[at] != kEndMarker) {
    MemEntry e;
    size_t used = ParseEntry(bytes.data() + at, bytes.size() - at, e);
    if (used == 0) return Status::Error("malformed memory-variable file");
    entries.push_back(std::move(e));
    at += used;
  }
  return entries;
}

Status RestoreFrom(Core& rt, const std::string& path, const std::vector<std::string>& only) {
  std::string resolved = rt.files.Resolve(path).value_or(path);
  errno = 0;  // a malformed file leaves it 0: no file operation failed
  Result<std::vector<MemEntry>> entries = ReadMemFile(resolved);
  if (!entries.ok()) {
    if (errno != 0) rt.files.SetErrno(errno);
    return entries.status();
  }
  for (MemEntry& e : *entries) {
    if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& n) {
          return Memvars::Normalize(n) == Memvars::Normalize(e.name);
        })) {
      continue;
    }
    rt.vars.Set(e.name, std::move(e.value));
  }
  return Status();
}

}  // namespace varno
