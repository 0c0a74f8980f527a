/*
 * Keeps a B-tree from keys to record numbers in a file of fixed-size blocks: block 0 is the
 * header, the others hold nodes. Write builds a whole file bottom-up; Open checks the header, and
 * nodes are then read on demand through cache_. A position is path_, the nodes and indexes from
 * the root to a leaf entry: the Descend methods fill it, and the Settle methods move it off leaf
 * ends and empty leaves. A failed node read clears it and marks the index corrupt. Once Insert or
 * Remove changes a node, no position is left and the caller must seek again.
 */
#include "runtime/dbf/ndx.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/base/coding.h"
#include "runtime/base/text.h"

namespace varno {

namespace {

// Header offsets.
constexpr size_t kRootOffset = 0;
constexpr size_t kBlocksOffset = 4;
constexpr size_t kKeyLengthOffset = 12;
constexpr size_t kMaxKeysOffset = 14;
constexpr size_t kKeyTypeOffset = 16;
constexpr size_t kEntrySizeOffset = 18;
constexpr size_t kExpressionOffset = 24;
// A node: the count, then its entries.
constexpr size_t kCountSize = 4;
constexpr size_t kNodeSpace = NdxIndex::kBlockSize - kCountSize;
// Deeper trees than this are cycles in a damaged file.
constexpr size_t kMaxDepth = 32;
// A full cache is emptied outright. Nodes on path_ survive that, because the path shares their
// ownership.
constexpr size_t kCacheBlocks = 256;

// An entry is a 4-byte child block, a 4-byte record number and the key, rounded up to a multiple
// of 4: a 10-byte key needs 18 bytes and takes 20.
size_t EntrySizeFor(size_t key_length) { return (key_length + 8 + 3) & ~size_t{3}; }

double DecodeKey(std::string_view key) {
  return DecodeDouble(reinterpret_cast<const uint8_t*>(key.data()));
}

}  // namespace

// A node as held in memory. A child of 0 marks a leaf entry. In an interior node, an entry's key
// and record number are an upper bound for what lies under its child, which is what lets DescendTo
// choose a child without reading it.
struct NdxIndex::Node {
  struct Item {
    uint32_t child = 0;
    uint32_t recno = 0;
    std::string key;
  };
  uint32_t block = 0;
  bool leaf = true;
  // A leaf's entries; an interior node's keyed entries, then the one that points to the
  // child beyond them.
  std::vector<Item> items;

  int size() const { return static_cast<int>(items.size()); }
};

namespace {

using Item = NdxIndex::Entry;

// The stored count of an interior node leaves out its last, keyless entry, so three children are
// stored as 2. `out` must point to a zeroed block: a null key writes nothing, and a key shorter
// than key_length keeps the zeros after it.
void EncodeNode(const std::vector<uint8_t>::iterator out, bool leaf, size_t entry_size,
                size_t key_length, const std::vector<uint32_t>& children,
                const std::vector<uint32_t>& recnos, const std::vector<const std::string*>& keys) {
  size_t n = children.size();
  EncodeFixed32(&*out, static_cast<uint32_t>(leaf ? n : n - 1));
  for (size_t i = 0; i < n; ++i) {
    uint8_t* e = &*(out + static_cast<std::ptrdiff_t>(kCountSize + i * entry_size));
    EncodeFixed32(e, children[i]);
    EncodeFixed32(e + 4, recnos[i]);
    if (keys[i] != nullptr)
      std::memcpy(e + 8, keys[i]->data(), std::min(key_length, keys[i]->size()));
  }
}

}  // namespace

NdxIndex::~NdxIndex() = default;

std::string NdxIndex::NumericKey(double v) {
  if (v == 0) v = 0;  // -0 and 0 are one key
  uint8_t bytes[8];
  EncodeDouble(bytes, v);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

double NdxIndex::NumericKeyValue(std::string_view key) { return DecodeKey(key); }

Result<std::unique_ptr<NdxIndex>> NdxIndex::Open(const std::string& path, bool writable) {
  UniqueFd fd(open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK));
  // Only a refusal of write access is worth a second try; other errors, such as a missing file,
  // are reported as they are.
  if (!fd && writable && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    writable = false;
    fd = UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  }
  if (!fd) return Status::Error(std::strerror(errno));
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return Status::Error(std::strerror(errno));
  uint8_t h[kBlockSize];
  // O_NONBLOCK lets the open of a FIFO return at once, and this check then turns it down along
  // with anything else that is not a regular file.
  if (!S_ISREG(st.st_mode) ||
      ReadAt(fd.get(), h, kBlockSize, 0) != static_cast<ssize_t>(kBlockSize)) {
    return Status::Error("index file corrupted");
  }
  auto x = std::make_unique<NdxIndex>(Token{});
  x->fd_ = std::move(fd);
  x->writable_ = writable;
  x->root_ = DecodeFixed32(h + kRootOffset);
  x->blocks_ = DecodeFixed32(h + kBlocksOffset);
  x->key_length_ = DecodeFixed16(h + kKeyLengthOffset);
  x->type_ = DecodeFixed16(h + kKeyTypeOffset) == 0 ? KeyType::kChar : KeyType::kNumeric;
  x->entry_size_ = DecodeFixed16(h + kEntrySizeOffset);
  // Rounded up, so a file with a partial last block still opens; Read refuses that block if it is
  // reached.
  uint64_t file_blocks = (static_cast<uint64_t>(st.st_size) + kBlockSize - 1) / kBlockSize;
  // Numeric keys must be 8 bytes, since comparing them decodes a double from the key.
  bool key_ok = x->type_ == KeyType::kChar ? x->key_length_ >= 1 && x->key_length_ <= kMaxKeyLength
                                           : x->key_length_ == 8;
  // Later code relies on these bounds: an entry has room for its key, at least one entry fits in a
  // node, and the root is a block inside the file other than the header.
  if (!key_ok || x->entry_size_ < x->key_length_ + 8 || x->entry_size_ > kNodeSpace ||
      x->blocks_ < 2 || x->blocks_ > file_blocks || x->root_ < 1 || x->root_ >= x->blocks_) {
    return Status::Error("index file corrupted");
  }
  // Computed from the entry size, not taken from the header's own maximum, so Read cannot index
  // past the block buffer.
  x->fit_ = static_cast<int>(kNodeSpace / x->entry_size_);
  const char* e = reinterpret_cast<const char*>(h + kExpressionOffset);
  size_t n = 0;
  while (kExpressionOffset + n < kBlockSize && e[n] != 0) ++n;
  const std::string expression = AllTrim(std::string_view(e, n));
  if (expression.empty() || std::any_of(expression.begin(), expression.end(),
                                        [](char c) { return static_cast<uint8_t>(c) < 0x20; })) {
    return Status::Error("index file corrupted");
  }
  x->expression_ = expression;
  // Splitting a node needs room for three entries.
  if (x->fit_ < 3) x->writable_ = false;
  return x;
}

// Lays out the leaves first, then level upon level of interior nodes until one node is left, the
// root. The entries must already be in index order: they are stored as given, and searches depend
// on that order.
Status NdxIndex::Write(const std::string& path, std::string_view expression, KeyType type,
                       size_t key_length, const std::vector<Entry>& entries) {
  if (key_length == 0 || key_length > kMaxKeyLength || expression.empty() ||
      expression.size() >= kBlockSize - kExpressionOffset) {
    return Status::Error("invalid index key");
  }
  const size_t entry_size = EntrySizeFor(key_length);
  const size_t fit = kNodeSpace / entry_size;
  // The last entry under a finished node, which the level above stores as that node's bound. `key`
  // points into `entries`, so no key is copied.
  struct Bound {
    uint32_t block;
    uint32_t recno;
    const std::string* key;
  };
  std::vector<uint8_t> file(kBlockSize, 0);
  // Growing `file` can move its storage, so callers take iterators into it after this call.
  auto new_block = [&file]() {
    file.resize(file.size() + kBlockSize, 0);
    return static_cast<uint32_t>(file.size() / kBlockSize - 1);
  };
  // Nodes of one level hold `count` items in groups as even as possible.
  auto groups = [fit](size_t count) { return std::max<size_t>(1, (count + fit - 1) / fit); };

  std::vector<Bound> level;
  // No entries still give one group, and so an empty leaf that serves as the root.
  size_t leaves = groups(entries.size());
  for (size_t g = 0, at = 0; g < leaves; ++g) {
    // The remainder goes one each to the first groups: 25 entries at 10 per node need 3 leaves,
    // which take 9, 8 and 8.
    size_t take = entries.size() / leaves + (g < entries.size() % leaves ? 1 : 0);
    uint32_t block = new_block();
    std::vector<uint32_t> children(take, 0), recnos;
    std::vector<const std::string*> keys;
    for (size_t i = at; i < at + take; ++i) {
      recnos.push_back(entries[i].recno);
      keys.push_back(&entries[i].key);
    }
    EncodeNode(file.begin() + static_cast<std::ptrdiff_t>(block * kBlockSize), true, entry_size,
               key_length, children, recnos, keys);
    level.push_back(take ? Bound{block, entries[at + take - 1].recno, &entries[at + take - 1].key}
                         : Bound{block, 0, nullptr});
    at += take;
  }
  while (level.size() > 1) {
    std::vector<Bound> up;
    size_t nodes = groups(level.size());
    for (size_t g = 0, at = 0; g < nodes; ++g) {
      size_t take = level.size() / nodes + (g < level.size() % nodes ? 1 : 0);
      uint32_t block = new_block();
      std::vector<uint32_t> children, recnos;
      std::vector<const std::string*> keys;
      for (size_t i = at; i < at + take; ++i) {
        // The last child gets no bound of its own here: a search that passes all the others ends
        // in it. Its bound is handed up instead, as that of the whole node.
        bool last = i + 1 == at + take;
        children.push_back(level[i].block);
        recnos.push_back(last ? 0 : level[i].recno);
        keys.push_back(last ? nullptr : level[i].key);
      }
      EncodeNode(file.begin() + static_cast<std::ptrdiff_t>(block * kBlockSize), false, entry_size,
                 key_length, children, recnos, keys);
      up.push_back({block, level[at + take - 1].recno, level[at + take - 1].key});
      at += take;
    }
    level = std::move(up);
  }

  EncodeFixed32(file.data() + kRootOffset, level[0].block);
  EncodeFixed32(file.data() + kBlocksOffset, static_cast<uint32_t>(file.size() / kBlockSize));
  EncodeFixed16(file.data() + kKeyLengthOffset, static_cast<uint16_t>(key_length));
  EncodeFixed16(file.data() + kMaxKeysOffset, static_cast<uint16_t>(fit));
  EncodeFixed16(file.data() + kKeyTypeOffset, type == KeyType::kChar ? 0 : 1);
  EncodeFixed16(file.data() + kEntrySizeOffset, static_cast<uint16_t>(entry_size));
  std::memcpy(file.data() + kExpressionOffset, expression.data(), expression.size());

  // The file is opened, and an old one truncated, only when the whole image is ready, so rejected
  // arguments leave an existing index untouched.
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return Status::Error(std::strerror(errno));
  if (!WriteAt(fd.get(), file.data(), file.size(), 0)) return Status::Error(std::strerror(errno));
  return Status();
}

// Returns false so that a caller can record the damage, drop the position and give up in one
// statement.
bool NdxIndex::Fail() {
  corrupt_ = true;
  path_.clear();
  return false;
}

// Returns nullptr for a block that cannot be read or breaks a rule of the tree. What passes is
// cached and shared as const, so a change has to be made on a copy and go through WriteNode.
std::shared_ptr<const NdxIndex::Node> NdxIndex::Read(uint32_t block) {
  if (block == 0 || block >= blocks_) return nullptr;
  if (auto hit = cache_.find(block); hit != cache_.end()) return hit->second;
  uint8_t b[kBlockSize];
  if (ReadAt(fd_.get(), b, kBlockSize, static_cast<off_t>(block) * kBlockSize) !=
      static_cast<ssize_t>(kBlockSize)) {
    return nullptr;
  }
  auto node = std::make_shared<Node>();
  node->block = block;
  uint32_t count = DecodeFixed32(b);
  // The first child decides the kind. An empty leaf has 0 here too, as its block is zero-filled.
  node->leaf = DecodeFixed32(b + kCountSize) == 0;
  // Widened first, since a damaged count of 0xFFFFFFFF plus 1 would wrap to 0 and pass the size
  // check.
  uint64_t items = node->leaf ? count : uint64_t{count} + 1;
  if (items > static_cast<uint64_t>(fit_)) return nullptr;
  node->items.resize(items);
  for (size_t i = 0; i < items; ++i) {
    const uint8_t* e = b + kCountSize + i * entry_size_;
    Node::Item& item = node->items[i];
    item.child = DecodeFixed32(e);
    item.recno = DecodeFixed32(e + 4);
    // All entries must agree on the node's kind, and a child may be neither this block nor outside
    // the file. Longer cycles get through here and are stopped by the depth limit.
    if ((item.child == 0) != node->leaf || item.child == block || item.child >= blocks_) {
      return nullptr;
    }
    // The last interior entry keeps an empty key, by which WriteNode later knows to store none.
    bool keyed = node->leaf || i + 1 < items;
    if (keyed) item.key.assign(reinterpret_cast<const char*>(e + 8), key_length_);
    // recno() uses 0 for "no position", so no entry may carry it.
    if (node->leaf && item.recno == 0) return nullptr;
  }
  if (cache_.size() >= kCacheBlocks) cache_.clear();
  cache_[block] = node;
  return node;
}

// Numeric keys are compared as doubles, because their stored bytes do not sort in numeric order.
// Character keys must both have key_length_ bytes, as memcmp reads that many from each.
int NdxIndex::Compare(std::string_view a, std::string_view b) const {
  if (type_ == KeyType::kNumeric) {
    double x = DecodeKey(a), y = DecodeKey(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return std::memcmp(a.data(), b.data(), key_length_);
}

// A character key may be shorter than the index's: "AB" then compares equal to every entry that
// starts with AB.
int NdxIndex::ComparePrefix(std::string_view entry_key, std::string_view key) const {
  if (type_ == KeyType::kNumeric) return Compare(entry_key, key);
  return std::memcmp(entry_key.data(), key.data(), std::min(key.size(), key_length_));
}

// Needs a path that is not empty.
bool NdxIndex::leaf_index_ok() const {
  const Step& top = path_.back();
  return top.node->leaf && top.index >= 0 && top.index < top.node->size();
}

uint32_t NdxIndex::recno() const {
  return positioned() ? path_.back().node->items[static_cast<size_t>(path_.back().index)].recno : 0;
}

// The view points into a node that path_ keeps alive; copy it before moving the position.
std::string_view NdxIndex::key() const {
  if (!positioned()) return {};
  return path_.back().node->items[static_cast<size_t>(path_.back().index)].key;
}

// Pushes the nodes from `block` down to a leaf along the first (or last) child; the leaf
// is entered at its first (or last) entry.
bool NdxIndex::DescendEdge(uint32_t block, bool leftmost) {
  for (;;) {
    if (path_.size() >= kMaxDepth) return Fail();
    std::shared_ptr<const Node> node = Read(block);
    if (!node) return Fail();
    // An empty leaf entered from the right gets index -1, which SettleBackward takes as a position
    // before its start.
    int index = leftmost ? 0 : node->size() - 1;
    path_.push_back({node, index});
    if (node->leaf) return true;
    block = node->items[static_cast<size_t>(index)].child;
  }
}

// From a leaf position at or past its end (or an empty leaf), on to the next entry.
bool NdxIndex::SettleForward() {
  for (;;) {
    if (path_.empty()) return false;
    Step& top = path_.back();
    if (top.node->leaf && top.index < top.node->size()) return true;
    path_.pop_back();
    if (path_.empty()) return false;
    Step& parent = path_.back();
    // The used-up leaf is gone, so the parent steps to its next child. If it has none, the next
    // round pops the parent as well, and an empty path means the end of the index.
    if (++parent.index < parent.node->size()) {
      if (!DescendEdge(parent.node->items[static_cast<size_t>(parent.index)].child, true)) {
        return false;
      }
    }
  }
}

// The mirror of SettleForward: from an index of -1 it climbs until a parent has an earlier child,
// then enters that child's last leaf at its last entry.
bool NdxIndex::SettleBackward() {
  for (;;) {
    if (path_.empty()) return false;
    Step& top = path_.back();
    if (top.node->leaf && top.index >= 0 && top.index < top.node->size()) return true;
    path_.pop_back();
    if (path_.empty()) return false;
    Step& parent = path_.back();
    if (--parent.index >= 0) {
      if (!DescendEdge(parent.node->items[static_cast<size_t>(parent.index)].child, false)) {
        return false;
      }
    }
  }
}

// Settling is needed even here, because Remove can leave the first leaf empty.
bool NdxIndex::First() {
  path_.clear();
  return DescendEdge(root_, true) && SettleForward();
}

bool NdxIndex::Last() {
  path_.clear();
  return DescendEdge(root_, false) && SettleBackward();
}

// Running off the end empties the path, so a Prev after that returns false too; First, Last or a
// search must set a new position.
bool NdxIndex::Next() {
  if (!positioned()) return false;
  ++path_.back().index;
  return SettleForward();
}

bool NdxIndex::Prev() {
  if (!positioned()) return false;
  --path_.back().index;
  return SettleBackward();
}

// Leaves the path at the leaf position where an entry (key, recno) would go, or, by key,
// at the first entry not below `key`; that position may be the leaf's end.
bool NdxIndex::DescendTo(std::string_view key, uint32_t recno, Descent how) {
  path_.clear();
  uint32_t block = root_;
  auto before = [&](const Node::Item& item, bool bound) {
    if (how == Descent::kKey) return ComparePrefix(item.key, key) < 0;
    int c = Compare(item.key, key);
    // Interior entries written elsewhere may carry no record number: they bound all
    // records of their key.
    if (c != 0) return c < 0;
    return bound && item.recno == 0 ? false : item.recno < recno;
  };
  for (;;) {
    if (path_.size() >= kMaxDepth) return Fail();
    std::shared_ptr<const Node> node = Read(block);
    if (!node) return Fail();
    // The last interior entry has no key to compare. When all the others come before the target, i
    // stops on it. Looking for record 7 of a key bounded by records 5 and 9 passes the 5 and
    // enters the child under 9.
    int keyed = node->leaf ? node->size() : node->size() - 1;
    int i = 0;
    while (i < keyed && before(node->items[static_cast<size_t>(i)], !node->leaf)) ++i;
    path_.push_back({node, i});
    if (node->leaf) return true;
    block = node->items[static_cast<size_t>(i)].child;
  }
}

// True means that some entry is not below `key`, not that one matches; the caller has to compare
// key() itself.
bool NdxIndex::Seek(std::string_view key) {
  return DescendTo(key, 0, Descent::kKey) && SettleForward();
}

bool NdxIndex::Find(std::string_view key, uint32_t recno) {
  if (key.size() != key_length_) return false;
  bool on = DescendTo(key, recno, Descent::kEntry) && SettleForward();
  // The descent may stop at an earlier record of the same key, since a bound without a record
  // number covers them all, so the rest of that key's entries are walked.
  while (on && Compare(this->key(), key) == 0) {
    if (this->recno() == recno) return true;
    on = Next();
  }
  path_.clear();
  return false;
}

Status NdxIndex::WriteNode(const Node& node) {
  std::vector<uint8_t> b(kBlockSize, 0);
  std::vector<uint32_t> children, recnos;
  std::vector<const std::string*> keys;
  for (const Node::Item& item : node.items) {
    children.push_back(item.child);
    recnos.push_back(item.recno);
    keys.push_back(item.key.empty() ? nullptr : &item.key);
  }
  EncodeNode(b.begin(), node.leaf, entry_size_, key_length_, children, recnos, keys);
  if (!WriteAt(fd_.get(), b.data(), b.size(), static_cast<off_t>(node.block) * kBlockSize)) {
    return Status::Error(std::strerror(errno));
  }
  // The cache changes only after the write succeeds. A fresh copy replaces the old node, and paths
  // that still hold the old one are unaffected.
  if (cache_.size() >= kCacheBlocks) cache_.clear();
  cache_[node.block] = std::make_shared<const Node>(node);
  return Status();
}

// Writes just the root and block count, the first 8 bytes; the key layout and expression after
// them stay as they are.
Status NdxIndex::WriteHeader() {
  uint8_t h[8];
  EncodeFixed32(h + kRootOffset, root_);
  EncodeFixed32(h + kBlocksOffset, blocks_);
  if (!WriteAt(fd_.get(), h, sizeof h, 0)) return Status::Error(std::strerror(errno));
  return Status();
}

// Puts the entry into its leaf and, while a node is over full, splits it and carries a new bound
// to its parent. The path from the descent tells which parent entry to change at each level.
Status NdxIndex::Insert(std::string_view key, uint32_t recno) {
  if (!writable_) return Status::Error("index is read-only");
  if (key.size() != key_length_) return Status::Error("key of the wrong length");
  if (!DescendTo(key, recno, Descent::kEntry)) return Status::Error("index file corrupted");
  std::vector<Step> path = std::move(path_);
  path_.clear();

  Node node = *path.back().node;
  node.items.insert(node.items.begin() + path.back().index, Node::Item{0, recno, std::string(key)});
  uint32_t old_blocks = blocks_;
  // `level` cannot wrap below 0, because a split of the root returns from inside the loop.
  for (size_t level = path.size() - 1; node.size() > fit_; --level) {
    // Split: the first half stays in the node's block, the rest moves to a new block.
    Node right;
    right.block = blocks_++;
    right.leaf = node.leaf;
    // With room for 10, a leaf of 11 entries keeps 5 and moves 6. An interior node of 11 children
    // keeps 6, the last of which gives up its key to become the keyless one.
    int keep = node.leaf ? node.size() / 2 : node.size() / 2 + 1;
    right.items.assign(node.items.begin() + keep, node.items.end());
    node.items.resize(static_cast<size_t>(keep));
    // Must be copied before the next line wipes the key; it becomes the left half's bound in the
    // parent.
    Node::Item bound{node.block, node.items.back().recno, node.items.back().key};
    if (!node.leaf) node.items.back() = Node::Item{node.items.back().child, 0, ""};
    // The new block goes first: if that write fails, the old block still holds all the entries it
    // had.
    for (const Node* n : {&right, &node}) {
      Status s = WriteNode(*n);
      if (!s.ok()) return s;
    }
    // The tree grows at the top: a new root points to both halves, and the header is written last,
    // once the root it names is stored.
    if (level == 0) {
      Node root;
      root.block = blocks_++;
      root.leaf = false;
      root.items = {bound, Node::Item{right.block, 0, ""}};
      Status s = WriteNode(root);
      if (!s.ok()) return s;
      root_ = root.block;
      return WriteHeader();
    }
    Node parent = *path[level - 1].node;
    size_t at = static_cast<size_t>(path[level - 1].index);
    // The old entry now leads to the right half, whose upper bound is unchanged, and the left
    // half's bound goes in just before it. Bounds K under block 5 become M under 5, then K under
    // the new block.
    parent.items[at].child = right.block;
    parent.items.insert(parent.items.begin() + static_cast<std::ptrdiff_t>(at), bound);
    node = std::move(parent);
  }
  Status s = WriteNode(node);
  if (!s.ok()) return s;
  // Without a split neither header field has changed, so the write is skipped.
  return blocks_ != old_blocks ? WriteHeader() : Status();
}

// Rewrites the leaf alone. It may become empty and stay in the tree, which the Settle methods
// allow for, and the bounds above stay valid because they are upper limits, not copies that must
// match an entry.
Status NdxIndex::Remove(std::string_view key, uint32_t recno) {
  if (!writable_) return Status::Error("index is read-only");
  if (!Find(key, recno)) return Status::Error("index file corrupted");
  Node leaf = *path_.back().node;
  leaf.items.erase(leaf.items.begin() + path_.back().index);
  path_.clear();
  return WriteNode(leaf);
}

}  // namespace varno
