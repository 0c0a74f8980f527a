#include "tables/blddbf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "runtime/base/text.h"
#include "runtime/base/unique_fd.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/create.h"
#include "runtime/xbase/error_protocol.h"

namespace varno {

namespace {

// Scratch files are hidden, and their extension is no table's, so that no table list
// offers them while they exist.
constexpr std::string_view kScratchPrefix = ".varno-build-";
constexpr std::string_view kScratchExtension = ".tmp";
constexpr std::string_view kScratchMemoExtension = ".dbt";

// VAL(): leading blanks, a sign, digits and a fraction; 0 when the text starts otherwise.
double NumberOf(std::string_view s) {
  size_t i = s.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  double sign = 1;
  if (s[i] == '-' || s[i] == '+') sign = s[i++] == '-' ? -1 : 1;
  double n = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    n = n * 10 + (s[i] - '0');
  }
  if (i < s.size() && s[i] == '.') {
    double scale = 0.1;
    for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
      n += (s[i] - '0') * scale;
      scale /= 10;
    }
  }
  return sign * n;
}

bool FitsThreeChars(double n) { return n > -100 && n < 1000; }

bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

bool TableFileExists(Core& rt, const std::string& name) {
  return rt.files.Exists(name) || rt.files.Exists(name + ".dbf");
}

std::string DirectoryOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "" : file.substr(0, slash + 1);
}

// `file` with its extension (there is one) replaced by `ext`.
std::string WithExtension(const std::string& file, std::string_view ext) {
  return file.substr(0, file.rfind('.')) + std::string(ext);
}

// A file of this build's own, made empty under a name no other program uses, beside the
// table being built; it goes (with the memo file a table built in it has) with the object,
// on every way out, closing the current work area first when that holds it.
class ScratchFile {
 public:
  // Raises OPEN_ERROR (MODEL "CREATE", the table's file name) while the file cannot be
  // made and the handler asks for a retry; nothing when it gives up.
  static std::optional<ScratchFile> Make(Core& rt, const std::string& target) {
    std::random_device random;
    for (;;) {
      const std::string path = DirectoryOf(target) + std::string(kScratchPrefix) +
                               std::to_string(getpid()) + "-" + std::to_string(random()) +
                               std::string(kScratchExtension);
      if (UniqueFd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666))) {
        return ScratchFile(rt, path);
      }
      if (errno == EEXIST) continue;
      rt.files.SetErrno(errno);
      RuntimeError e{ErrorClass::kOpen, "open error", "CREATE", {Value::Char(target)}};
      if (!rt.errors.Raise(e)) return std::nullopt;
    }
  }
  ScratchFile(ScratchFile&& other) noexcept : rt_(other.rt_), path_(std::move(other.path_)) {
    other.path_.clear();
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ScratchFile& operator=(ScratchFile&&) = delete;
  ~ScratchFile() {
    if (path_.empty()) return;
    const DbfTable* open = rt_.areas.current().table();
    if (open != nullptr && open->path() == path_) rt_.areas.Close();
    unlink(path_.c_str());
    unlink(memo_path().c_str());
  }

  const std::string& path() const { return path_; }
  std::string memo_path() const { return WithExtension(path_, kScratchMemoExtension); }

 private:
  ScratchFile(Core& rt, std::string path) : rt_(rt), path_(std::move(path)) {}

  Core& rt_;
  std::string path_;
};

// `target`'s file with the extension `ext`, in the case of the target's own extension.
std::string Sibling(const std::string& target, std::string_view ext) {
  const size_t dot = target.rfind('.');
  const bool lower = std::islower(static_cast<unsigned char>(target[dot + 1]));
  return WithExtension(target, lower ? ext : ToUpper(ext));
}

// Gives the file `from` the name `to` unless a file of that name exists (EEXIST): with
// link(), or where the file system has no links with a rename that replaces nothing.
// Gives 0 or the errno of the failure.
int TakeName(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

// Puts the table built in `scratch` in place as `target`, with its memo file when it has
// one, unless a file of that name appeared meanwhile. Gives 0 or an errno (EEXIST then).
int PutInPlace(const ScratchFile& scratch, const std::string& target) {
  const int taken = TakeName(scratch.path(), target);
  if (taken != 0) return taken;
  // A new table has no records, so no memo is read from it before its memo file follows.
  if (access(scratch.memo_path().c_str(), F_OK) == 0) {
    rename(scratch.memo_path().c_str(), Sibling(target, ".dbt").c_str());
  }
  return 0;
}

// Declares `target`'s code page by a .cpg file beside it holding `codepage`, replacing a
// .cpg left there by a table gone; written under another name first, so that no program
// reads half of it. False, with errno set, when it cannot be written.
bool DeclareCodePage(Core& rt, const std::string& target, const std::string& codepage) {
  std::optional<ScratchFile> cpg = ScratchFile::Make(rt, target);
  if (!cpg) return false;
  const std::string text = codepage + "\n";
  UniqueFd fd(open(cpg->path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  return fd && write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
         rename(cpg->path().c_str(), Sibling(target, ".cpg").c_str()) == 0;
}

// Appends one structure record per usable description; returns how many were added.
int WriteStructure(Core& rt, const std::string& structure) {
  WorkArea& area = rt.areas.current();
  int added = 0;
  for (int n = 1;; ++n) {
    const std::string desc = TakePiece(structure, ":", n);
    if (Blank(desc)) break;
    const std::string name = ToUpper(TakePiece(desc, ",", 1));
    const std::string type = ToUpper(TakePiece(desc, ",", 2));
    double length = NumberOf(TakePiece(desc, ",", 3));
    double decimals = NumberOf(TakePiece(desc, ",", 4));
    // The tests compare as = does with SET EXACT OFF: a type text starting with the
    // letter passes.
    auto starts = [&](char c) { return !type.empty() && type[0] == c; };
    if (starts('L')) {
      length = 1, decimals = 0;
    } else if (starts('D')) {
      length = 8, decimals = 0;
    } else if (starts('M')) {
      length = 10, decimals = 0;
    } else if (starts('C')) {
      decimals = 0;
    }
    if (name.empty() || type.empty() ||
        std::string_view("CNDLM").find(type) == std::string_view::npos) {
      continue;
    }
    // FIELD_LEN and FIELD_DEC hold three characters; a number they cannot hold describes
    // no field and is skipped like an unknown type.
    if (!FitsThreeChars(length) || !FitsThreeChars(decimals)) continue;
    area.AppendBlank();
    area.Replace("FIELD_NAME", Value::Char(name));
    area.Replace("FIELD_TYPE", Value::Char(type));
    area.Replace("FIELD_LEN", Value::Number(length, 3));
    area.Replace("FIELD_DEC", Value::Number(decimals, 3));
    ++added;
  }
  return added;
}

}  // namespace

Value BLDDBF(Core& rt, Args args) {
  Core::Proc proc(rt, "BLDDBF");
  if (args.size() < 2 || rt.areas.current().in_use()) return Value::Logical(false);
  const std::string name = TextArg(args, 0);
  if (Blank(name) || TableFileExists(rt, name)) return Value::Logical(false);
  const std::string target = WithDefaultExtension(AllTrim(name), ".DBF");
  std::optional<ScratchFile> structure = ScratchFile::Make(rt, target);
  if (!structure || !CreateStructure(rt, structure->path())) return Value::Logical(false);

  const int fields = WriteStructure(rt, TextArg(args, 1));
  rt.areas.Close();
  if (fields == 0) return Value::Logical(false);
  std::optional<ScratchFile> table = ScratchFile::Make(rt, target);
  if (!table || !CreateFrom(rt, table->path(), structure->path())) return Value::Logical(false);
  rt.areas.Close();
  // The code page is declared before the table takes its name, so that it opens in it.
  if (args.size() > 2 && !DeclareCodePage(rt, target, AllTrim(TextArg(args, 2)))) {
    rt.files.SetErrno(errno);
    return Value::Logical(false);
  }
  const int placed = PutInPlace(*table, target);
  if (placed != 0 && placed != EEXIST) {
    if (args.size() > 2) unlink(Sibling(target, ".cpg").c_str());
    rt.files.SetErrno(placed);
    return Value::Logical(false);
  }
  // The new table, or the one another program put there a moment before, which serves
  // whoever wanted this one made just as well.
  rt.areas.Use(target);
  return Value::Logical(TableFileExists(rt, name));
}

}  // namespace varno
