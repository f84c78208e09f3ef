// The symbol record format as a table: record text, part mask and version in;
// result, the record as read and the unread rest out.
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "base/records/RecordOwners.h"
#include "core/wire/SymbolRecord.h"
#include "tests/symbols/SymbolText.h"

namespace {

using symtest::Describe;
using symtest::DescribeProps;

// One row, run by all four parameterised tests below, so a new row has to hold for parsing,
// checking and keeping alike. The fields are filled by position; taskvar comes last with a default
// so that only the rows that need it name it.
struct RecordCase {
  const char* what;
  // Bit mask of the parts present in the text: 1 name, 2 URL, 4 type code, 8 properties. So 12 is
  // type code and properties, 15 a whole record. Bit 8 without bit 4 is refused, because the
  // properties cannot be read without a type.
  int parts;
  // Values outside 0 to 2 are taken as the nearest end: 7 reads like 2 and -1 like 0. The version
  // decides which fields exist: taskpers from 1 on, taskvar from 2 on, and the skipped fields of
  // MOD and TSK only at 0.
  int version;
  // A std::string, not a char pointer, because some rows hold a NUL inside the text and need the
  // length given with it.
  std::string text;
  HRESULT hr;
  // Written as name|URL|type|named|block. A tilde is a null text and '' an empty one; "-" means no
  // block was allocated, while {} is a block with no fields to show.
  std::string record;  // what the record holds afterwards, on failure too
  // Null in the rows that fail, which leaves the cursor's place after a failure unchecked against
  // a fixed text; the later tests only compare it with ParseSymbol's.
  const char* rest;    // the text the cursor has not read (success only)
  long taskvar = 0;    // what ParseSymbolProperties2 keeps of a "VAR"
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RecordCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.what << ": \"" << c.text << "\""; }

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// The block of "VAR;1;0;1;/t/num;num;0;1;0;16;". The first 1 is named and is printed before the
// brace; then come linked 0, local 1, the two texts, ndim 0, ro 1, storage 0 and heap 16. The
// version rows share it because taskvar is not part of what Describe prints.
const std::string kVarFields =
    "{linked=0 local=1 typurl='/t/num' dattyp='num' ndim=0 dim0=0 dim1=0 dim2=0 ro=1 "
    "storage=0 heap=16 refcount=0}";

// Some expected numbers are worked out, not copied. In a 16-bit field 70000 leaves 70000 - 65536 =
// 4464; in a 32-bit one 4294967313 leaves 4294967313 - 4294967296 = 17, and -1 becomes 4294967295.
// Dims follow the fixed fields, as many as ndim says: "2;1;0;3;4;" in the CON row is ndim 2,
// storage 1, heap 0, dims 3 and 4. PAR is the exception and sends ndim alone. Rows that fail list
// the fields read before the bad one, the rest being zero or null.
const std::vector<RecordCase>& Cases() {
  static const std::vector<RecordCase> cases = {
      // Parts chosen by the mask.
      {"nothing", 0, 0, "abc;", S_OK, "~|~|NONE|0|-", "abc;"},
      {"name only", 1, 0, "abc;def", S_OK, "'abc'|~|NONE|0|-", "def"},
      {"name and URL", 3, 0, "a;/b;c", S_OK, "'a'|'/b'|NONE|0|-", "c"},
      {"no properties: next record starts after the type code", 7, 0, "go;/c/KORVO/t/m/go;PRC;0;1;", S_OK,
       "'go'|'/c/KORVO/t/m/go'|PRC|0|-", "0;1;"},
      {"bits above 8 are not parts", 16 | 1, 0, "n;x", S_OK, "'n'|~|NONE|0|-", "x"},
      {"text parts keep white space", 3, 0, " a b ; u ;", S_OK, "' a b '|' u '|NONE|0|-", ""},

      // Every type, fields in the order sent.
      {"ATM, empty typurl is an empty text", 15, 0, "num;/t/num;ATM;1;8;1;;num;2;2;77;", S_OK,
       "'num'|'/t/num'|ATM|1|{size=8 valtyp=1 typurl='' dattyp='num' storage=2 arltyp=2 key=77 refcount=0}", ""},
      {"REC", 12, 0, "REC;0;1;24;3;5;0;6;-4;", S_OK,
       "~|~|REC|0|{local=1 size=24 valtyp=3 ncom=5 storage=0 arltyp=6 key=-4 refcount=0}", ""},
      {"ALI", 12, 0, "ALI;1;1;0;/t/num;num;1;2;9;", S_OK,
       "~|~|ALI|1|{linked=1 local=0 typurl='/t/num' dattyp='num' storage=1 arltyp=2 key=9 refcount=0}", ""},
      {"RCP", 12, 0, "RCP;0;0;/t/pos;pos;2;12;", S_OK,
       "~|~|RCP|0|{linked=0 typurl='/t/pos' dattyp='pos' comnum=2 offset=12 refcount=0}", ""},
      {"CON, dims come last", 12, 0, "CON;1;0;1;/t/num;num;2;1;0;3;4;", S_OK,
       "~|~|CON|1|{linked=0 local=1 typurl='/t/num' dattyp='num' ndim=2 dim0=3 dim1=4 dim2=0 storage=1 heap=0 "
       "refcount=0}",
       ""},
      {"CON with three dims", 12, 0, "CON;0;0;0;;;3;0;0;1;2;3;", S_OK,
       "~|~|CON|0|{linked=0 local=0 typurl='' dattyp='' ndim=3 dim0=1 dim1=2 dim2=3 storage=0 heap=0 refcount=0}", ""},
      {"VAR ndim 0, version 0", 12, 0, "VAR;1;0;1;/t/num;num;0;1;0;16;", S_OK, "~|~|VAR|1|" + kVarFields, ""},
      {"VAR version 2 moves past taskvar", 12, 2, "VAR;1;0;1;/t/num;num;0;1;0;16;5;", S_OK, "~|~|VAR|1|" + kVarFields,
       "", 5},
      {"VAR version 1 has no taskvar", 12, 1, "VAR;1;0;1;/t/num;num;0;1;0;16;5;", S_OK, "~|~|VAR|1|" + kVarFields,
       "5;"},
      {"version above 2 reads as 2", 12, 7, "VAR;1;0;1;/t/num;num;0;1;0;16;5;", S_OK, "~|~|VAR|1|" + kVarFields, "", 5},
      {"negative version reads as 0", 12, -1, "VAR;1;0;1;/t/num;num;0;1;0;16;5;", S_OK, "~|~|VAR|1|" + kVarFields,
       "5;"},
      {"VAR with dims", 12, 0, "VAR;0;1;0;/t/num;num;2;0;0;4;10;20;", S_OK,
       "~|~|VAR|0|{linked=1 local=0 typurl='/t/num' dattyp='num' ndim=2 dim0=10 dim1=20 dim2=0 ro=0 storage=0 "
       "heap=4 refcount=0}",
       ""},
      {"PER version 0 has no taskpers", 12, 0, "PER;0;1;1;/t/num;num;1;0;1;0;6;", S_OK,
       "~|~|PER|0|{linked=1 local=1 taskpers=0 typurl='/t/num' dattyp='num' ndim=1 dim0=6 dim1=0 dim2=0 ro=0 "
       "storage=1 heap=0 refcount=0}",
       ""},
      {"PER version 1 has taskpers", 12, 1, "PER;0;1;1;1;/t/num;num;1;0;1;0;6;", S_OK,
       "~|~|PER|0|{linked=1 local=1 taskpers=1 typurl='/t/num' dattyp='num' ndim=1 dim0=6 dim1=0 dim2=0 ro=0 "
       "storage=1 heap=0 refcount=0}",
       ""},
      {"PAR, ndim without dims", 12, 0, "PAR;0;0;/t/num;num;1;2;1;3;1;0;", S_OK,
       "~|~|PAR|0|{linked=0 typurl='/t/num' dattyp='num' required=1 mode=2 ndim=1 parnum=3 altnum=1 heap=0 "
       "refcount=0}",
       ""},
      {"LAB allocates a block", 12, 0, "LAB;0;", S_OK, "~|~|LAB|0|{}", ""},
      {"FOR", 12, 0, "FOR;3;x", S_OK, "~|~|FOR|3|{}", "x"},
      {"FUN", 12, 0, "FUN;0;1;0;/t/num;num;2;100;1;", S_OK,
       "~|~|FUN|0|{linked=1 local=0 typurl='/t/num' dattyp='num' npar=2 key=100 storage=1 refcount=0}", ""},
      {"PRC", 12, 0, "PRC;0;1;3;0;2;", S_OK, "~|~|PRC|0|{local=1 npar=3 key=0 storage=2 refcount=0}", ""},
      {"TRP", 12, 0, "TRP;0;0;5;1;", S_OK, "~|~|TRP|0|{local=0 key=5 storage=1 refcount=0}", ""},
      {"MOD version 1", 12, 1, "MOD;0;0;1;0;0;0;1;m1.mod;1700000000;1;42;", S_OK,
       "~|~|MOD|0|{sysmod=0 encode=1 noview=0 nostepin=0 viewonly=0 readonly=1 filnam='m1.mod' m_time=1700000000 "
       "changed=1 change_count=42}",
       ""},
      {"MOD version 0 skips a field before change_count", 12, 0, "MOD;0;0;1;0;0;0;1;m1.mod;1700000000;1;xx;42;", S_OK,
       "~|~|MOD|0|{sysmod=0 encode=1 noview=0 nostepin=0 viewonly=0 readonly=1 filnam='m1.mod' m_time=1700000000 "
       "changed=1 change_count=42}",
       ""},
      {"TSK version 1", 12, 1, "TSK;1;17;", S_OK, "~|~|TSK|1|{change_count=17}", ""},
      {"TSK version 0 skips three fields", 12, 0, "TSK;1;a;b;c;17;", S_OK, "~|~|TSK|1|{change_count=17}", ""},
      {"TSK version 0, skipped fields may be empty", 12, 0, "TSK;1;;;;17;next", S_OK, "~|~|TSK|1|{change_count=17}",
       "next"},

      // Numbers as the scan formats read them.
      {"16-bit fields keep the low bits", 12, 0, "REC;0;0;0;0;70000;0;0;0;", S_OK,
       "~|~|REC|0|{local=0 size=0 valtyp=0 ncom=4464 storage=0 arltyp=0 key=0 refcount=0}", ""},
      {"%lu wraps a minus", 12, 1, "TSK;0;-1;", S_OK, "~|~|TSK|0|{change_count=4294967295}", ""},
      {"white space before a number is skipped", 12, 1, "TSK;0; 17;", S_OK, "~|~|TSK|0|{change_count=17}", ""},
      {"a plus sign before a number", 12, 1, "TSK;0;+17;", S_OK, "~|~|TSK|0|{change_count=17}", ""},
      {"digits beyond 32 bits wrap", 12, 1, "TSK;0;4294967313;", S_OK, "~|~|TSK|0|{change_count=17}", ""},
      {"a sign alone is not a number", 12, 1, "TSK;0;-;", E_INVALIDARG, "~|~|TSK|0|{change_count=0}", nullptr},
      {"enumeration values are stored as sent", 12, 0, "ATM;0;0;99;;;-5;1000;0;", S_OK,
       "~|~|ATM|0|{size=0 valtyp=99 typurl='' dattyp='' storage=-5 arltyp=1000 key=0 refcount=0}", ""},

      // Length limits of the text parts.
      {"name of 39 characters", 1, 0, Repeat('n', 39) + ";", S_OK, "'" + Repeat('n', 39) + "'|~|NONE|0|-", ""},
      {"name of 40 characters is refused", 1, 0, Repeat('n', 40) + ";", E_INVALIDARG, "~|~|NONE|0|-", nullptr},
      {"URL of 299 characters", 2, 0, Repeat('u', 299) + ";", S_OK, "~|'" + Repeat('u', 299) + "'|NONE|0|-", ""},
      {"URL of 300 characters is refused", 3, 0, "n;" + Repeat('u', 300) + ";", E_INVALIDARG, "'n'|~|NONE|0|-",
       nullptr},
      {"type code over 9 characters is refused", 4, 0, "VARVARVARV;", E_INVALIDARG, "~|~|NONE|0|-", nullptr},

      // Malformed records: refused, with what was read before still held.
      {"empty name", 1, 0, ";x;", E_INVALIDARG, "~|~|NONE|0|-", nullptr},
      {"name without ';'", 1, 0, "abc", E_INVALIDARG, "~|~|NONE|0|-", nullptr},
      {"lower-case type code", 15, 0, "n;u;var;0;", E_INVALIDARG, "'n'|'u'|NONE|0|-", nullptr},
      {"empty type code", 4, 0, ";", E_INVALIDARG, "~|~|NONE|0|-", nullptr},
      {"properties without type", 8, 0, "0;", E_INVALIDARG, "~|~|NONE|0|-", nullptr},
      {"properties without named", 12, 0, "LAB;", E_INVALIDARG, "~|~|LAB|0|{}", nullptr},
      {"ndim above 3", 12, 0, "CON;0;0;0;/t;num;4;0;0;1;2;3;4;", E_INVALIDARG,
       "~|~|CON|0|{linked=0 local=0 typurl='/t' dattyp='num' ndim=0 dim0=0 dim1=0 dim2=0 storage=0 heap=0 "
       "refcount=0}",
       nullptr},
      {"negative ndim", 12, 0, "VAR;0;0;0;;;-1;0;0;0;", E_INVALIDARG,
       "~|~|VAR|0|{linked=0 local=0 typurl='' dattyp='' ndim=0 dim0=0 dim1=0 dim2=0 ro=0 storage=0 heap=0 "
       "refcount=0}",
       nullptr},
      {"a dim missing", 12, 0, "VAR;0;0;0;;;2;0;0;0;5;", E_INVALIDARG,
       "~|~|VAR|0|{linked=0 local=0 typurl='' dattyp='' ndim=2 dim0=5 dim1=0 dim2=0 ro=0 storage=0 heap=0 "
       "refcount=0}",
       nullptr},
      {"number that is not a number", 12, 0, "REC;0;x;", E_INVALIDARG,
       "~|~|REC|0|{local=0 size=0 valtyp=0 ncom=0 storage=0 arltyp=0 key=0 refcount=0}", nullptr},
      {"number followed by other text", 12, 1, "TSK;0;17x;", E_INVALIDARG, "~|~|TSK|0|{change_count=0}", nullptr},
      {"number at the end without ';'", 12, 1, "TSK;0;17", E_INVALIDARG, "~|~|TSK|0|{change_count=0}", nullptr},
      {"text field without ';' before the end", 12, 0, "ATM;0;8;1;/t/num", E_INVALIDARG,
       "~|~|ATM|0|{size=8 valtyp=1 typurl=~ dattyp=~ storage=0 arltyp=0 key=0 refcount=0}", nullptr},
      {"version 1 MOD text read as version 0 is refused", 12, 1, "MOD;0;0;1;0;0;0;1;m1.mod;1700000000;1;xx;42;",
       E_INVALIDARG,
       "~|~|MOD|0|{sysmod=0 encode=1 noview=0 nostepin=0 viewonly=0 readonly=1 filnam='m1.mod' m_time=1700000000 "
       "changed=1 change_count=0}",
       nullptr},
      {"empty text", 15, 0, "", E_INVALIDARG, "~|~|NONE|0|-", nullptr},
      {"NUL ends the text", 1, 0, std::string("a\0b;", 4), E_INVALIDARG, "~|~|NONE|0|-", nullptr},
      {"NUL in a long name, past its eighth character", 1, 0, std::string("abcdefghijkl\0nop;", 17), E_INVALIDARG,
       "~|~|NONE|0|-", nullptr},
      {"';' right after eight characters", 3, 0, "abcdefgh;abcdefghijklmnop;x", S_OK,
       "'abcdefgh'|'abcdefghijklmnop'|NONE|0|-", "x"},
  };
  return cases;
}

// Copies by length, so a NUL inside the text stays in it. The step through unsigned char stops
// sign extension: byte 0xFF becomes U+00FF and not U+FFFF.
Utf16String Wide(const std::string& text) {
  Utf16String out;
  for (char c : text) out.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(c)));
  return out;
}

// The unread part goes by pointer and size, as the range need not end in a NUL.
std::string Rest(const WireCursor<OLECHAR>& cursor) { return Narrow(cursor.Rest().data(), cursor.Rest().size()); }

// Carries no state; it only ties the tests below to the table.
class SymbolRecordFormat : public testing::TestWithParam<RecordCase> {};

TEST_P(SymbolRecordFormat, ParseSymbolReadsTheRecord) {
  const RecordCase& c = GetParam();
  const Utf16String text = Wide(c.text);
  // The cursor only points into text, so text has to stay alive and unchanged as long as the
  // cursor is used.
  WireCursor<OLECHAR> cursor(text.data(), text.data() + text.size());
  CRecord<RobSymbol> symbol;
  // The reader must not need a cleared record.
  std::memset(symbol.Get(), 0xA5, sizeof(RobSymbol));
  // Describe follows the record's pointers after failures too. A pointer the reader left at the
  // fill pattern would be followed there, so ParseSymbol has to set every part, including those
  // the mask leaves out or a failure never reaches.
  EXPECT_EQ(ParseSymbol(c.parts, c.version, cursor, symbol.Get()).Hr(), c.hr);
  EXPECT_EQ(Describe(*symbol.Get()), c.record);
  if (c.rest != nullptr) {
    EXPECT_EQ(Rest(cursor), c.rest);
  }
}

// ParseSymbolProperties2 reads what ParseSymbolProperties reads, and keeps
// the taskvar of a version-2 "VAR".
TEST_P(SymbolRecordFormat, ParseSymbolProperties2DiffersOnlyInTaskvar) {
  const RecordCase& c = GetParam();
  const Utf16String text = Wide(c.text);
  WireCursor<OLECHAR> cursor(text.data(), text.data() + text.size());
  CRecord<RobSymbol> head;
  // The steps of ParseSymbol taken one by one. They share the cursor, so they have to run in the
  // order of the text, and the first failure ends the reading. Each gets the whole mask and passes
  // over a part whose bit is not set.
  HRESULT hr = ParseSymbolName(c.parts, c.version, cursor, head.Get()).Hr();
  if (SUCCEEDED(hr)) hr = ParseSymbolURL(c.parts, c.version, cursor, head.Get()).Hr();
  if (SUCCEEDED(hr)) hr = ParseSymbolType(c.parts, c.version, cursor, head.Get()).Hr();
  CRecord<RobSymbolPropertiesEx2> props;
  // The type code selects the layout of the block, so it has to be in props before the properties
  // are read. It is copied after a failure as well, since the comparison below still expects the
  // type.
  props->type = head->props.type;
  if (SUCCEEDED(hr)) hr = ParseSymbolProperties2(c.parts, c.version, cursor, props.Get()).Hr();
  EXPECT_EQ(hr, c.hr);
  std::string expected = c.record;
  // Without a block the text ends in "-" and there is no brace to insert before, hence the check
  // of pProps.
  if (props->type == RobSymbolType_Variable && props->pProps != nullptr) {
    // Goes in front of the closing brace: "refcount=0}" becomes "refcount=0 taskvar=5}". Rows
    // whose version has no taskvar, and rows that fail before it, expect 0.
    expected.insert(expected.size() - 1, " taskvar=" + std::to_string(c.taskvar));
  }
  // Name and URL sit in head, type and block in props, so the text is put together here with the
  // separators Describe uses.
  EXPECT_EQ(symtest::Text(head->name) + "|" + symtest::Text(head->symbolURL) + "|" + DescribeProps(*props.Get()),
            expected);
  if (c.rest != nullptr) {
    EXPECT_EQ(Rest(cursor), c.rest);
  }
}

// A list is checked whole before its records are made: CheckSymbol gives
// ParseSymbol's verdict on every record and leaves the cursor where
// ParseSymbol leaves it.
TEST_P(SymbolRecordFormat, CheckSymbolAgreesWithParseSymbol) {
  const RecordCase& c = GetParam();
  const Utf16String text = Wide(c.text);
  WireCursor<OLECHAR> parsed(text.data(), text.data() + text.size());
  // The copy shares the text but has a position of its own, so both readers start at the same
  // place and neither moves the other.
  WireCursor<OLECHAR> checked = parsed;
  CRecord<RobSymbol> symbol;
  const HRESULT parseHr = ParseSymbol(c.parts, c.version, parsed, symbol.Get()).Hr();
  EXPECT_EQ(CheckSymbol(c.parts, c.version, checked).Hr(), parseHr);
  // Compared for refused records too, so both readers have to stop at the same place inside a bad
  // record.
  EXPECT_EQ(checked.Position(), parsed.Position());
}

// A list reads each record once and keeps it, and makes it when it is
// taken: the verdict and the cursor are ParseSymbol's, and so is the record
// made. No room is reserved, so the block grows as it is written.
TEST_P(SymbolRecordFormat, KeptRecordMakesWhatParseSymbolMakes) {
  const RecordCase& c = GetParam();
  const Utf16String text = Wide(c.text);
  WireCursor<OLECHAR> parsed(text.data(), text.data() + text.size());
  WireCursor<OLECHAR> kept = parsed;
  CRecord<RobSymbol> symbol;
  const HRESULT parseHr = ParseSymbol(c.parts, c.version, parsed, symbol.Get()).Hr();
  // Starts empty and without a call of Reserve, so every row also exercises the growth of the
  // block.
  CKeptSymbols list;
  EXPECT_EQ(list.Keep(c.parts, c.version, kept).Hr(), parseHr);
  EXPECT_EQ(kept.Position(), parsed.Position());
  // A refused record leaves nothing to make; verdict and position have been compared by now.
  if (FAILED(parseHr)) return;
  // With a single record in the list, the size read from the record itself has to be the size of
  // the whole block.
  EXPECT_EQ(KeptSymbolSize(list.Data()), list.Size());
  CRecord<RobSymbol> made;
  // Mask and version are the ones given to Keep, so that the kept bytes are read back as the parts
  // they were written as.
  ASSERT_EQ(MakeKeptSymbol(c.parts, c.version, list.Data(), made.Get()), S_OK);
  EXPECT_EQ(Describe(*made.Get()), Describe(*symbol.Get()));
}

// googletest allows only letters, digits and underscores in these names and wants them unique.
// Other characters become underscores, and the index in front keeps rows apart that would then
// read alike: "name only", the second row, becomes "1_name_only". A row added in the middle shifts
// the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Records, SymbolRecordFormat, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != 0; ++p) {
                             const char ch = *p;
                             // Plain range checks do not depend on the locale, and unlike isalnum
                             // they are defined for a negative char.
                             const bool alnum =
                                 (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
                             name += alnum ? ch : '_';
                           }
                           return std::to_string(info.index) + "_" + name;
                         });

// A field of any length whose ';' lies just past the end of the range is
// refused: the reader never looks beyond the range, for a name as for a text
// field of the properties.
TEST(SymbolRecordCursor, FieldEndingJustPastTheRangeIsRefused) {
  // Up to 39 characters the name is within its limit, so only the missing ';' can be the reason
  // for the refusal; at 40 the limit applies as well. The range ends right before a ';' that is
  // there in memory, so a reader looking one unit too far would accept the field and be noticed.
  for (size_t length = 1; length <= 40; ++length) {
    const Utf16String name = Wide(Repeat('n', length) + ";");
    WireCursor<OLECHAR> cut(name.data(), name.data() + length);
    CRecord<RobSymbol> symbol;
    EXPECT_EQ(ParseSymbol(1, 0, cut, symbol.Get()).Hr(), E_INVALIDARG) << length;
    // A refused name consumes nothing.
    EXPECT_EQ(cut.Position(), 0u) << length;

    // The fields up to valtyp are complete, so the reader gets as far as typurl, whose ';' the
    // range leaves out.
    const Utf16String props = Wide("ATM;0;8;1;" + Repeat('t', length) + ";");
    WireCursor<OLECHAR> short_(props.data(), props.data() + props.size() - 1);
    CRecord<RobSymbol> atomic;
    EXPECT_EQ(ParseSymbol(12, 0, short_, atomic.Get()).Hr(), E_INVALIDARG) << length;
  }
}

// Records follow each other in one answer; the reader stops at the end of the
// bounded range even when the memory behind it holds the rest of a record.
TEST(SymbolRecordCursor, RecordsFollowEachOtherAndTheRangeEndIsTheEnd) {
  // Three records read as version 1: a TSK with change_count 1, a LAB without further fields, and
  // a last TSK that has neither name nor URL and is therefore read with mask 12.
  const Utf16String text = W("a;/a;TSK;0;1;b;/b;LAB;1;TSK;1;17;");
  WireCursor<OLECHAR> cursor(text.data(), text.data() + text.size());
  CRecord<RobSymbol> first, second;
  // Asserted, because the second record is found only where the first one left the cursor.
  ASSERT_EQ(ParseSymbol(15, 1, cursor, first.Get()).Hr(), S_OK);
  ASSERT_EQ(ParseSymbol(15, 1, cursor, second.Get()).Hr(), S_OK);
  EXPECT_EQ(Describe(*first.Get()), "'a'|'/a'|TSK|0|{change_count=1}");
  EXPECT_EQ(Describe(*second.Get()), "'b'|'/b'|LAB|1|{}");

  // The last record, cut one character short of its ';'.
  const size_t at = cursor.Position();
  // Leaves "TSK;1;17": the digits are all there, but a number counts only with its ';'.
  WireCursor<OLECHAR> cut(text.data() + at, text.data() + text.size() - 1);
  CRecord<RobSymbol> third;
  EXPECT_EQ(ParseSymbol(12, 1, cut, third.Get()).Hr(), E_INVALIDARG);
  // Even after the refusal the cursor must not have moved past the end of its range.
  EXPECT_TRUE(cut.Here() <= cut.End());
}

// Texts come back as they were sent, whether kept as bytes (every character
// at most U+00FF) or as 16-bit units, whatever length their size takes to
// write, and records follow each other in one block.
TEST(KeptSymbolRecords, TextsComeBackAsSent) {
  const Utf16String texts[] = {
      Utf16String(),
      OLESTR("\u00ff\u00e9"),
      OLESTR("a\u0100"),
      OLESTR("abcdefghi\u2022jklmnopq"),  // past the first eight units
      Utf16String(63, OLECHAR('x')),      // the longest length of one byte
      Utf16String(64, OLECHAR('x')),
      Utf16String(8192, OLECHAR(0x101)),
      Utf16String(70000, OLECHAR('y')),
  };
  // Every record mixes both ways of keeping a text: the name holds U+0100 and needs 16-bit units,
  // while the URL, with U+00E9, fits in bytes. The text under test is sent twice, as typurl and as
  // dattyp, so a wrong size for the first would show in the second.
  Utf16String answer;
  for (const Utf16String& t : texts) {
    answer += OLESTR("n\u0100;/u\u00e9;ATM;0;8;1;") + t + OLESTR(";") + t + OLESTR(";2;2;77;");
  }
  WireCursor<OLECHAR> cursor(answer.data(), answer.data() + answer.size());
  CKeptSymbols list;
  ASSERT_TRUE(list.Reserve(16));
  // Each Keep goes on where the one before stopped, so a failure makes the remaining rounds
  // meaningless and ends the test.
  for (size_t i = 0; i < std::size(texts); ++i) ASSERT_TRUE(list.Keep(15, 2, cursor)) << i;
  EXPECT_TRUE(cursor.AtEnd());
  // Taken after the last Keep, since a block that grows may move.
  const BYTE* at = list.Data();
  for (const Utf16String& t : texts) {
    CRecord<RobSymbol> made;
    ASSERT_EQ(MakeKeptSymbol(15, 2, at, made.Get()), S_OK);
    EXPECT_EQ(BstrView(made->name), Utf16View(OLESTR("n\u0100")));
    EXPECT_EQ(BstrView(made->symbolURL), Utf16View(OLESTR("/u\u00e9")));
    // Asserted because the lines below read the Atomic member of the block, which is valid for
    // this type only.
    ASSERT_EQ(made->props.type, RobSymbolType_Atomic);
    EXPECT_EQ(BstrView(made->props.pProps->Atomic.typurl), Utf16View(t)) << t.size();
    EXPECT_EQ(BstrView(made->props.pProps->Atomic.dattyp), Utf16View(t)) << t.size();
    // The key comes after both texts, so it is right only if their kept sizes were stepped over
    // exactly.
    EXPECT_EQ(made->props.pProps->Atomic.key, 77);
    // The records carry no index; the size of each one is the only way to the next.
    at += KeptSymbolSize(at);
  }
  // The sizes have to add up to the whole block, with nothing between or behind the records.
  EXPECT_EQ(at, list.Data() + list.Size());
}

// A text without '#' is accepted as version 0 and nothing is consumed. Once there is a '#', a
// number and a ';' have to follow, otherwise the cursor stays in front of the '#'. The number is
// handed on as read, so -3 stays -3 here; it is the record reader that treats it as 0.
TEST(SymbolRecordFormatVersion, HashNumberSemicolonOrNothing) {
  struct Case {
    const char* text;
    bool ok;
    int version;
    const char* rest;
  } cases[] = {
      {"TSK;", true, 0, "TSK;"}, {"", true, 0, ""},          {"#1;TSK;", true, 1, "TSK;"}, {"#2;", true, 2, ""},
      {"#-3;x", true, -3, "x"},  {"# 5;x", true, 5, "x"},    {"#;x", false, 0, "#;x"},     {"#x;", false, 0, "#x;"},
      {"#5", false, 0, "#5"},    {"#5x;", false, 0, "#5x;"},
  };
  for (const Case& c : cases) {
    const Utf16String text = W(c.text);
    WireCursor<OLECHAR> cursor(text.data(), text.data() + text.size());
    // No row expects 99, so the check below shows that the version is written in every case, and
    // as 0 on a refusal.
    int version = 99;
    EXPECT_EQ(ParseFormatVersion(cursor, &version), c.ok) << c.text;
    EXPECT_EQ(version, c.version) << c.text;
    EXPECT_EQ(Rest(cursor), c.rest) << c.text;
  }
}

}  // namespace
