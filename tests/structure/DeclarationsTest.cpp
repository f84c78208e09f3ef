// Declarations and object lists of a symbol: the URL as argument, the list
// type table, the eight-number declaration answer and the list reader shared
// by both versions, with the trace items each level adds.
#include <string>

#include "tests/structure/StructureFixture.h"

namespace {

// Adds nothing to the fixture; the tests work through its members: ctl takes the prepared answer,
// object is the interface under test, and callback supplies the parameters of calls whose results
// Heard lists.
class DeclarationsTest : public StructureTest {};

TEST_F(DeclarationsTest, TheDeclarationRequestIsTheSymbolUrlItself) {
  Bind();
  ctl.Answer(OLESTR("3 4 3 30 3 21 3 29"));
  // The blank, the option-like text and the quotes must reach the request unescaped, since the URL
  // is appended as it stands.
  CBstr url = Bstr("/ctrl1/KORVO/T_ROB1/MainModule/reg1 -x \"y\"");
  RobPosExt decl = kMarked, val = kMarked;
  ULONG cc = 0;
  EXPECT_EQ(S_OK, object->GetSymbolDeclaration(nullptr, url.Get(), &decl, &val, &cc));
  EXPECT_EQ("Get SymbolDecl /ctrl1/KORVO/T_ROB1/MainModule/reg1 -x \"y\"", OnlyRequest());
  EXPECT_EQ("{3,4-3,30}", Show(decl));
  EXPECT_EQ("{3,21-3,29}", Show(val));
  EXPECT_EQ(kNoCC, cc);

  // No symbol: refused after the binding check, delivered, nothing sent.
  RobInParams rip = callback.InParams(RobCallType_Sync, 6);
  CBstr empty = Bstr("");
  for (BSTR none : {static_cast<BSTR>(nullptr), empty.Get()}) {
    EXPECT_EQ(E_INVALIDARG, object->GetSymbolDeclaration(&rip, none, &decl, &val, &cc));
    EXPECT_EQ("GetSymbolDeclaration(). No symbol given:RobKorvoModuleImpl[#]; ", Error());
  }
  // Heard gives the results passed to the callback, in hexadecimal and in call order; 80070057 is
  // E_INVALIDARG, once for null and once for the empty string. Reading clears the list, which is
  // why the next reading shows 80004003, E_POINTER, alone.
  EXPECT_EQ("80070057,80070057", Heard());
  EXPECT_EQ("", OnlyRequest());
  EXPECT_EQ(E_POINTER, object->GetSymbolDeclaration(&rip, url.Get(), &decl, nullptr, &cc));
  EXPECT_EQ("80004003", Heard());
}

TEST_F(DeclarationsTest, UnpackSymbolDeclarationKeepsTheNumbersItRead) {
  Bind();
  struct Case {
    const char* answer;
    HRESULT hr;
    const char* ranges;
    const char* error;
  } cases[] = {
      {"3 4 3 30 3 21 3 29 more", S_OK, "{3,4-3,30} {3,21-3,29}", "<null>"},
      {"0 0 0 0 0 0 0 0", S_OK, "{0,0-0,0} {0,0-0,0}", "<null>"},
      {"3 4 3 30 3 21", E_FAIL, "{3,4-3,30} {3,21-9,9}",
       "UnpackSymbolDeclaration. Invalid variant:RobKorvoModuleImpl[#]; "},
      {"x", E_FAIL, "{9,9-9,9} {9,9-9,9}", "UnpackSymbolDeclaration. Invalid variant:RobKorvoModuleImpl[#]; "},
      {nullptr, E_FAIL, "{9,9-9,9} {9,9-9,9}", "UnpackSymbolDeclaration. Empty variant:RobKorvoModuleImpl[#]; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    CAnswerVariant answer(c.answer);
    // Both ranges start at the mark, seen as {9,9-9,9}, so untouched fields show. The six numbers
    // of "3 4 3 30 3 21" fill decl and the start of val, then the call fails and val's end keeps
    // 9,9. Text after the eighth number is ignored.
    RobPosExt decl = kMarked, val = kMarked;
    ULONG cc = 5;
    EXPECT_EQ(c.hr, object->UnpackSymbolDeclaration(answer.Get(), &decl, &val, &cc));
    EXPECT_EQ(c.ranges, Show(decl) + " " + Show(val));
    EXPECT_EQ(c.error, Error());
    EXPECT_EQ(kNoCC, cc);
    ClearError();
  }
  // The count is preset before the binding is checked.
  ComPtr<IRobKorvoModule> unbound = CreateHelper();
  ComPtr<IRobKorvoObject> other = As<IRobKorvoObject>(unbound.Get(), IID_IRobKorvoObject);
  CAnswerVariant answer("1 2 3 4 5 6 7 8");
  RobPosExt decl{}, val{};
  ULONG cc = 5;
  EXPECT_EQ(E_ABORT, other->UnpackSymbolDeclaration(answer.Get(), &decl, &val, &cc));
  EXPECT_EQ(kNoCC, cc);
  // This helper is unbound as well, yet the result is E_POINTER: pointers are checked before the
  // binding.
  EXPECT_EQ(E_POINTER, other->UnpackSymbolDeclaration(answer.Get(), nullptr, &val, &cc));
}

TEST_F(DeclarationsTest, EachListTypeAddsItsText) {
  Bind();
  // Indexed by list type less one, so the order here is the numbering: type 1 is "Statements",
  // type 9 "Attribs".
  const char* const kTypes[] = {"Statements", "BackwardStmts", "ErrorStmts", "UndoStmts", "TypeDecls",
                                "DataDecls",  "ParDecls",      "RtnDecls",   "Attribs"};
  CBstr url = Bstr("sym1");
  for (LONG type = 1; type <= 9; ++type) {
    SCOPED_TRACE(type);
    for (const bool second : {false, true}) {
      ctl.Answer(OLESTR("{5,0} {12,7}"));
      RobPosExt range = kMarked, first = kMarked, last = kMarked;
      ULONG cc = 0;
      const HRESULT hr =
          second ? object->GetObjectListExt2(nullptr, url.Get(), static_cast<RobObjectListType>(type), &range, &first,
                                             &last, &cc)
                 : object->GetObjectListExt(nullptr, url.Get(), static_cast<RobObjectListType>(type), &range, &cc);
      EXPECT_EQ(S_OK, hr);
      EXPECT_EQ(std::string("Get ObjListExt -SymUrl sym1 -Type ") + kTypes[type - 1], OnlyRequest());
      EXPECT_EQ("{5,0-12,7}", Show(range));
      EXPECT_EQ(kNoCC, cc);
      if (second) {
        // The answer carries no object ranges, so first and last are overwritten with zeros
        // instead of keeping their marks.
        EXPECT_EQ("{0,0-0,0} {0,0-0,0}", Show(first) + " " + Show(last));
      }
    }
  }
  // A null URL leaves two blanks before the type.
  ctl.Answer(OLESTR("{5,0} {12,7}"));
  RobPosExt range{};
  ULONG cc = 0;
  // A null URL is accepted here, whereas GetSymbolDeclaration refuses it with E_INVALIDARG.
  EXPECT_EQ(S_OK, object->GetObjectListExt(nullptr, nullptr, RobObjectListType_ErrorStatements, &range, &cc));
  EXPECT_EQ("Get ObjListExt -SymUrl  -Type ErrorStmts", OnlyRequest());
}

TEST_F(DeclarationsTest, AListTypeOutsideTheTableIsRefusedAfterTheBinding) {
  RobInParams rip = callback.InParams(RobCallType_Sync, 6);
  CBstr url = Bstr("sym1");
  RobPosExt range{}, first{}, last{};
  ULONG cc = 0;
  // Unbound: the binding check comes first.
  EXPECT_EQ(E_ABORT, object->GetObjectListExt(&rip, url.Get(), static_cast<RobObjectListType>(0), &range, &cc));
  EXPECT_EQ(E_POINTER,
            object->GetObjectListExt2(&rip, url.Get(), static_cast<RobObjectListType>(0), &range, nullptr, &last, &cc));
  Bind();
  struct Case {
    bool second;
    LONG type;
    const char* error;
  } cases[] = {
      {false, 0, "GetObjectListExt - Invalid list type 0:RobKorvoModuleImpl[#]; "},
      {false, 10, "GetObjectListExt - Invalid list type 10:RobKorvoModuleImpl[#]; "},
      {true, -1, "GetObjectListExt2 - Invalid list type -1:RobKorvoModuleImpl[#]; "},
      {true, 10, "GetObjectListExt2 - Invalid list type 10:RobKorvoModuleImpl[#]; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const HRESULT hr =
        c.second ? object->GetObjectListExt2(&rip, url.Get(), static_cast<RobObjectListType>(c.type), &range, &first,
                                             &last, &cc)
                 : object->GetObjectListExt(&rip, url.Get(), static_cast<RobObjectListType>(c.type), &range, &cc);
    EXPECT_EQ(E_INVALIDARG, hr);
    EXPECT_EQ(c.error, Error());
  }
  EXPECT_EQ("80004004,80004003,80070057,80070057,80070057,80070057", Heard());
  EXPECT_EQ("", OnlyRequest());
}

struct ListCase {
  const char* answer;  // nullptr: not a BSTR
  HRESULT hr;
  const char* ranges;  // range, first, last
};

TEST_F(DeclarationsTest, BothListUnpacksShareOneReader) {
  Bind();
  const char* const kUntouched = "{9,9-9,9} {9,9-9,9} {9,9-9,9}";
  const ListCase cases[] = {
      {"{5,0} {12,7}", S_OK, "{5,0-12,7} {0,0-0,0} {0,0-0,0}"},
      {"[0] {5,0} {12,7}", S_OK, "{5,0-12,7} {0,0-0,0} {0,0-0,0}"},
      {"[2] {{5,0},{12,7}} {{6,2},{6,20}} {{11,2},{11,30}}", S_OK, "{5,0-12,7} {6,2-6,20} {11,2-11,30}"},
      {"[2]{{0,0},{0,0}}{{0,0},{0,0}}{{0,0},{0,0}} rest", S_OK, "{0,0-0,0} {0,0-0,0} {0,0-0,0}"},
      {"[1] {5,0} {12,7}", E_FAIL, kUntouched},
      {"[2] {5,0} {12,7}", E_FAIL, kUntouched},
      {"[2] {{5,0},{12,7}} {{6,2},{6,20}}", E_FAIL, kUntouched},
      {"[x] {5,0} {12,7}", E_FAIL, kUntouched},
      {"[0 {5,0} {12,7}", E_FAIL, kUntouched},
      {"{5,0} {12", E_FAIL, kUntouched},
      {" {5,0} {12,7}", E_FAIL, kUntouched},
      {"", E_FAIL, kUntouched},
      {nullptr, E_FAIL, kUntouched},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    ClearError();
    {
      CAnswerVariant answer(c.answer);
      RobPosExt range = kMarked, first = kMarked, last = kMarked;
      ULONG cc = 5;
      EXPECT_EQ(c.hr, object->UnpackObjectListExt2(answer.Get(), &range, &first, &last, &cc));
      EXPECT_EQ(c.ranges, Show(range) + " " + Show(first) + " " + Show(last));
      EXPECT_EQ(c.hr == S_OK ? "<null>" : "UnpackObjectListExtX. Bad data:RobKorvoModuleImpl[#]; ", Error());
      EXPECT_EQ(c.answer == nullptr ? 5u : kNoCC, cc);
    }
    ClearError();
    {
      // The first and last objects are dropped; a failure gets one more trace item.
      CAnswerVariant answer(c.answer);
      RobPosExt range = kMarked;
      ULONG cc = 5;
      EXPECT_EQ(c.hr, object->UnpackObjectListExt(answer.Get(), &range, &cc));
      EXPECT_EQ(std::string(c.ranges).substr(0, std::string(c.ranges).find(' ')), Show(range));
      EXPECT_EQ(
          c.hr == S_OK ? "<null>" : "UnpackObjectListExtX. Bad data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ",
          Error());
    }
  }
}

TEST_F(DeclarationsTest, TraceItemsOfTheListRequestsDiffer) {
  CBstr url = Bstr("sym1");
  RobPosExt range{}, first{}, last{};
  ULONG cc = 0;
  CAnswerVariant answer("{1,2} {3,4}");
  // Pointer and binding failures of the unpack have one item only.
  EXPECT_EQ(E_ABORT, object->UnpackObjectListExt(answer.Get(), &range, &cc));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(E_POINTER, object->UnpackObjectListExt(answer.Get(), nullptr, &cc));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(E_POINTER, object->UnpackObjectListExt2(answer.Get(), &range, &first, nullptr, &cc));
  Bind();
  ctl.Answer(OLESTR("[1]"));
  EXPECT_EQ(E_FAIL, object->GetObjectListExt(nullptr, url.Get(), RobObjectListType_Statements, &range, &cc));
  EXPECT_EQ("UnpackObjectListExtX. Bad data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ",
            Error());
  ctl.Answer(OLESTR("[1]"));
  EXPECT_EQ(E_FAIL,
            object->GetObjectListExt2(nullptr, url.Get(), RobObjectListType_Statements, &range, &first, &last, &cc));
  EXPECT_EQ("UnpackObjectListExtX. Bad data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", Error());
  // Asynchronous: nothing read, the count at its preset.
  ctl.SetAsync(true);
  RobInParams rip = callback.InParams(RobCallType_Async, 1);
  range = kMarked;
  ctl.Answer(OLESTR("{1,2} {3,4}"));
  EXPECT_EQ(S_OK, object->GetObjectListExt2(&rip, url.Get(), RobObjectListType_Attributes, &range, &first, &last, &cc));
  EXPECT_EQ("{9,9-9,9}", Show(range));
  EXPECT_EQ(kNoCC, cc);
  ASSERT_TRUE(ctl.WaitIdle());
}

}  // namespace
