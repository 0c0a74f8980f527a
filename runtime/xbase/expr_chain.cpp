#include "runtime/xbase/expr_chain.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runtime/xbase/core.h"
#include "runtime/xbase/expr_fields.h"
#include "runtime/xbase/expr_names.h"
#include "runtime/xbase/expr_refine.h"

namespace varno::expr {

namespace {

bool CallsUser(Node& n) {
  bool calls = false;
  Walk(n, [&](Node& m) { calls = calls || IsUserCall(m); });
  return calls;
}

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The texts of an .OR. chain of `field = "text"`, as bytes in the field's code page, found
// by their first byte.
class TextSet {
 public:
  explicit TextSet(const EqualityTerm& first) : field_(*first.field), cp_(first.cp) { Add(first); }

  // Whether `t` is one more text for the same field; false leaves the set as it was.
  bool Take(const EqualityTerm& t) {
    if (t.cp != cp_ || !SameField(*t.field, field_)) return false;
    Add(t);
    return true;
  }

  // The chain's value, when the field reads in place as when compiling.
  std::optional<bool> Test(EvalCtx& c) const {
    std::optional<InPlace> f = ReadInPlace(c, field_, 'C');
    // A text longer than the field's bytes is left to the terms (see TextCompare).
    if (!f || f->cp != cp_ || f->bytes.size() < longest_) return std::nullopt;
    return Holds(f->bytes, c.rt.set.Get(SetFlag::kExact));
  }

  // Keeps the records of the run whose field holds one of the texts; nothing when the
  // field does not read in place there as when compiling.
  std::optional<size_t> Select(EvalCtx& c, const RecordRun& run, uint32_t* sel, size_t n) const {
    const std::optional<Place> at =
        n > 0 ? LocateInPlace(c, run, sel[0], field_, 'C') : std::nullopt;
    if (!at || at->cp != cp_ || at->size < longest_) return std::nullopt;
    const bool exact = c.rt.set.Get(SetFlag::kExact);
    size_t kept = 0;
    for (size_t k = 0; k < n; ++k) {
      const uint32_t i = sel[k];
      sel[kept] = i;
      kept += Holds({reinterpret_cast<const char*>(run.at(i) + at->offset), at->size}, exact);
    }
    return kept;
  }

 private:
  // A text as a word of its bytes and the mask of their place in one, for texts of at
  // most eight bytes (mask 0 for longer ones); `index` in texts_.
  struct Probe {
    uint64_t word, mask;
    size_t index;
  };

  // Whether the field's bytes (at least longest_ of them) hold one of the texts.
  bool Holds(std::string_view bytes, bool exact) const {
    if (exact) {
      const std::string_view t = TrimEnd(bytes);
      if (t.empty()) return blank_;
      for (size_t i : trimmed_first_[static_cast<uint8_t>(t[0])]) {
        if (TrimEnd(texts_[i]) == t) return true;
      }
      return false;
    }
    // With SET EXACT off "" equals every text.
    if (empty_) return true;
    uint64_t w = 0;
    if (bytes.size() >= sizeof w) std::memcpy(&w, bytes.data(), sizeof w);
    for (const Probe& p : first_[static_cast<uint8_t>(bytes[0])]) {
      if (p.mask != 0 && bytes.size() >= sizeof w) {
        if ((w & p.mask) == p.word) return true;
      } else if (bytes.compare(0, texts_[p.index].size(), texts_[p.index]) == 0) {
        return true;
      }
    }
    return false;
  }

 private:
  void Add(const EqualityTerm& t) {
    const size_t i = texts_.size();
    texts_.emplace_back(t.encoded);
    longest_ = std::max(longest_, t.encoded.size());
    if (t.encoded.empty()) {
      empty_ = true;
    } else {
      Probe p{0, 0, i};
      if (t.encoded.size() <= sizeof p.word) {
        std::memcpy(&p.word, t.encoded.data(), t.encoded.size());
        p.mask = t.encoded.size() == sizeof p.word ? ~uint64_t{0}
                                                   : (uint64_t{1} << (8 * t.encoded.size())) - 1;
      }
      first_[static_cast<uint8_t>(t.encoded[0])].push_back(p);
    }
    const std::string_view trimmed = TrimEnd(t.encoded);
    if (trimmed.empty()) {
      blank_ = true;
    } else {
      trimmed_first_[static_cast<uint8_t>(trimmed[0])].push_back(i);
    }
  }

  Node& field_;
  const CodePage* cp_;
  std::vector<std::string> texts_;
  size_t longest_ = 0;
  bool empty_ = false;  // "" is among the texts
  bool blank_ = false;  // a text of blanks only
  std::array<std::vector<Probe>, 256> first_;
  std::array<std::vector<size_t>, 256> trimmed_first_;
};

class Chain : public Node {
 public:
  Chain(BinOp op, NodePtr a, NodePtr b)
      : op_(op),
        model_(op == BinOp::kAnd ? "_1 .AND. _2" : "_1 .OR. _2"),
        decisive_(op == BinOp::kOr) {
    Append(std::move(a));
    Append(std::move(b));
  }

  void Append(NodePtr term) {
    eager_.push_back(CallsUser(*term));
    if (op_ == BinOp::kOr && !set_failed_) {
      std::optional<EqualityTerm> t = AsEqualityTerm(*term);
      if (!t) {
        set_.reset();
        set_failed_ = true;
      } else if (!set_) {
        set_ = std::make_unique<TextSet>(*t);
      } else if (!set_->Take(*t)) {
        set_.reset();
        set_failed_ = true;
      }
    }
    terms_.push_back(std::move(term));
    // A term and the one before it, unless that one is paired already, may be decided as
    // one pair.
    const size_t i = terms_.size() - 1;
    std::unique_ptr<TermPair> pair;
    if (op_ == BinOp::kAnd && i > 0 && !pairs_[i - 1] && (i < 2 || !pairs_[i - 2])) {
      pair = AsNumericRange(*terms_[i - 1], *terms_[i]);
    }
    if (pair) pairs_[i - 1] = std::move(pair);
    pairs_.emplace_back();
  }

  Datum Eval(EvalCtx& c) override { return Datum::Logical(Test(c)); }
  bool Test(EvalCtx& c) override {
    if (set_ && terms_.size() > 1) {
      if (std::optional<bool> v = set_->Test(c)) return *v;
    }
    return TestFirst(c, terms_.size());
  }
  // An .OR. chain of one set of texts tests the set on each record.
  size_t Select(EvalCtx& c, const RecordRun& run, uint32_t* sel, size_t n) override {
    if (set_ && terms_.size() > 1) {
      if (std::optional<size_t> kept = set_->Select(c, run, sel, n)) return *kept;
    }
    if (op_ != BinOp::kAnd || std::find(eager_.begin(), eager_.end(), true) != eager_.end()) {
      return Node::Select(c, run, sel, n);
    }
    // An .AND. chain whose terms call no user function: each term narrows the records the
    // ones before it kept, as testing them record by record in order would.
    for (size_t i = 0; i < terms_.size() && n > 0; ++i) {
      if (pairs_[i]) {
        if (std::optional<size_t> kept = pairs_[i]->Select(c, run, sel, n)) {
          n = *kept;
          ++i;
          continue;
        }
      }
      n = terms_[i]->Select(c, run, sel, n);
    }
    return n;
  }
  void Dump(std::string& out) const override { DumpFirst(terms_.size(), out); }
  void ForEachChild(const std::function<void(Node&)>& f) override { ForFirst(terms_.size(), f); }
  Type static_type() const override { return Type::kLogical; }
  BinOp op() const { return op_; }

  // The chain of the first `n` terms, as the nested pair of them would be.
  bool TestFirst(EvalCtx& c, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      std::optional<bool> both;
      if (pairs_[i] && i + 1 < n) both = pairs_[i]->Test(c);
      const bool value = both ? *both : TestTerm(c, i);
      if (both) ++i;  // past the pair's second term, which calls no user function
      if (value != decisive_) continue;
      for (size_t j = i + 1; j < n; ++j) {
        if (eager_[j]) TestTerm(c, j);
      }
      return decisive_;
    }
    return !decisive_;
  }
  void DumpFirst(size_t n, std::string& out) const {
    out += op_ == BinOp::kAnd ? "(.AND." : "(.OR.";
    for (size_t i = 0; i < n; ++i) {
      out += ' ';
      terms_[i]->Dump(out);
    }
    out += ')';
  }
  void ForFirst(size_t n, const std::function<void(Node&)>& f) {
    for (size_t i = 0; i < n; ++i) f(*terms_[i]);
  }

 private:
  bool TestTerm(EvalCtx& c, size_t i);

  BinOp op_;
  const char* model_;
  bool decisive_;  // the value of a term that decides the chain
  std::vector<NodePtr> terms_;
  std::vector<bool> eager_;  // the term is tested even after the chain is decided
  // For a term, the pair it and the next term are decided as (in an .AND. chain), or null.
  // After terms_, so that the pairs go before the terms they refer to.
  std::vector<std::unique_ptr<TermPair>> pairs_;
  std::unique_ptr<TextSet> set_;
  bool set_failed_ = false;
};

// The first terms of a chain as one operand, the left one of an error in the term after
// them.
class Prefix : public Node {
 public:
  Prefix(Chain& chain, size_t n) : chain_(chain), n_(n) {}
  Datum Eval(EvalCtx& c) override { return Datum::Logical(Test(c)); }
  bool Test(EvalCtx& c) override { return chain_.TestFirst(c, n_); }
  void Dump(std::string& out) const override { chain_.DumpFirst(n_, out); }
  void ForEachChild(const std::function<void(Node&)>& f) override { chain_.ForFirst(n_, f); }
  Type static_type() const override { return Type::kLogical; }

 private:
  Chain& chain_;
  size_t n_;
};

bool Chain::TestTerm(EvalCtx& c, size_t i) {
  Node& term = *terms_[i];
  try {
    return term.Test(c);
  } catch (const NotLogical& bad) {
    Prefix before(*this, i);
    Node* left = i == 0 ? &term : (i == 1 ? terms_[0].get() : &before);
    Node* right = i == 0 ? terms_[1].get() : &term;
    Node* operands[] = {left, right};
    return RetestAfterFailure(c, term, model_, bad.value, operands);
  }
}

}  // namespace

NodePtr MakeJunction(BinOp op, NodePtr left, NodePtr right) {
  if (auto* chain = dynamic_cast<Chain*>(left.get()); chain && chain->op() == op) {
    chain->Append(std::move(right));
    return left;
  }
  return std::make_unique<Chain>(op, std::move(left), std::move(right));
}

bool IsChain(const Node& n, BinOp op) {
  auto* chain = dynamic_cast<const Chain*>(&n);
  return chain != nullptr && chain->op() == op;
}

}  // namespace varno::expr
