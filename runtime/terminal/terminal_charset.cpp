#include "runtime/terminal/terminal_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "runtime/base/cp437.h"

namespace varno {

namespace {

// An iconv descriptor, closed when it goes.
class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Lower case without '-' and '_', for comparing the names of character sets.
std::string Squeezed(std::string_view name) {
  std::string s;
  for (char ch : name) {
    if (ch == '-' || ch == '_') continue;
    s += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  }
  return s;
}

bool IsAsciiName(std::string_view name) {
  const std::string s = Squeezed(name);
  return s == "ansix3.41968" || s == "ascii" || s == "usascii";
}

// The locale the environment names for character classes, as setlocale would take it.
std::string LocaleName() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return v;
  }
  return "C";
}

// `c` in the set `to` encodes (from UTF-32), into `out`; 0 bytes when the set lacks it.
size_t EncodeOne(const Iconv& to, char32_t c, char* out, size_t room) {
  char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8 & 0xFF),
                static_cast<char>(c >> 16 & 0xFF), static_cast<char>(c >> 24)};
  char* ip = in;
  char* op = out;
  size_t in_left = sizeof in, out_left = room;
  iconv(to.get(), nullptr, nullptr, nullptr, nullptr);
  if (iconv(to.get(), &ip, &in_left, &op, &out_left) == static_cast<size_t>(-1)) return 0;
  if (iconv(to.get(), nullptr, nullptr, &op, &out_left) == static_cast<size_t>(-1)) return 0;
  return room - out_left;
}

bool KeepsAscii(const Iconv& to) {
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    char out[8];
    if (EncodeOne(to, c, out, sizeof out) != 1 || out[0] != static_cast<char>(c)) return false;
  }
  return true;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

struct TableEntry {
  char32_t c;
  char bytes[4];
  unsigned char size;
};

// Every character past the controls up to U+FFFF, one by one: a few milliseconds, once,
// and only under a locale that is neither UTF-8 nor ASCII. Encoding then needs no iconv,
// which a signal handler may not call.
std::vector<TableEntry> EncodingTable(const Iconv& to) {
  std::vector<TableEntry> table;
  for (char32_t c = 0xA0; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    TableEntry e{c, {}, 0};
    const size_t n = EncodeOne(to, c, e.bytes, sizeof e.bytes);
    if (n == 0 || (n == 1 && IsControl(static_cast<uint8_t>(e.bytes[0])))) continue;
    e.size = static_cast<unsigned char>(n);
    table.push_back(e);
  }
  return table;
}

}  // namespace

struct TerminalCharset::Rep {
  explicit Rep(const std::string& codeset) : from("UTF-8", codeset) {}
  Iconv from;                     // for the input
  std::vector<TableEntry> table;  // every character U+00A0-U+FFFF the set holds, in order
};

std::string TerminalCharset::LocaleCodeset() {
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return codeset;
  }
  const std::string name = LocaleName();
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return "ANSI_X3.4-1968";
  return name.substr(dot + 1, name.find('@', dot) - dot - 1);
}

Result<std::unique_ptr<TerminalCharset>> TerminalCharset::Open(const std::string& codeset) {
  if (Squeezed(codeset) == "utf8" || IsAsciiName(codeset)) {
    return std::make_unique<TerminalCharset>(nullptr, codeset);
  }
  const Iconv to(codeset, "UTF-32LE");
  auto rep = std::make_unique<Rep>(codeset);
  if (!to.ok() || !rep->from.ok()) {
    return Status::Error("the character set \"" + codeset + "\" is unknown");
  }
  if (!KeepsAscii(to)) {
    return Status::Error("the character set \"" + codeset + "\" does not keep ASCII");
  }
  rep->table = EncodingTable(to);
  return std::make_unique<TerminalCharset>(std::move(rep), codeset);
}

TerminalCharset::TerminalCharset(std::unique_ptr<Rep> rep, std::string name)
    : rep_(std::move(rep)), name_(std::move(name)), utf8_(Squeezed(name_) == "utf8") {}

TerminalCharset::~TerminalCharset() = default;

size_t TerminalCharset::Encode(char32_t c, char* out) const {
  if (IsControl(c)) return 0;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (utf8_) return static_cast<size_t>(EncodeUtf8(c, out));
  if (rep_ == nullptr) return 0;
  const std::vector<TableEntry>& table = rep_->table;
  auto it = std::lower_bound(table.begin(), table.end(), c,
                             [](const TableEntry& e, char32_t x) { return e.c < x; });
  if (it == table.end() || it->c != c) return 0;
  std::copy(it->bytes, it->bytes + it->size, out);
  return it->size;
}

void TerminalCharset::DecodeInput(std::string_view bytes, std::string& out) {
  if (rep_ == nullptr) {
    out.append(bytes);
    return;
  }
  pending_.append(bytes);
  char* ip = pending_.data();
  size_t in_left = pending_.size();
  while (in_left > 0) {
    char buf[256];
    char* op = buf;
    size_t out_left = sizeof buf;
    const size_t r = iconv(rep_->from.get(), &ip, &in_left, &op, &out_left);
    const int err = errno;
    out.append(buf, sizeof buf - out_left);
    if (r != static_cast<size_t>(-1) || err == E2BIG) continue;
    if (err != EILSEQ) break;  // EINVAL: the rest of a character is still to come
    ++ip;
    --in_left;
    iconv(rep_->from.get(), nullptr, nullptr, nullptr, nullptr);
  }
  pending_.erase(0, pending_.size() - in_left);
}

}  // namespace varno
