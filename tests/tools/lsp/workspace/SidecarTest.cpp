// The sidecar: hashes, the lenient read, and two server processes on one
// root storing their entries over each other's.
#include <gtest/gtest.h>

#include <memory>

#include "tests/connection/virtual/VcTestFolder.h"
#include "tools/lsp/workspace/Binding.h"
#include "tools/lsp/workspace/FileLock.h"
#include "tools/lsp/workspace/Sidecar.h"

namespace lsp {
namespace {

using vc_test::ReadBytes;
using vc_test::TempFolder;
using vc_test::WriteBytes;

// These tests go from the parts to the whole: the hash and its text form, the parser on good and
// damaged texts, then CSidecar objects storing to one sync.json, and last the file lock. Two
// CSidecar objects on the same root play two processes, as they share nothing but the file.
// Results are mostly checked through a further object that loads afresh, so that they prove what
// is on disk and not what is in memory.
TEST(SidecarTest, HashesOfKnownTexts) {
  EXPECT_EQ(TextHash(""), (Hash{0xcbf29ce484222325ull, 0}));
  EXPECT_EQ(TextHash("a"), (Hash{0xaf63dc4c8601ec8cull, 1}));
  EXPECT_EQ(TextHash("foobar"), (Hash{0x85944171f73967e8ull, 6}));
  // The text has a line feed and bytes above 0x7F, and its hash must come back unchanged from the
  // written form.
  const Hash h = TextHash("MODULE M\n\xc3\xa9");
  EXPECT_EQ(ParseHash(FormatHash(h)), h);
  // The written form is exactly 16 lower-case hexadecimal digits, a colon and a decimal length
  // with nothing after it. The last text has a length above 18446744073709551615, the largest
  // 64-bit value, and must be refused, not wrapped.
  for (const char* bad : {"", "0123456789abcdef", "0123456789abcdef:", "0123456789ABCDEF:1", "0123456789abcde:1",
                          "0123456789abcdef:1x", "0123456789abcdef:99999999999999999999"}) {
    EXPECT_FALSE(ParseHash(bad)) << bad;
  }
}

// One bad entry costs only itself: the good one beside it is still read, yet the result is false
// so that the caller can report it. The change count must fit 32 bits, so both -1 and 4294967296
// are refused. An empty entries object is fine, but a missing one is a fault.
TEST(SidecarTest, LenientRead) {
  const std::string good = R"("T/A": {"cc": 3, "ctrl_hash": "00000000000000ff:2", "file_hash": "00000000000000ff:2"})";
  const struct {
    std::string text;
    size_t entries;
    bool ok;
  } rows[] = {
      {"", 0, false},
      {"{\"entries\": {", 0, false},
      {"[]", 0, false},
      {"{}", 0, false},
      {R"({"entries": []})", 0, false},
      {R"({"entries": {}})", 0, true},
      {"{\"entries\": {" + good + "}}", 1, true},
      {"{\"entries\": {" + good + R"(, "T/B": 7}})", 1, false},
      {"{\"entries\": {" + good +
           R"(, "T/B": {"cc": -1, "ctrl_hash": "00000000000000ff:2", "file_hash": "00000000000000ff:2"}}})",
       1, false},
      {"{\"entries\": {" + good +
           R"(, "T/B": {"cc": 4294967296, "ctrl_hash": "00000000000000ff:2", "file_hash": "00000000000000ff:2"}}})",
       1, false},
      {"{\"entries\": {" + good + R"(, "T/B": {"cc": 1, "ctrl_hash": "ff:2", "file_hash": "00000000000000ff:2"}}})", 1,
       false},
      {"{\"entries\": {" + good + R"(, "T/B": {"cc": 1, "file_hash": "00000000000000ff:2"}}})", 1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::map<std::string, SyncBase> entries;
    std::string why;
    EXPECT_EQ(ParseSidecar(row.text, entries, why), row.ok);
    EXPECT_EQ(entries.size(), row.entries);
    // The reason is set exactly when the read reports a fault, including when some entries were
    // kept.
    EXPECT_EQ(why.empty(), row.ok);
  }
}

// A damaged sidecar must not block work: it loads as empty with a reason, and the next Store
// writes a whole file in its place.
TEST(SidecarTest, BrokenFileIsEmptyAndReplaced) {
  TempFolder root;
  const auto file = root.Path() / kServerFolder / "sync.json";
  // Cut off in the middle of an entry, as an interrupted write would leave it.
  WriteBytes(file, "{\"entries\": {\"T/A\": ");
  CSidecar sidecar(root.Path());
  std::string why;
  EXPECT_FALSE(sidecar.Load(why));
  EXPECT_NE(why.find("sync.json"), std::string::npos);
  EXPECT_FALSE(sidecar.Find("T/A"));
  const SyncBase base{4, TextHash("x"), TextHash("y")};
  sidecar.Set("T/B", base);
  ASSERT_TRUE(sidecar.Store(why)) << why;
  // A new object has nothing in memory, so finding the entry proves that it reached the file.
  CSidecar again(root.Path());
  EXPECT_TRUE(again.Load(why)) << why;
  EXPECT_EQ(again.Find("T/B"), base);
}

// Store must merge only the object's own changes into what the file holds at that moment. Writing
// its whole memory would lose the other's entries or bring removed ones back.
TEST(SidecarTest, ProcessesKeepEachOthersEntries) {
  TempFolder root;
  CSidecar one(root.Path()), two(root.Path());
  std::string why;
  ASSERT_TRUE(one.Load(why));  // no file yet: nothing, and no fault
  ASSERT_TRUE(two.Load(why));
  const SyncBase a{1, TextHash("a"), TextHash("a")}, b{2, TextHash("b"), TextHash("b")},
      c{3, TextHash("c"), TextHash("c")};
  one.Set("T/A", a);
  one.Set("T/C", c);
  ASSERT_TRUE(one.Store(why)) << why;
  two.Set("T/B", b);
  ASSERT_TRUE(two.Store(why)) << why;  // over one's entries, without knowing them
  // Store also refreshes the storing object's own view: two never loaded again, yet it now knows
  // T/A.
  EXPECT_EQ(two.Find("T/A"), a);
  one.Remove("T/C");
  ASSERT_TRUE(one.Store(why)) << why;
  // A value other than the b stored before, so the final check tells an update from a leftover.
  two.Set("T/B", a);
  ASSERT_TRUE(two.Store(why)) << why;  // two never changed T/C: one's removal holds
  CSidecar reader(root.Path());
  ASSERT_TRUE(reader.Load(why)) << why;
  EXPECT_EQ(reader.Find("T/A"), a);
  EXPECT_EQ(reader.Find("T/B"), a);
  EXPECT_FALSE(reader.Find("T/C"));
  // Pins the key name in the file, which a round trip through the same code would not notice
  // changing.
  EXPECT_NE(ReadBytes(root.Path() / kServerFolder / "sync.json").find("\"ctrl_hash\""), std::string::npos);
}

// The renamed copies: read beside the entries (a reader of entries alone
// reads the file as before), broken ones left out, kept across processes.
TEST(SidecarTest, CopiesOfRenamedModules) {
  // This valid entry stands in every text, to show that broken copies never cost an entry.
  const std::string entry = R"("T/N": {"cc": 3, "ctrl_hash": "00000000000000ff:2", "file_hash": "00000000000000ff:2"})";
  const struct {
    std::string copies;
    // What survives the read. A copy and its module must be in the same task and differ, and both
    // names must be valid; when two copies claim T/N, T/A keeps it and T/B is dropped.
    CopyMap read;
    bool ok;
  } rows[] = {
      {R"({"T/O": "T/N"})", {{"T/O", "T/N"}}, true},
      {R"([])", {}, false},
      {R"({"T/O": 3})", {}, false},
      {R"({"T/O": "U/N"})", {}, false},
      {R"({"T/O": "T/O"})", {}, false},
      {R"({"T/O": "T/bad-name"})", {}, false},
      {R"({"T/a/b": "T/N"})", {}, false},
      {R"({"T/A": "T/N", "T/B": "T/N"})", {{"T/A", "T/N"}}, false},  // one copy a module
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.copies);
    const std::string text = "{\"entries\": {" + entry + "}, \"copies\": " + row.copies + "}";
    std::map<std::string, SyncBase> entries;
    CopyMap copies;
    std::string why;
    EXPECT_EQ(ParseSidecar(text, entries, why, &copies), row.ok) << why;
    EXPECT_EQ(copies, row.read);
    EXPECT_EQ(entries.size(), 1u);
    // Without the copies argument the same text reads without fault, however broken its copies
    // are.
    EXPECT_TRUE(ParseSidecar(text, entries, why)) << why;
    EXPECT_EQ(entries.size(), 1u);
  }

  TempFolder root;
  // Neither object loads before its first Store, so the merge must come from Store reading the
  // file itself.
  CSidecar one(root.Path()), two(root.Path());
  std::string why;
  const SyncBase base{3, TextHash("a"), TextHash("a")};
  one.Set("T/N", base);
  one.SetCopy("T/O", "T/N");
  ASSERT_TRUE(one.Store(why)) << why;
  // T/Q has no entry: a copy can be recorded without one.
  two.SetCopy("T/P", "T/Q");
  ASSERT_TRUE(two.Store(why)) << why;
  EXPECT_EQ(two.Copies(), (CopyMap{{"T/O", "T/N"}, {"T/P", "T/Q"}}));
  one.SetCopy("T/O", "T/O");  // renamed back: the copy's own name again
  ASSERT_TRUE(one.Store(why)) << why;
  CSidecar reader(root.Path());
  ASSERT_TRUE(reader.Load(why)) << why;
  EXPECT_EQ(reader.Copies(), (CopyMap{{"T/P", "T/Q"}}));
  // Dropping the copy leaves the module's own entry alone.
  EXPECT_EQ(reader.Find("T/N"), base);
}

TEST(SidecarTest, TheLockIsHeldByOneAtATime) {
  TempFolder root;
  const auto file = root.Path() / "sync.lock";
  std::string why;
  // On the heap so that the test can destroy it at a chosen point, which is what releases the
  // lock.
  auto held = std::make_unique<CFileLock>();
  ASSERT_TRUE(held->Lock(file, 0, why)) << why;
  CFileLock second;
  // The lock also excludes another object in the same process, and the attempt gives up after its
  // wait instead of blocking for good.
  EXPECT_FALSE(second.Lock(file, 50, why));
  EXPECT_NE(why.find("held by another process"), std::string::npos) << why;
  held.reset();
  // A wait of 0 is enough, so the lock was free as soon as its holder was destroyed.
  EXPECT_TRUE(second.Lock(file, 0, why)) << why;
}

}  // namespace
}  // namespace lsp
