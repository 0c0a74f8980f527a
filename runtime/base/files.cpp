/*
 * Finds, lists and deletes files on a POSIX file system by DOS rules: case is ignored, backslashes
 * can separate directories, and errno values become DOS codes. Exists, Adir and Erase all turn
 * names into real paths through ResolvePath, which tries an exact lookup before it scans a
 * directory. Of the object's state only the error code is touched here, and only when Erase fails;
 * a success leaves the earlier code standing.
 */
#include "runtime/base/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

#include "runtime/base/text.h"

namespace varno {

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed opendir never reaches closedir.
struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True for directories too, which Adir needs to resolve the directory part of a mask.
bool PathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because toupper is undefined for negative values other than EOF, and a
    // plain char above 127 can be negative.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Splits "dir/name" into "dir" ("" for the current directory) and "name".
std::pair<std::string, std::string> SplitDir(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  // The directory part keeps its slash, so dir + entry is a path as it stands: "a/b.dbf" gives
  // "a/" and "b.dbf".
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

// The entries of `dir` ("" = current directory), "." and ".." left out, sorted.
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DirHandle d(opendir(dir.empty() ? "." : dir.c_str()));
  if (!d) return names;
  while (dirent* e = readdir(d.get())) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  // readdir promises no order; sorting makes ResolveIgnoringCase pick the same entry each time
  // when several differ only in case.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> ResolveIgnoringCase(std::string_view name) {
  auto [dir, base] = SplitDir(name);
  if (base.empty()) return std::nullopt;
  for (const std::string& entry : ListDir(dir)) {
    if (EqualNoCase(entry, base)) return dir + entry;
  }
  return std::nullopt;
}

// Glob match within one part of a name: '*' any run, '?' one character or none once the
// name is used up.
bool MatchPart(std::string_view name, std::string_view mask) {
  if (mask.empty()) return name.empty();
  if (mask[0] == '*') {
    // The bound includes name.size(), so the star can take nothing or everything. For "CUST" and
    // "C*T", the star faces "UST" and succeeds at skip 2.
    for (size_t skip = 0; skip <= name.size(); ++skip) {
      if (MatchPart(name.substr(skip), mask.substr(1))) return true;
    }
    return false;
  }
  if (mask[0] == '?') return MatchPart(name.empty() ? name : name.substr(1), mask.substr(1));
  if (name.empty()) return false;
  if (std::toupper(static_cast<unsigned char>(name[0])) !=
      std::toupper(static_cast<unsigned char>(mask[0]))) {
    return false;
  }
  return MatchPart(name.substr(1), mask.substr(1));
}

std::pair<std::string_view, std::string_view> SplitExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  // "cust" and "cust." both come out with an empty extension, so MatchesDosMask has to look for
  // the dot itself.
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

std::optional<std::string> ResolvePath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string given(name);
  if (PathExists(given)) return given;
  if (auto found = ResolveIgnoringCase(given)) return found;
  // A backslash is a legal character in a POSIX name, so it is turned into a slash only after both
  // lookups of the given name have failed.
  if (given.find('\\') != std::string::npos) {
    std::replace(given.begin(), given.end(), '\\', '/');
    if (PathExists(given)) return given;
    return ResolveIgnoringCase(given);
  }
  return std::nullopt;
}

std::string WithDefaultExtension(std::string_view name, std::string_view ext) {
  size_t slash = name.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::string r(name);
  if (base.find('.') != std::string_view::npos) return r;
  // A name in lower case gets its extension in lower case.
  bool lower = std::any_of(base.begin(), base.end(),
                           [](char c) { return std::islower(static_cast<unsigned char>(c)); });
  bool upper = std::any_of(base.begin(), base.end(),
                           [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
  // Only a name with lower-case letters and no upper-case ones changes ext: with ".DBF", "cust"
  // gives "cust.dbf" but "Cust" and "123" get ".DBF".
  for (char c : ext)
    r += lower && !upper ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
  return r;
}

bool MatchesDosMask(std::string_view name, std::string_view mask) {
  // "*" needs this shortcut: it has no dot, so the test below would turn away names that have one.
  if (mask == "*" || mask == "*.*") return true;
  auto [name_base, name_ext] = SplitExtension(name);
  auto [mask_base, mask_ext] = SplitExtension(mask);
  bool name_has_dot = name.find('.') != std::string_view::npos;
  bool mask_has_dot = mask.find('.') != std::string_view::npos;
  // The reverse is allowed: "CUST.*" matches "cust", because the star accepts the empty extension.
  if (!mask_has_dot && name_has_dot) return false;
  return MatchPart(name_base, mask_base) && MatchPart(name_ext, mask_ext);
}

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case ENODEV:
    case ENXIO:
      return 15;
    case EXDEV:
      return 17;
    case ENOSPC:
    case EFBIG:
      return 29;
    case EBUSY:
    case ETXTBSY:
      return 32;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this label covers both and a second
    // one would not compile.
    case EAGAIN:
      return 33;
    case EEXIST:
    case ENOTEMPTY:
      return 80;
    case EINVAL:
      return 87;
    default:
      return 31;  // general failure
  }
}

bool Files::Exists(std::string_view name) const {
  auto path = ResolvePath(name);
  return path && IsRegularFile(*path);
}

std::vector<std::string> Files::Adir(std::string_view mask) {
  auto [dir, pattern] = SplitDir(mask);
  if (!dir.empty()) {
    // The slash is cut for the lookup and put back after it. For "/" the cut leaves an empty name,
    // nothing is resolved, and dir stays "/".
    if (auto resolved = ResolvePath(dir.substr(0, dir.size() - 1))) dir = *resolved + "/";
  }
  std::vector<std::string> names;
  for (const std::string& entry : ListDir(dir)) {
    if (MatchesDosMask(entry, pattern) && IsRegularFile(dir + entry)) {
      names.push_back(ToUpper(entry));
    }
  }
  // ListDir sorted the names as they are on disk, where "Zed" comes before "abc"; once upper-cased
  // they need sorting again.
  std::sort(names.begin(), names.end());
  return names;
}

bool Files::Erase(std::string_view name) {
  auto path = ResolvePath(name);
  if (!path) {
    SetErrno(ENOENT);
    return false;
  }
  // ResolvePath may also find a directory; Linux refuses to unlink one with EISDIR, which becomes
  // code 5.
  if (unlink(path->c_str()) != 0) {
    SetErrno(errno);
    return false;
  }
  return true;
}

}  // namespace varno
