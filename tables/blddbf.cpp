#include "tables/blddbf.h"

#include <cctype>
#include <string>
#include <string_view>

#include "runtime/base/text.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/create.h"

namespace varno {

namespace {

constexpr std::string_view kStructureTable = "M_A_K_DB";
constexpr std::string_view kStructureFile = "M_A_K_DB.DBF";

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
  if (!CreateStructure(rt, std::string(kStructureTable))) return Value::Logical(false);

  const int fields = WriteStructure(rt, TextArg(args, 1));
  rt.areas.Close();
  bool made = false;
  if (fields > 0) {
    CreateFrom(rt, name, std::string(kStructureTable));
    made = TableFileExists(rt, name);
  }
  rt.files.Erase(kStructureFile);
  return Value::Logical(made);
}

}  // namespace varno
