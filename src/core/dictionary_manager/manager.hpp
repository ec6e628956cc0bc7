// The registry behind the dictionary of one compression. Every component that
// replaces repeated text by a "$" reference registers it here, from any number
// of threads at once; at the end a snapshot turns the registry into the
// output Dictionary, shortening absolute paths through "$D" directories.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/sharded_map.hpp"
#include "core/dictionary_manager/text_store.hpp"

namespace quellarix::core::dictionary_manager {

enum class DictCategory : std::uint8_t { General = 0, Signal = 1, Noise = 2 };

// Signal when the fully lower-cased text contains "error", "fail",
// "exception" or "warning"; Noise otherwise.
DictCategory macro_category(std::string_view text);

// Backslashes become "/", then every run of "/" becomes one "/".
std::string normalize_path_separators(std::string_view text);

// Directory trie of one snapshot; children in byte order of their names.
// A path enters it to kMaxTrieDepth pieces at most: the walks over it recurse
// once a level, and a path read out of a text (a one-line log whose escaped
// line feeds join its paths into one) can hold thousands of pieces.
inline constexpr std::size_t kMaxTrieDepth = 256;

struct TrieNode {
  std::map<std::string, TrieNode, std::less<>> children;
  std::uint64_t count = 0;  // registered absolute paths through or ending at this node
  bool terminal = false;    // a registered path ends here
  bool cut = false;         // a path goes on below, past kMaxTrieDepth: its pieces there are left out
};

struct RegisteredText {
  std::string text;
  DictCategory category = DictCategory::General;

  friend bool operator==(const RegisteredText&, const RegisteredText&) = default;
};

// Reference numbers a manager must never issue, per form.
using ReservedNumbers = std::array<std::unordered_set<std::uint64_t>, dictionary_engine::kReferenceForms>;

// The numbers DictionaryManager::reserve_literal_references reserves for
// `text`. A literal never holds a line feed, so the numbers of a text are
// those of its lines, however the lines are grouped.
[[nodiscard]] ReservedNumbers literal_reference_numbers(std::string_view text);

// Texts shorter than this stay as they are: a path, macro or command
// reference would save nothing on them.
inline constexpr std::size_t kMinReferencedBytes = 10;

// Who may call a manager. Shared: any number of threads at once. Owned: one
// thread at a time (the one that owns the compression), and no locks.
enum class ManagerAccess : std::uint8_t { Shared, Owned };

// References of a chunk's manager and the ones that stand for them in the
// manager that adopted it. A chunk numbers each form from one start upward,
// so its references are kept by form in slots indexed by number, where a
// lookup is a read of the digits and an index rather than a hash and a
// search; any other key goes to a map beside them.
class ReferenceMap {
 public:
  ReferenceMap() = default;
  ReferenceMap(std::initializer_list<std::pair<std::string, std::string>> entries);

  // Adds `from` -> `to` unless `from` has a value already; whether it was added.
  bool emplace(std::string from, std::string to);
  // Room for the keys of `count` numbers from the first one emplaced, of the
  // form `form` ("$P", "$PK", "$M", "$C" or "$Q").
  void reserve(std::string_view form, std::size_t count);
  // The value of `from`, or nullptr.
  [[nodiscard]] const std::string* find(std::string_view from) const;
  // The value of `from`; throws std::out_of_range when it has none.
  [[nodiscard]] const std::string& at(std::string_view from) const;
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::size_t size() const { return size_; }

  // The same keys with the same values.
  friend bool operator==(const ReferenceMap& a, const ReferenceMap& b);

 private:
  // The slot of `reference` in its form's slots, if it is a form's letters
  // and a number without leading zeros within reach of the form's start;
  // the first overload adds the slot when it is missing.
  std::string* slot(std::string_view reference);
  [[nodiscard]] const std::string* slot(std::string_view reference) const;
  std::vector<std::pair<std::string, std::string>> sorted_entries() const;

  struct Form {
    std::uint64_t first = 0;
    std::vector<std::string> values;  // by number - first; empty: none
  };
  std::array<Form, 5> forms_;  // "$P", "$PK", "$M", "$C", "$Q"
  std::unordered_map<std::string, std::string, TransparentStringHash, std::equal_to<>> others_;
  std::size_t size_ = 0;
};

// `text` with every reference token (dictionary_engine::reference_token_end)
// that `map` holds replaced by its value, in one pass; nothing put in is
// scanned again. Returns nothing when no token was replaced.
std::optional<std::string> renumber_references(std::string_view text, const ReferenceMap& map);

// A Shared manager is thread-safe: all operations may run concurrently on
// it, except reserve_literal_references, which must come before any
// registration, and clear, which must come after every other call. Reference numbers come from per-thread blocks of 100, so one
// thread numbers 1, 2, 3 … while several threads leave gaps; a text
// registered by two threads at once still gets one reference. An Owned
// manager takes no locks and numbers 1, 2, 3 …, as one thread of a Shared
// one would. Nothing is removed, except by roll_back on an Owned manager
// and by clear.
class DictionaryManager {
 public:
  explicit DictionaryManager(ManagerAccess access = ManagerAccess::Shared);

  static constexpr std::size_t kKinds = 5;  // "$P", "$PK", "$M", "$C", "$Q"

  // A point in what an Owned manager has registered, for an attempt whose
  // outcome is not known yet (a plugin's result the core may still refuse).
  // roll_back returns the manager to it: every entry registered since
  // leaves, with its number and its memory, and the next registration takes
  // the first of those numbers again, as though none had been made. Marks
  // nest: each is rolled back or released, the latest first. A Shared
  // manager's marks are inert and it keeps everything: its numbers come in
  // blocks other threads share, and another thread may already hold a
  // reference registered after the mark. No mark may be open across
  // hold_new_lookups.
  struct Mark {
    std::size_t issued = 0;                       // entries in issued_
    std::array<std::uint64_t, kKinds> next = {};  // next number per kind
    TextStore::Point text;                        // what the store held
    bool active = false;
  };
  [[nodiscard]] Mark mark();
  void roll_back(const Mark& mark);
  // Keeps what was registered since `mark` (an outer mark may still take it back).
  void release(const Mark& mark);
  // Whether `reference` ("$P", "$PK", "$M", "$C" or "$Q" and a number) has
  // a number this manager issued after `mark`, or has yet to issue: one of
  // the entries a roll_back to `mark` takes (or took) back. Never for an
  // inert mark.
  [[nodiscard]] bool issued_after(std::string_view reference, const Mark& mark) const;

  // The manager of one chunk of a parallel compression: owned by the
  // chunk's thread, numbering from where `parent` stands now and passing
  // over the numbers `parent` reserves, answering find_reference from
  // `parent` for what `parent` had issued by now, and keeping the order in
  // which it issued its references for adopt. `parent` must outlive it; while
  // it is used, `parent` changes only by adopt, with its new lookups held
  // (hold_new_lookups).
  static std::shared_ptr<DictionaryManager> chunk_of(const DictionaryManager& parent);

  // Registers what `chunk` issued, in the order it issued it, as entries of
  // this manager (texts renumbered on the way, as each may name an earlier
  // one) and returns the map from the chunk's references to this manager's.
  // A chunk's path aliases get fresh alias numbers here. Call it from the
  // owner, for chunks in input order, so that numbers follow that order.
  // The entries that become new entries here move out of `chunk`, which is
  // left to be dropped: nothing may ask it anything afterwards. With `run`
  // (see snapshot), an Owned manager first looks up the chunk's texts through
  // it, on several threads at once.
  using RunEach = std::function<void(std::size_t count, const std::function<void(std::size_t)>& work)>;
  ReferenceMap adopt(DictionaryManager& chunk, const RunEach* run = nullptr);

  // From hold_new_lookups() on, the entries registered here (by adopt, on
  // the parallel road) are not yet found by find_reference: what they add to
  // the reverse lookup waits, in order, until release_held_lookups puts it
  // in, through `run`, one task per shard of the lookup maps. While chunks
  // run they ask this manager only for entries it had before they began, so
  // the lookup maps nobody writes need no locks, and the adoptions, one
  // after another in piece order, leave half of their inserts to the tasks.
  // The maps end as the same inserts in the same order would leave them.
  void hold_new_lookups();
  void release_held_lookups(const RunEach& run);
  DictionaryManager(const DictionaryManager&) = delete;
  DictionaryManager& operator=(const DictionaryManager&) = delete;

  // "$P{n}" for a path of at least 10 bytes not beginning with "$"; else a copy.
  std::string get_or_add_path(std::string_view path);
  // "$M{n}" for a text of at least 10 bytes (a leading "$" is no exception).
  std::string get_or_add_macro(std::string_view text);
  // "$PK{n}" for a name of at least 5 bytes.
  std::string get_or_add_package(std::string_view name);
  // "$Q{n}" for any text: a look-alike that restoration puts back last.
  std::string get_or_add_shield(std::string_view text);
  // A "$P" number for a local alias of an inline path dictionary: no path
  // reference of this manager has it or ever will, and the input does not
  // spell it. Nothing is registered under it.
  std::uint64_t take_path_alias_number();

  // No reference whose literal form occurs in `text` is ever issued (see
  // dictionary_engine::for_each_reference_literal for what occurs means), so
  // that no expansion can take such a word of the input for a reference.
  // Call it with the input before the first registration; it adds to what an
  // earlier call reserved.
  void reserve_literal_references(std::string_view text);
  // Adds numbers found beforehand, e.g. by literal_reference_numbers over
  // stretches of the input scanned at once; the same call order applies.
  void reserve(const ReservedNumbers& numbers);

  // Registers each text as a macro; the references are not needed.
  void add_macros(std::vector<std::string> texts);
  // Registers each compile command line of at least 10 bytes as "$C{n}".
  void add_compile_commands(std::vector<std::string> commands);

  // The registered entries as a Dictionary, with "$D" directory references
  // derived afresh (numbered from 1, reserved numbers skipped) on every call.
  dictionary_engine::Dictionary snapshot() const;
  // The same snapshot, its maps built at once through `run`, which calls
  // work(i) for every i below count, on several threads or in turn, and
  // returns when all are done.
  dictionary_engine::Dictionary snapshot(const RunEach& run) const;

  // Drops every entry and its memory, through `run`, one task per shard of
  // the maps; the numbers go on from where they stand, so that no later
  // entry takes the number of one dropped. For the owner once the entries
  // have served, with no other call running or to come that needs them.
  void clear(const RunEach& run);
  // snapshot(run) and clear(run) in one: the entries' texts move into the
  // snapshot, which the registry's memory makes room for as it empties.
  dictionary_engine::Dictionary take_snapshot(const RunEach& run);

  // The text and category behind a "$P", "$PK", "$M", "$C" or "$Q" reference.
  std::optional<RegisteredText> find_reference(std::string_view reference) const;

  std::uint64_t instance_id() const { return instance_id_; }

  // Numbers the directories below `children` depth-first, a directory before
  // its descendants, siblings in byte order. A node qualifies when it is a
  // leaf with count above 10, or has at least two children with count above
  // 10, and its text relative to the nearest registered ancestor is at least
  // 16 bytes long. Numbers in `reserved` are skipped.
  // The snapshot's paths and directories.
  void snapshot_paths(dictionary_engine::Dictionary& dict) const;
  static void extract_directories(const std::map<std::string, TrieNode, std::less<>>& children,
                                  std::string_view prefix, std::string_view accumulated,
                                  std::uint64_t& counter, dictionary_engine::StringMap& output,
                                  const std::unordered_set<std::uint64_t>& reserved = {});

 private:
  // In the order of Mark::next and parent_limits_.
  enum class Kind : std::uint8_t { Path, Package, Macro, Command, Shield };

  struct Issued;
  // An entry of a chunk being adopted, which a new entry takes whole.
  struct Donor {
    DictionaryManager& chunk;
    const Issued& entry;
  };
  // `category`: the macro's category when the caller knows it already;
  // `donor`: the chunk entry of the same text, whose hash and storage the
  // registration takes over.
  // `absent`: the caller has found that this manager holds no entry of the
  // text, and nothing can have added one since.
  std::string register_text(Kind kind, std::string_view text, std::optional<DictCategory> category = std::nullopt,
                            const Donor* donor = nullptr, bool absent = false);
  // An entry of a reference map. Its text views the key of the text's
  // entry in the text map of its kind: the one copy of the text, in the
  // manager's store.
  struct Entry {
    std::string_view text;
    DictCategory category = DictCategory::General;
  };
  struct KindMaps {
    ShardedMap<std::uint64_t>* refs;
    ShardedMap<Entry>* ids;
    std::string_view form;
  };
  KindMaps maps_for(Kind kind);
  // Moves the entries of `kind` into `map` as the snapshot would copy them.
  void take_entries(Kind kind, dictionary_engine::StringMap& map);
  // Puts a new entry into the reverse lookup of its kind, or holds it there
  // while hold_new_lookups is on. The node form is an entry taken whole from
  // a chunk.
  void add_lookup(Kind kind, ShardedMap<Entry>::Node node);
  void add_lookup(Kind kind, StoredKey reference, Entry entry);
  std::uint64_t take_number(Kind kind);
  // The next number of each kind, in Kind order.
  [[nodiscard]] std::array<std::uint64_t, kKinds> next_numbers() const;
  void set_next_numbers(const std::array<std::uint64_t, kKinds>& next);
  // Whether registrations go to issued_: a chunk's always (for adopt), any
  // other manager's while a mark is open (for roll_back).
  [[nodiscard]] bool keeps_issued() const { return parent_ != nullptr || open_marks_ > 0; }
  void close_mark();
  void set_access(ManagerAccess access);

  // What a chunk's manager issued, in order, or any manager since its
  // first open mark; an alias has no text. The text views the key of its
  // entry in the text maps, in the manager's store, and comes with that
  // key's hash. The reference is its kind's form
  // and the number: a chunk keeps one of these for every entry it makes.
  struct Issued {
    std::string_view text;
    std::size_t hash = 0;
    std::uint64_t number = 0;
    Kind kind = Kind::Path;
    DictCategory category = DictCategory::General;
    bool alias = false;
  };
  // The reference of `number` in the form of `kind`.
  static std::string reference_text(Kind kind, std::uint64_t number);

  ShardedMap<Entry> path_ids_;
  ShardedMap<Entry> package_ids_;
  ShardedMap<Entry> macro_ids_;
  ShardedMap<Entry> command_ids_;
  ShardedMap<Entry> shield_ids_;
  // The bytes the maps' keys view: the one store of an Owned manager, which
  // a roll_back cuts back; for a Shared one, one per kind and text map
  // shard, each written under that shard's lock. The blocks of chunks
  // adopted, whose entries moved here with their views, in `taken_`.
  std::vector<TextStore> stores_;
  std::mutex taken_mutex_;
  TextStore taken_;
  // The store a registration of `kind` in text map shard `shard` keeps its
  // bytes in.
  TextStore& store_for(Kind kind, std::size_t shard);
  // Text -> the number of its reference (the kind's form before it).
  ShardedMap<std::uint64_t> path_refs_;
  ShardedMap<std::uint64_t> macro_refs_;
  ShardedMap<std::uint64_t> package_refs_;
  ShardedMap<std::uint64_t> command_refs_;
  ShardedMap<std::uint64_t> shield_refs_;
  std::atomic<std::uint64_t> next_path_id_{1};
  std::atomic<std::uint64_t> next_package_id_{1};
  std::atomic<std::uint64_t> next_macro_id_{1};
  std::atomic<std::uint64_t> next_command_id_{1};
  std::atomic<std::uint64_t> next_shield_id_{1};
  // Written before the registrations start, read only afterwards.
  ReservedNumbers reserved_;
  std::uint64_t instance_id_;
  ManagerAccess access_ = ManagerAccess::Shared;
  // Set on a chunk's manager only.
  const DictionaryManager* parent_ = nullptr;
  // Per kind: the parent's next number when the chunk began; what the
  // parent numbers from there on belongs to other chunks.
  std::array<std::uint64_t, kKinds> parent_limits_{};
  // Grown in blocks: a chunk's list is long, and a vector's growth would
  // copy it with its old storage still held.
  std::deque<Issued> issued_;
  std::size_t open_marks_ = 0;
  // The lookups held back by hold_new_lookups, per kind and shard, in the
  // order they came.
  bool holding_lookups_ = false;
  std::vector<std::vector<ShardedMap<Entry>::Node>> held_lookups_;
};

}  // namespace quellarix::core::dictionary_manager
