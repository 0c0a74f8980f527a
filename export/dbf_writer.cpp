/*
 * Copies rows of a table into a new DBF table, with a memo file when a column needs one and a .cpg
 * file naming the code page. Begin decides how each column is stored, opens temporary files and
 * queues a header with a count of 0. Records then arrive one at a time through Row or, without
 * memos, as whole blocks built by Records objects and appended by the callback given to
 * TextBlocks. Both routes build records with Record and add to the same count. Finish writes the
 * end marker, patches the real count into the header and commits the files; Abandon drops them.
 */
#include "export/dbf_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/base/codepage.h"
#include "runtime/base/coding.h"
#include "runtime/base/date.h"
#include "runtime/base/value.h"
#include "runtime/dbf/dbf_format.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/scan_engine.h"

namespace varno {

namespace {

constexpr size_t kFlushBytes = 256 * 1024;
// Bounds only the columns turned into text or numbers; fields copied byte for byte keep their own
// size.
constexpr int kMaxWidth = 254;

// The path of a file beside `table` with the extension `ext` (".dbt"), in upper case
// when the table's own extension is.
std::string Sibling(const std::string& table, std::string ext) {
  size_t dot = table.rfind('.');
  size_t slash = table.rfind('/');
  // A dot before the last slash belongs to a directory, so "a.b/out" has no extension and gives
  // "a.b/out.dbt". Only the extension's first letter sets the case: "OUT.DBF" gives "OUT.DBT".
  bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (has_ext && dot + 1 < table.size() &&
      std::isupper(static_cast<unsigned char>(table[dot + 1]))) {
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return (has_ext ? table.substr(0, dot) : table) + ext;
}

// The driver byte that names `cp`: the table's own when it does, else the first that
// does; 0 when none does.
uint8_t DriverOf(const CodePage& cp, uint8_t own) {
  // Code pages are compared by address, so this relies on OfDriver giving the same object that the
  // table holds.
  if (CodePage::OfDriver(own) == &cp) return own;
  for (int d = 1; d < 256; ++d) {
    if (CodePage::OfDriver(static_cast<uint8_t>(d)) == &cp) return static_cast<uint8_t>(d);
  }
  return 0;
}

// The .cpg text of a code page as other programs read it: "UTF-8", "1252".
std::string CpgName(const CodePage& cp) {
  if (cp.is_utf8()) return "UTF-8";
  const std::string& name = cp.name();
  // "cp1252" becomes "1252"; a name with anything but digits after "cp" is kept whole.
  if (name.starts_with("cp") && name.size() > 2 &&
      std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return name.substr(2);
  }
  return name;
}

bool WriteAll(int fd, std::string_view bytes) {
  // write may take fewer bytes than asked, so the rest is tried again, as is a call interrupted by
  // a signal. On false, part of the bytes may already be in the file.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

Result<UniqueFd> Opened(ReplaceFile& file) {
  if (Status s = file.Create(); !s.ok()) return s;
  // Opened without O_CREAT, so Create must come first, and without O_APPEND, so that Finish can
  // overwrite the start of the file.
  UniqueFd fd(open(file.temp_path().c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) return Status::Error("cannot create " + file.target() + ": " + std::strerror(errno));
  return fd;
}

}  // namespace

// The records of one block, made on the thread that scans it.
class DbfExportWriter::Records : public TextBlocks::Format {
 public:
  // Room for a whole block's records, which doubling would leave twice as large.
  explicit Records(const DbfExportWriter& writer) : writer_(writer) {
    // The source's record length gives the number of records in a block, the new one the bytes
    // each takes. Begin must therefore have set record_length_ before a Records is made.
    records_.reserve(RecordsPerBlock(writer.table_.record_length()) * writer.record_length_);
  }
  void Add(const ScanRecord& r) override {
    // The null memo callback is never called: Begin sets up blocks only when no column is a memo.
    if (Status s = writer_.Record(r, records_, cell_, nullptr); !s.ok()) Fail(std::move(s));
  }
  std::string_view text() const override { return records_; }

 private:
  void Clear() override { records_.clear(); }

  // Shared by the Records of all blocks, hence const; what changes while a record is made is kept
  // in records_ and cell_, one of each per object.
  const DbfExportWriter& writer_;
  std::string records_;
  FieldCell cell_;
};

DbfExportWriter::DbfExportWriter(const DbfCursor& at, std::string path)
    : table_(at.table()), at_(at),
      codepage_(at.table().codepage()),
      dbf_(path),
      dbt_(Sibling(path, ".dbt")),
      cpg_(Sibling(path, ".cpg")) {}

DbfExportWriter::~DbfExportWriter() = default;

// Reads errno, so it must be called straight after the failed call, before another can change it.
Status DbfExportWriter::Failed(const ReplaceFile& file) const {
  return Status::Error("cannot write " + file.target() + ": " + std::strerror(errno));
}

Status DbfExportWriter::Begin(const std::vector<int>& fields) {
  // The first byte is the deletion flag.
  size_t record_length = 1;
  for (int i : fields) {
    const FieldDesc& f = table_.field(i);
    Column c{i, Kind::kBytes, f.size, f.decimals};
    if (f.stored == 'M' || f.stored == 'G' || f.stored == 'P') {
      // The column holds a block number in place of the source's own reference. Only 'M' is text
      // to encode; 'G' and 'P' keep their bytes.
      c = {i, f.stored == 'M' ? Kind::kMemo : Kind::kBinaryMemo, dbf::kMemoWidth, 0};
      memo_ = true;
    } else if (std::string_view("NFDL").find(f.stored) == std::string_view::npos &&
               !(f.stored == 'C' && f.text)) {
      // A datetime becomes its ISO text: 2024-03-05T13:35:39.120.
      constexpr int kStampWidth = 23;
      int width = f.stored == 'T' || f.stored == '@' ? kStampWidth : f.width;
      c = {i, f.type == 'N' ? Kind::kNumber : Kind::kText, std::clamp(width, 1, kMaxWidth),
           f.type == 'N' ? f.decimals : 0};
    }
    columns_.push_back(c);
    record_length += static_cast<size_t>(c.width);
  }
  record_length_ = record_length;
  // Checked before any file is created; Header later stores this length in 16 bits.
  if (record_length > dbf::kMaxRecordLength) {
    return Status::Error("cannot write " + dbf_.target() + ": records would be too long");
  }
  driver_ = DriverOf(codepage_, table_.language_driver());
  Result<UniqueFd> dbf = Opened(dbf_);
  if (!dbf.ok()) return dbf.status();
  dbf_fd_ = std::move(*dbf);
  if (memo_) {
    Result<UniqueFd> dbt = Opened(dbt_);
    if (!dbt.ok()) return dbt.status();
    dbt_fd_ = std::move(*dbt);
    // Block 0 is reserved now so that the memos after it start where their block numbers say.
    memos_.assign(dbf::kMemoBlockSize, '\0');  // the header block, filled in at the end
  }
  // Needs columns_, memo_ and driver_ settled. The count is not known yet, but the header already
  // has its final length, so Finish can patch it in place.
  Header(0);
  rows_ = header_;
  // Memos go to one file in record order, so a table with memos is written on this thread.
  if (!memo_) {
    blocks_ = std::make_unique<TextBlocks>(
        table_, [this] { return std::make_unique<Records>(*this); },
        [this](std::string_view records) {
          // Every record is exactly record_length_ bytes, so 3000 bytes of 30-byte records count
          // as 100.
          if (Status s = Count(records.size() / record_length_); !s.ok()) return s;
          // Puts the header ahead of the first block; afterwards rows_ is empty and this writes
          // nothing.
          if (Status s = Write(dbf_fd_, rows_, dbf_); !s.ok()) return s;
          return WriteAll(dbf_fd_.get(), records) ? Status() : Failed(dbf_);
        });
  }
  return Status();
}

void DbfExportWriter::Header(uint32_t count) {
  header_.assign(dbf::kHeaderSize, '\0');
  auto* h = reinterpret_cast<uint8_t*>(header_.data());
  h[dbf::kVersionOffset] = memo_ ? dbf::kVersionMemo : dbf::kVersionPlain;
  Ymd today = CalendarDate(Today());
  // The year is one byte counted from 1900: 2024 is stored as 124.
  h[dbf::kDateOffset] = static_cast<uint8_t>(today.year - 1900);
  h[dbf::kDateOffset + 1] = static_cast<uint8_t>(today.month);
  h[dbf::kDateOffset + 2] = static_cast<uint8_t>(today.day);
  EncodeFixed32(h + dbf::kCountOffset, count);
  size_t header_length = dbf::kHeaderSize + dbf::kFieldDescSize * columns_.size() + 1;
  size_t record_length = 1;
  for (const Column& c : columns_) record_length += static_cast<size_t>(c.width);
  EncodeFixed16(h + dbf::kHeaderLengthOffset, static_cast<uint16_t>(header_length));
  EncodeFixed16(h + dbf::kRecordLengthOffset, static_cast<uint16_t>(record_length));
  h[dbf::kLanguageDriverOffset] = driver_;
  for (const Column& c : columns_) {
    const FieldDesc& f = table_.field(c.field);
    std::string desc(dbf::kFieldDescSize, '\0');
    desc.replace(0, std::min<size_t>(f.stored_name.size(), dbf::kMaxNameLength), f.stored_name);
    char type = f.stored;
    // Copied fields keep their stored type letter; converted ones take the letter of their new
    // form, so 'G' and 'P' become 'M' too.
    if (c.kind == Kind::kMemo || c.kind == Kind::kBinaryMemo) type = 'M';
    if (c.kind == Kind::kNumber) type = 'N';
    if (c.kind == Kind::kText) type = 'C';
    desc[dbf::kTypeOffset] = type;
    // A character field wider than 255 keeps the high byte of its width in place of
    // decimals, as the writers of such fields do.
    desc[dbf::kWidthOffset] = static_cast<char>(c.width & 0xFF);
    // A width of 300 is stored as 44 here below and 1 in this byte, since 1 * 256 + 44 = 300.
    desc[dbf::kDecimalsOffset] = static_cast<char>(type == 'C' ? (c.width >> 8) : c.decimals);
    header_ += desc;
  }
  header_ += static_cast<char>(dbf::kHeaderEnd);
}

Status DbfExportWriter::Write(UniqueFd& fd, std::string& buffer, const ReplaceFile& file) {
  if (!WriteAll(fd.get(), buffer)) return Failed(file);
  buffer.clear();
  return Status();
}

Status DbfExportWriter::Memo(const Column& c, std::string& record) {
  // Reads the row the cursor stands on, so this works only from Row, not from a block's thread.
  Value v = table_.WholeMemoOf(c.field, at_.record());
  std::string_view text = v.text();
  if (c.kind == Kind::kMemo) {
    encoded_.clear();
    char32_t bad = 0;
    if (!codepage_.Encode(text, encoded_, &bad)) {
      return Status::Error("cannot write " + dbf_.target() + ": the memo " +
                           table_.field(c.field).name + " of record " +
                           std::to_string(at_.recno()) + " does not read back in " +
                           codepage_.name());
    }
    text = encoded_;
  }
  // An empty memo takes no block; its reference is left blank.
  if (text.empty()) {
    record.append(dbf::kMemoWidth, ' ');
    return Status();
  }
  char digits[16];
  // Ten places hold the largest 32-bit block number, 4294967295.
  std::snprintf(digits, sizeof digits, "%10u", next_block_);
  record += digits;
  size_t bytes = text.size() + 2;
  // Rounds up, counting the two end bytes: a text two bytes short of a block fills it exactly, one
  // a byte longer takes two blocks.
  size_t blocks = (bytes + dbf::kMemoBlockSize - 1) / dbf::kMemoBlockSize;
  if (next_block_ + blocks > UINT32_MAX) {
    return Status::Error("cannot write " + dbt_.target() + ": memo file full");
  }
  next_block_ += static_cast<uint32_t>(blocks);
  memos_ += text;
  memos_.append(2, static_cast<char>(dbf::kMemoEnd));
  // Padding to a whole block keeps next_block_ in step with the file's length.
  memos_.append(blocks * dbf::kMemoBlockSize - bytes, '\0');
  if (memos_.size() >= kFlushBytes) return Write(dbt_fd_, memos_, dbt_);
  return Status();
}

Status DbfExportWriter::FromValue(const Column& c, const ScanRecord& r, std::string& out,
                                  FieldCell& cell) const {
  std::string stored;
  if (c.kind == Kind::kNumber) {
    char digits[320];
    // Pads on the left: 3.5 with width 8 and 2 decimals gives four blanks and "3.50". A longer
    // number is not shortened but fails the width check below; even one cut off by the buffer is
    // still 319 characters, over the 254 allowed.
    std::snprintf(digits, sizeof digits, "%*.*f", c.width, c.decimals,
                  table_.FieldValueOf(c.field, r.bytes).number());
    stored = digits;
  } else {
    ReadCell(table_, c.field, r.bytes, cell);
    std::string_view text;
    // A cell of another kind leaves the text empty, which becomes a blank field.
    if (cell.kind == FieldCell::Kind::kText) text = cell.text;
    if (!codepage_.Encode(text, stored)) {
      return Status::Error("cannot write " + dbf_.target() + ": " + table_.field(c.field).name +
                           " of record " + std::to_string(r.recno) +
                           " does not read back in " + codepage_.name());
    }
    // Width is measured in encoded bytes. Text that is too long keeps its size, so it is refused
    // below rather than cut.
    if (stored.size() <= static_cast<size_t>(c.width)) stored.resize(c.width, ' ');
  }
  if (stored.size() != static_cast<size_t>(c.width)) {
    return Status::Error("cannot write " + dbf_.target() + ": " + table_.field(c.field).name +
                         " of record " + std::to_string(r.recno) +
                         " does not fit a field of width " + std::to_string(c.width));
  }
  out += stored;
  return Status();
}

Status DbfExportWriter::Record(const ScanRecord& r, std::string& out, FieldCell& cell,
                               const MemoOut* memo) const {
  // Deleted records are kept as deleted; any other flag byte becomes a blank.
  out += r.bytes[0] == dbf::kDeleted ? static_cast<char>(dbf::kDeleted) : ' ';
  for (const Column& c : columns_) {
    Status s;
    // This dialect has no null flags: a NULL is a blank field.
    if (table_.IsNullOf(c.field, r.bytes)) {
      out.append(static_cast<size_t>(c.width), ' ');
      continue;
    }
    switch (c.kind) {
      case Kind::kBytes:
        out.append(reinterpret_cast<const char*>(r.bytes) + table_.field(c.field).offset,
                   static_cast<size_t>(c.width));
        break;
      case Kind::kMemo:
      case Kind::kBinaryMemo:
        // `memo` must be set whenever a column is a memo.
        s = (*memo)(c, out);
        break;
      case Kind::kNumber:
      case Kind::kText:
        s = FromValue(c, r, out, cell);
        break;
    }
    // `out` may now end in part of a record, so the caller must not write it.
    if (!s.ok()) return s;
  }
  return Status();
}

Status DbfExportWriter::Count(size_t n) {
  // Subtracting avoids overflow: with count_ at 4294967290, 5 more records fit and 6 are refused.
  if (n > UINT32_MAX - count_) {
    return Status::Error("cannot write " + dbf_.target() + ": too many records");
  }
  count_ += static_cast<uint32_t>(n);
  return Status();
}

Status DbfExportWriter::Row() {
  // Built apart from rows_, so a record that fails leaves no partial bytes among the rows to be
  // written.
  record_.clear();
  const MemoOut memo = [this](const Column& c, std::string& out) { return Memo(c, out); };
  if (Status s = Record({at_.recno(), at_.record()}, record_, cell_, &memo); !s.ok()) {
    return s;
  }
  if (Status s = Count(1); !s.ok()) return s;
  rows_ += record_;
  if (rows_.size() >= kFlushBytes) return Write(dbf_fd_, rows_, dbf_);
  return Status();
}

Status DbfExportWriter::Finish() {
  // If no row was written out before, rows_ still holds the header, so an empty table comes out
  // complete.
  rows_ += static_cast<char>(dbf::kEndMarker);
  if (Status s = Write(dbf_fd_, rows_, dbf_); !s.ok()) return s;
  Header(count_);
  // Only the fixed part is rewritten, as the field descriptions have not changed.
  if (!WriteAt(dbf_fd_.get(), header_.data(), dbf::kHeaderSize, 0)) return Failed(dbf_);
  if (memo_) {
    // The buffered memos, which may still include the reserved first block, must go out before the
    // header fields are written over its start.
    if (Status s = Write(dbt_fd_, memos_, dbt_); !s.ok()) return s;
    uint8_t head[dbf::kMemoHeaderFields] = {};
    EncodeFixed32(head + dbf::kMemoNextBlockOffset, next_block_);
    head[dbf::kMemoVersionOffset] = dbf::kVersionPlain;
    if (!WriteAt(dbt_fd_.get(), head, sizeof head, 0)) return Failed(dbt_);
  }
  if (Status s = cpg_.Create(); !s.ok()) return s;
  {
    UniqueFd cpg(open(cpg_.temp_path().c_str(), O_WRONLY | O_CLOEXEC));
    if (!cpg || !WriteAll(cpg.get(), CpgName(codepage_))) return Failed(cpg_);
  }
  // Both files are closed before they are committed. The table goes last, so that it does not
  // replace its target before its memo and code page files are in place.
  dbf_fd_ = UniqueFd();
  dbt_fd_ = UniqueFd();
  if (memo_) {
    if (Status s = dbt_.Commit(); !s.ok()) return s;
  }
  if (Status s = cpg_.Commit(); !s.ok()) return s;
  return dbf_.Commit();
}

void DbfExportWriter::Abandon() {
  dbf_fd_ = UniqueFd();
  dbt_fd_ = UniqueFd();
  // All three are discarded whether or not they were created: dbt_ is made only for memos and cpg_
  // only in Finish.
  dbf_.Discard();
  dbt_.Discard();
  cpg_.Discard();
}

}  // namespace varno
