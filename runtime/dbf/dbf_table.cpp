#include "runtime/dbf/dbf_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "runtime/base/case_map.h"
#include "runtime/base/coding.h"
#include "runtime/base/cp437.h"
#include "runtime/base/date.h"
#include "runtime/base/files.h"
#include "runtime/base/number_text.h"
#include "runtime/base/text.h"
#include "runtime/base/utf8.h"
#include "runtime/dbf/dbf_dialect.h"
#include "runtime/dbf/dbf_fields.h"
#include "runtime/dbf/dbf_format.h"

namespace varno {

namespace {

// Each entry is an exact double (1e22 is the last power of ten that is), so dividing by one adds a
// single rounding.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Another program holds a lock when a shared flock cannot be had, or when a process
// holds a POSIX write lock on any part of the file.
bool LockedElsewhere(int fd) {
  struct flock probe = {};
  // A read-lock probe conflicts with write locks only, so other readers do not make the table
  // count as locked. l_start and l_len stay 0, which covers the whole file.
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  if (fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
  // A writer of this runtime holds its lock only while it appends: wait that out.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
      // The shared lock is just a test and is dropped at once; an open table holds no flock
      // between calls to this code.
      flock(fd, LOCK_UN);
      return false;
    }
    // Any other error, such as a file system without flock, says nothing about a holder, so the
    // table counts as unlocked.
    if (errno != EWOULDBLOCK) return false;
    // Twenty tries 25 ms apart wait about half a second before the table is reported as locked.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

// Level 7 tables have a 68-byte header and 48-byte field descriptors whose lengths (at
// descriptor byte 33) add up to the record length.
bool IsLevel7(const std::vector<uint8_t>& h, size_t header_length, size_t record_length) {
  if (h[dbf::kVersionOffset] == dbf::kVersionLevel7Memo) return true;
  if (h[dbf::kVersionOffset] != dbf::kVersionDbase4) return false;
  constexpr size_t kStart = dbf::kLevel7HeaderSize, kDesc = dbf::kLevel7DescSize, kLengthAt = 33;
  size_t total = 1;
  size_t at = kStart;
  for (; at + kDesc <= header_length && h[at] != dbf::kHeaderEnd; at += kDesc) {
    total += h[at + kLengthAt];
  }
  return at > kStart && at < header_length && h[at] == dbf::kHeaderEnd && total == record_length;
}

// Dates, logicals and memo block numbers are written in fixed widths: a field of another
// width would store a cut value (a memo field of width 4 pointing at another memo).
bool HasWritableWidth(const FieldDesc& f) {
  switch (f.stored) {
    case 'D':
      return f.size == dbf::kDateWidth;
    case 'L':
      return f.size == dbf::kLogicalWidth;
    case 'M':
      return f.size == dbf::kMemoWidth;
    // Only widths are judged here; whether the type can be written at all is settled by the
    // dialect's type list in ParseHeader.
    default:
      return true;
  }
}

// The field sizes must add up to the record length, the deletion flag included.
// Character fields wider than 255 keep the high byte of their width in `decimals`: when
// only that makes the sizes add up, it is taken into their sizes.
Status FitSizes(std::vector<FieldDesc>& fields, size_t record_length) {
  size_t total = 1;
  for (const FieldDesc& f : fields) total += static_cast<size_t>(f.size);
  // The plain reading wins when it fits, so stray decimals on a character field do not widen it.
  if (total == record_length) return Status();
  size_t wide = 1;
  for (const FieldDesc& f : fields) {
    wide += static_cast<size_t>(f.size) +
            (f.stored == 'C' ? 256u * static_cast<size_t>(f.decimals) : 0);
  }
  if (wide != record_length) return Status::Error("record length does not add up");
  for (FieldDesc& f : fields) {
    // Width byte 44 with decimals 1 becomes 44 + 256 = 300. This is applied to all character
    // fields together, because the sum was tested that way.
    if (f.stored == 'C') f.size += 256 * f.decimals;
  }
  return Status();
}

// Why a table is only read, "" when it can be written. Only tables of a writable dialect
// whose fields all have that dialect's types and widths are written; and a table whose
// header claims more records than the file holds is read, never written.
std::string ReadOnlyReason(const dbf::Dialect& dialect, bool all_written_types, bool overcounted) {
  if (!dialect.writable) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", dialect.version);
    return std::string("tables of DBF version ") + hex + " are only read";
  }
  if (!all_written_types) return "it has fields of types that are only read";
  if (overcounted) return std::string(DbfTable::kOvercounted);
  return "";
}

// The limit of ten characters leaves room for a NUL in the 11-byte name of a descriptor, which
// Create relies on when it copies the name.
bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > dbf::kMaxNameLength) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// The path of a file beside `table` with the extension `ext` (".DBT"), in lower case when
// the table's own extension is.
std::string SiblingPath(const std::string& table, std::string ext) {
  size_t dot = table.rfind('.');
  size_t slash = table.rfind('/');
  // A dot before the last slash belongs to a directory: "a.b/table" has no extension and becomes
  // "a.b/table.DBT".
  bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string stem = has_ext ? table.substr(0, dot) : table;
  // The first letter of the old extension decides the case, so "x.dbf" gives "x.dbt" and "x.DBF"
  // gives "x.DBT".
  if (has_ext && dot + 1 < table.size() &&
      std::islower(static_cast<unsigned char>(table[dot + 1]))) {
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return stem + ext;
}

}  // namespace

namespace {

// The digits of p[i..n), and of a point and the digits after it, as a whole number and
// the count of digits after the point; nothing unless they run to the end. For fields of
// at most 18 bytes, whose digits all fit the mantissa, this is what the loop of
// DecodeNumeric reads, in fewer steps.
std::optional<std::pair<uint64_t, int>> PlainDigits(const uint8_t* p, size_t i, size_t n) {
  uint64_t m = 0;
  for (; i < n; ++i) {
    const unsigned d = p[i] - '0';
    if (d > 9) break;
    m = m * 10 + d;
  }
  if (i == n) return std::pair{m, 0};
  if (p[i] != '.') return std::nullopt;
  const size_t point = ++i;
  for (; i < n; ++i) {
    const unsigned d = p[i] - '0';
    if (d > 9) return std::nullopt;
    m = m * 10 + d;
  }
  return std::pair{m, static_cast<int>(n - point)};
}

}  // namespace

double DecodeNumeric(const uint8_t* p, size_t n) {
  size_t i = 0;
  // Blanks and NULs eight at a time: a byte of w | 0x20.. is 0x20 only for those two.
  for (uint64_t w; i + sizeof w <= n; i += sizeof w) {
    std::memcpy(&w, p + i, sizeof w);
    const uint64_t others = (w | 0x2020202020202020) ^ 0x2020202020202020;
    if (others != 0) {
      i += static_cast<size_t>(__builtin_ctzll(others)) / 8;  // the bytes are in file order
      break;
    }
  }
  while (i < n && (p[i] == ' ' || p[i] == 0)) ++i;
  bool negative = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) {
    negative = p[i] == '-';
    ++i;
  }
  if (n <= 18) {
    if (const auto plain = PlainDigits(p, i, n)) {
      double v = static_cast<double>(plain->first);
      if (plain->second > 0) v /= kPow10[plain->second];
      return negative ? -v : v;
    }
  }
  uint64_t mantissa = 0;
  int significant = 0;
  int fraction = 0;  // digits kept after the point
  int dropped = 0;   // integer digits beyond what the mantissa holds
  bool point = false;
  for (; i < n; ++i) {
    uint8_t c = p[i];
    if (c >= '0' && c <= '9') {
      if (significant < 18) {
        mantissa = mantissa * 10 + (c - '0');
        if (mantissa != 0) ++significant;
        if (point) ++fraction;
      } else if (!point) {
        ++dropped;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  double v = static_cast<double>(mantissa);
  if (fraction > 0) v /= kPow10[std::min(fraction, 22)];
  if (dropped > 0) v *= std::pow(10.0, dropped);
  if (i < n && (p[i] == 'E' || p[i] == 'e')) {
    int exp = 0;
    bool exp_negative = false;
    size_t j = i + 1;
    if (j < n && (p[j] == '-' || p[j] == '+')) exp_negative = p[j++] == '-';
    for (; j < n && p[j] >= '0' && p[j] <= '9'; ++j) exp = std::min(exp * 10 + (p[j] - '0'), 400);
    v *= std::pow(10.0, exp_negative ? -exp : exp);
  }
  return negative ? -v : v;
}

// Reads YYYYMMDD: "20240229" splits into 2024, 2 and 29. Another length, a character that is not a
// digit (blanks included) or an impossible day such as "20230230" gives kEmptyDate.
int32_t DecodeDate(const uint8_t* p, size_t n) {
  if (n != 8) return kEmptyDate;
  int v[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    for (int k = 0; k < widths[part]; ++k, ++at) {
      if (p[at] < '0' || p[at] > '9') return kEmptyDate;
      v[part] = v[part] * 10 + (p[at] - '0');
    }
  }
  return IsValidYmd(v[0], v[1], v[2]) ? DayNumber(v[0], v[1], v[2]) : kEmptyDate;
}

DbfTable::~DbfTable() = default;

void DbfTable::StampToday(uint8_t* p) {
  Ymd d = CalendarDate(Today());
  p[0] = static_cast<uint8_t>(std::clamp(d.year - 1900, 0, 255));
  p[1] = static_cast<uint8_t>(d.month);
  p[2] = static_cast<uint8_t>(d.day);
}

Result<std::unique_ptr<DbfTable>> DbfTable::Open(const std::string& path, Mode mode,
                                                 OpenError* why) {
  OpenError ignored;
  if (why == nullptr) why = &ignored;
  *why = OpenError();
  auto fail_errno = [&](int err) {
    why->sys_errno = err;
    return Status::Error(std::strerror(err));
  };

  bool read_write = mode == Mode::kReadWrite;
  // O_NONBLOCK: a FIFO or device named as a table must be refused below, not block the open.
  UniqueFd fd(open(path.c_str(), (read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK));
  if (!fd && read_write && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    read_write = false;
    fd = UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  }
  if (!fd) return fail_errno(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return fail_errno(errno);
  if (!S_ISREG(st.st_mode)) return fail_errno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  if (LockedElsewhere(fd.get())) {
    why->locked = true;
    return Status::Error("locked by another program");
  }

  // The header is read before the file's size: appenders write a record before the
  // header counts it, so the size read after the count always covers the count.
  std::vector<uint8_t> header(dbf::kHeaderSize);
  ssize_t got = ReadAt(fd.get(), header.data(), header.size(), 0);
  if (got < 0) return fail_errno(errno);
  if (got < static_cast<ssize_t>(header.size())) return Status::Error("truncated header");
  size_t header_length = DecodeFixed16(header.data() + dbf::kHeaderLengthOffset);
  if (header_length > dbf::kHeaderSize) {
    header.resize(header_length);
    got = ReadAt(fd.get(), header.data(), header_length, 0);
    if (got < 0) return fail_errno(errno);
    if (got < static_cast<ssize_t>(header_length)) return Status::Error("truncated header");
  }
  if (fstat(fd.get(), &st) != 0) return fail_errno(errno);
  uint64_t size = static_cast<uint64_t>(st.st_size);

  auto t = std::make_unique<DbfTable>(Token{});
  t->path_ = path;
  t->fd_ = std::move(fd);
  Status s = t->ParseHeader(header, size);
  if (!s.ok()) return s;
  if (t->writable_ && !read_write) {
    t->read_only_reason_ =
        mode == Mode::kReadOnly ? "opened for reading" : "the file is not writable";
  }
  t->writable_ = t->writable_ && read_write;
  t->OpenMemo();
  t->driver_ = header[dbf::kLanguageDriverOffset];
  auto codepage = TableCodePage(
      path, t->driver_, [&t] { return t->TextLooksUtf8(); }, &t->codepage_source_);
  if (!codepage.ok()) return codepage.status();
  t->codepage_ = *codepage;
  if (t->codepage_source_ == CodePageSource::kDefault) t->GuessCodePage();
  t->NameFields();
  posix_fadvise(t->fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return t;
}

Status DbfTable::ParseHeader(const std::vector<uint8_t>& h, uint64_t file_size) {
  version_ = h[dbf::kVersionOffset];
  std::copy_n(h.data() + dbf::kDateOffset, updated_.size(), updated_.begin());
  header_length_ = DecodeFixed16(h.data() + dbf::kHeaderLengthOffset);
  record_length_ = DecodeFixed16(h.data() + dbf::kRecordLengthOffset);
  const bool level7 = IsLevel7(h, header_length_, record_length_);
  dialect_ = level7 ? dbf::FindLevel7Dialect(version_) : dbf::FindDialect(version_);
  if (dialect_ == nullptr) return Status::Error("not a table (unknown version byte)");
  uint32_t stated = DecodeFixed32(h.data() + dbf::kCountOffset);
  if (header_length_ < (level7 ? dbf::kLevel7HeaderSize : dbf::kHeaderSize)) {
    return Status::Error("header length too small");
  }
  if (record_length_ == 0) return Status::Error("record length 0");

  std::vector<uint8_t> flags;
  Status read = ReadDescriptors(h, level7, &flags);
  if (!read.ok()) return read;
  Status fit = FitSizes(fields_, record_length_);
  if (!fit.ok()) return fit;
  bool all_written_types = true;
  size_t offset = 1;
  for (size_t i = 0; i < fields_.size(); ++i) {
    FieldDesc& f = fields_[i];
    all_written_types = all_written_types &&
                        std::strchr(dialect_->field_types, f.stored) != nullptr &&
                        HasWritableWidth(f);
    f.offset = offset;
    offset += static_cast<size_t>(f.size);
    dbf::SetValueType(f, level7);
    f.text = (f.stored == 'C' || f.stored == 'V') && !f.unknown && !(flags[i] & dbf::kBinaryColumn);
  }
  TakeFlags(flags);

  // A file cut shorter than its header since it was measured holds no records.
  uint64_t available =
      file_size > header_length_ ? (file_size - header_length_) / record_length_ : 0;
  stated_count_ = stated;
  records_in_file_ = available;
  count_ = static_cast<uint32_t>(std::min<uint64_t>(stated, available));
  read_only_reason_ = ReadOnlyReason(*dialect_, all_written_types, stated > available);
  writable_ = read_only_reason_.empty();

  blank_.assign(record_length_, ' ');
  return Status();
}

void DbfTable::OpenMemo() {
  bool has_memo =
      std::any_of(fields_.begin(), fields_.end(), [](const FieldDesc& f) { return f.type == 'M'; });
  if (!has_memo) return;
  Dbt::Kind kind = dialect_->memo;
  auto memo_path = ResolvePath(SiblingPath(path_, kind == Dbt::Kind::kFox ? ".FPT" : ".DBT"));
  if (memo_path) memo_ = Dbt::Open(*memo_path, kind, writable_);
  if (memo_) {
    memo_path_ = *memo_path;
  } else {
    missing_memo_ = memo_path ? *memo_path : SiblingPath(path_, kind == Dbt::Kind::kFox ? ".FPT" : ".DBT");
  }
}

bool DbfTable::HasMemoOf(int i, const uint8_t* record) const {
  const FieldDesc& f = field(i);
  return f.type == 'M' && record != blank_.data() && Dbt::BlockOf(record + f.offset, f.size) != 0;
}

void DbfTable::ReadRecords(uint32_t first, uint32_t n, uint8_t* out) const {
  size_t bytes = static_cast<size_t>(n) * record_length_;
  off_t offset =
      static_cast<off_t>(header_length_ + static_cast<uint64_t>(first - 1) * record_length_);
  ssize_t got = ReadAt(fd_.get(), out, bytes, offset);
  // Records the file no longer holds (cut short by another program) read as blanks.
  size_t good = got > 0 ? static_cast<size_t>(got) : 0;
  if (good < bytes) cut_short_.store(true, std::memory_order_relaxed);
  std::fill(out + good, out + bytes, ' ');
}

int DbfTable::FindField(std::string_view name) const {
  const auto same = [name](const std::string& f) {
    return f.size() == name.size() && std::equal(f.begin(), f.end(), name.begin(),
                                                 [](char a, char b) { return a == UpperAscii(b); });
  };
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (same(fields_[i].name)) return static_cast<int>(i);
  }
  if (IsAscii(name)) return -1;
  const std::string upper = NameUpper(name);
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == upper) return static_cast<int>(i);
  }
  return -1;
}

Value DbfTable::FieldValueOf(int i, const uint8_t* record) const {
  const FieldDesc& f = field(i);
  const uint8_t* p = record + f.offset;
  const bool at_end = record == blank_.data();
  size_t n = static_cast<size_t>(f.size);
  if (IsNullOf(i, record)) return dbf::BlankValue(f);
  if (f.unknown) return Value::Char(dbf::HexText({reinterpret_cast<const char*>(p), n}));
  switch (f.stored) {
    case 'N':
    case 'F':
      return Value::Number(DecodeNumeric(p, n), f.width, f.decimals,
                           std::string(StoredDigits({reinterpret_cast<const char*>(p), n})));
    case 'D':
      return Value::Date(DecodeDate(p, n));
    case 'L':
      return Value::Logical(DecodeLogical(p[0]));
    case 'M':
      return MemoValue(f, record, Dbt::kMaxMemo);
    default:
      break;
  }
  if (f.type == 'M') return MemoValue(f, record, Dbt::kMaxMemo);  // binary data
  if (std::optional<Value> v = BinaryValue(f, p, at_end)) return *std::move(v);
  if (f.type == 'N') return Value::Number(0, f.width, f.decimals);
  if (f.length_bit >= 0 &&
      (record[null_flags_ + static_cast<size_t>(f.length_bit) / 8] >> (f.length_bit % 8)) & 1) {
    n = std::min<size_t>(p[n - 1], n - 1);  // the value's length is in the last byte
  }
  std::string_view bytes(reinterpret_cast<const char*>(p), n);
  std::string text;
  if (f.stored == 'V' && f.text) return Value::Char(codepage_->Decode(bytes));
  if (f.text) {
    codepage_->DecodeField(bytes, static_cast<size_t>(f.width), text);
    return Value::Char(std::move(text));
  }
  // Other dialects' fields read as text show their NUL padding as blanks; binary
  // columns read as code page 437.
  text = Cp437Text(bytes);
  if (f.stored != 'C') std::replace(text.begin(), text.end(), '\0', ' ');
  return Value::Char(std::move(text));
}

Value DbfTable::WholeMemoOf(int i, const uint8_t* record) const {
  const FieldDesc& f = field(i);
  if (IsNullOf(i, record)) return dbf::BlankValue(f);
  return MemoValue(f, record, Dbt::kWhole);
}

Value DbfTable::MemoValue(const FieldDesc& f, const uint8_t* record, size_t limit) const {
  if (record == blank_.data() || memo_ == nullptr) return Value::Memo("");
  std::string text = memo_->Read(Dbt::BlockOf(record + f.offset, f.size), limit);
  // Memo fields hold text in the table's code page; the binary ones their bytes.
  if (f.stored == 'M') return Value::Memo(codepage_->Decode(text));
  return Value::Memo(std::move(text));
}

int32_t DbfTable::last_update(int epoch) const {
  const auto [yy, month, day] = updated_;
  // A year byte below 100 may mean 1900 + yy or a year cut to two digits, so the epoch decides.
  // From 100 up it is unambiguous: 124 is 2024.
  const int year = yy < 100 ? WindowYear(yy, epoch) : 1900 + yy;
  return IsValidYmd(year, month, day) ? DayNumber(year, month, day) : kEmptyDate;
}

Status DbfTable::WriteCpg() const {
  const std::optional<std::string> there = ResolvePath(SiblingPath(path_, ".CPG"));
  const std::string cpg = there ? *there : SiblingPath(path_, ".CPG");
  // Written whole under another name first, so a failed write leaves the old file.
  const std::string scratch = cpg + ".new";
  const std::string text = codepage_->name() + "\n";
  {
    UniqueFd fd(open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return Status::Error(std::strerror(errno));
    if (!WriteAt(fd.get(), text.data(), text.size(), 0)) {
      const int err = errno;
      unlink(scratch.c_str());
      return Status::Error(std::strerror(err));
    }
  }
  if (rename(scratch.c_str(), cpg.c_str()) != 0) {
    const int err = errno;
    unlink(scratch.c_str());
    return Status::Error(std::strerror(err));
  }
  return Status();
}

Status DbfTable::EnsureMemoFile() {
  if (memo_ != nullptr) return Status();
  std::string memo_path = SiblingPath(path_, ".DBT");
  Status c = Dbt::Create(memo_path);
  if (!c.ok()) return c;
  memo_ = Dbt::Open(memo_path, Dbt::Kind::kDbase3, true);
  if (memo_ == nullptr) return Status::Error("cannot open memo file");
  memo_path_ = memo_path;
  missing_memo_.clear();
  return Status();
}

Status DbfTable::ValidateFields(const std::vector<FieldSpec>& fields) {
  size_t length = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldSpec& f = fields[i];
    std::string name = ToUpper(f.name);
    if (!ValidName(name)) return Status::Error("invalid field name \"" + f.name + "\"");
    for (size_t j = 0; j < i; ++j) {
      // Compared in upper case, as Create stores the names that way: "Name" and "NAME" clash.
      if (ToUpper(fields[j].name) == name) return Status::Error("duplicate field name " + name);
    }
    bool ok = false;
    switch (f.type) {
      case 'C':
        ok = f.width >= 1 && f.width <= dbf::kMaxCharWidth && f.decimals == 0;
        break;
      case 'N':
        // Decimals need room for the point and one digit before it: width 5 allows 3 decimals
        // ("1.234") but not 4.
        ok = f.width >= 1 && f.width <= dbf::kMaxNumericWidth && f.decimals >= 0 &&
             (f.decimals == 0 || f.decimals <= f.width - 2);
        break;
      case 'D':
        ok = f.width == dbf::kDateWidth && f.decimals == 0;
        break;
      case 'L':
        ok = f.width == dbf::kLogicalWidth && f.decimals == 0;
        break;
      case 'M':
        ok = f.width == dbf::kMemoWidth && f.decimals == 0;
        break;
      default:
        break;
    }
    if (!ok) return Status::Error("invalid definition of field " + name);
    length += static_cast<size_t>(f.width);
  }
  if (length > dbf::kMaxRecordLength) return Status::Error("record too long");
  if (dbf::kHeaderSize + dbf::kFieldDescSize * fields.size() + 1 > dbf::kMaxHeaderLength) {
    return Status::Error("too many fields");
  }
  return Status();
}

Status DbfTable::Create(const std::string& path, const std::vector<FieldSpec>& fields) {
  Status valid = ValidateFields(fields);
  if (!valid.ok()) return valid;
  bool memo =
      std::any_of(fields.begin(), fields.end(), [](const FieldSpec& f) { return f.type == 'M'; });
  size_t header_length = dbf::kHeaderSize + dbf::kFieldDescSize * fields.size() + 1;
  size_t record_length = 1;
  for (const FieldSpec& f : fields) record_length += static_cast<size_t>(f.width);

  std::vector<uint8_t> bytes(header_length + 1, 0);
  bytes[dbf::kVersionOffset] = memo ? dbf::kVersionMemo : dbf::kVersionPlain;
  StampToday(bytes.data() + dbf::kDateOffset);
  EncodeFixed16(bytes.data() + dbf::kHeaderLengthOffset, static_cast<uint16_t>(header_length));
  EncodeFixed16(bytes.data() + dbf::kRecordLengthOffset, static_cast<uint16_t>(record_length));
  uint8_t* d = bytes.data() + dbf::kHeaderSize;
  for (const FieldSpec& f : fields) {
    std::string name = ToUpper(f.name);
    std::memcpy(d, name.data(), name.size());
    d[dbf::kTypeOffset] = static_cast<uint8_t>(f.type);
    d[dbf::kWidthOffset] = static_cast<uint8_t>(f.width);
    d[dbf::kDecimalsOffset] = static_cast<uint8_t>(f.decimals);
    d += dbf::kFieldDescSize;
  }
  bytes[header_length - 1] = dbf::kHeaderEnd;
  bytes[header_length] = dbf::kEndMarker;

  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return Status::Error(std::strerror(errno));
  if (!WriteAt(fd.get(), bytes.data(), bytes.size(), 0)) return Status::Error(std::strerror(errno));
  if (memo) return Dbt::Create(SiblingPath(path, ".DBT"));
  return Status();
}

}  // namespace varno
