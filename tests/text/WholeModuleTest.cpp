// SetText, UnpackSetText and GetText: the whole module text through a local
// temporary file and a controller file store that are real folders, so each
// test sees the bytes moved and every file left behind.
#include <fstream>
#include <functional>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include "tests/text/WholeModuleFixture.h"

namespace {

using namespace whole_module_test;

// Where GetText has the connection write the module: a file in a folder of
// its own in the temporary folder.
std::string Downloaded() { return std::string("<temp>/<name>") + kSeparator + "Module.txt"; }

using Lines = std::vector<std::string>;

// --- SetText -------------------------------------------------------------------

TEST_F(WholeModuleTest, SetTextWritesOneBytePerCharacterUploadsAndNamesTheControllerFile) {
  // bytes is what the uploaded file must hold: one byte for each 16-bit unit of module.
  struct Case {
    const char* name;
    Utf16String module;
    std::string bytes;
  };
  // 0xE9 must become the single byte E9 and not a two-byte UTF-8 sequence, and the line end stays
  // as it is. The byte strings are given their lengths, because "a\0b" would otherwise end at its
  // null.
  const Case cases[] = {
      {"letters and line end", Utf16String{0x41, 0xE9, 0x0D, 0x0A}, std::string("\x41\xE9\x0D\x0A", 4)},
      {"a null character", Utf16String{0x61, 0x00, 0x62}, std::string("a\0b", 3)},
  };
  Bind();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctl.ClearRecords();
    ctl.Answer(OLESTR("-NewModuleName Mod2 -CC 8"));
    CBstr name;
    ULONG cc = 0;
    EXPECT_EQ(S_OK, SetText(nullptr, c.module, name, cc));
    EXPECT_EQ("Mod2", Narrow(name.Get()));
    EXPECT_EQ(8u, cc);

    // With no RobInParams from the caller, the file transfer still carries a set of the helper's
    // own, with a timeout of 2000 ms and no callback.
    const auto calls = ctl.FileCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(Lines{"Put <temp>/<name> (TEMP$)/<name>"}, FileCallLines());
    ExpectTransferParams(calls[0], nullptr);
    const auto requests = ctl.Requests();
    ASSERT_EQ(1u, requests.size());
    // The file name is generated for the call, so the expected request is built from the path that
    // the upload recorded.
    EXPECT_EQ("Set Text -FilePath \"" + Narrow(calls[0].path2) + "\"", Sent(requests[0]));
    // Unlike the transfer, the request passes on what the caller gave, here nothing.
    EXPECT_FALSE(requests[0].hadInParams);

    // The controller keeps its file; the local one is gone.
    EXPECT_EQ(Lines{Narrow(calls[0].path2)}, ControllerFiles());
    std::string stored;
    EXPECT_TRUE(store->Read(calls[0].path2, &stored));
    EXPECT_EQ(c.bytes, stored);
    EXPECT_EQ(Lines{}, LocalFiles());
    // Empties the controller folder by hand, since SetText leaves the file there after a success;
    // otherwise the next row would find two files.
    ASSERT_TRUE(fs::remove(store->Root() / fs::path(calls[0].path2)));
  }
}

TEST_F(WholeModuleTest, SetTextRefusesBeforeAnyFileOrRequest) {
  // The three null flags replace a single argument each, so a row can pass a valid module and
  // still test a missing pointer.
  struct Case {
    const char* name;
    bool bind;
    RobCallType callType;
    Utf16String module;
    bool nullText, nullName, nullCC;
    HRESULT hr;
    const char* error;
  };
  const Utf16String abc = W("abc");
  // The character after the first piece the text is converted in.
  Utf16String late(70000, 'a');
  // The index lies beyond the first 65536 characters, so a check of that piece alone would miss
  // it. 0x0100 is the first value that does not fit into one byte.
  late[69999] = 0x0100;
  // The unbound row has to come first, because a binding made by a later row lasts for the rest of
  // the test. The row that is both empty and asynchronous reports the empty text, so that check
  // comes before the one for the call type.
  const Case cases[] = {
      {"not bound", false, RobCallType_Sync, abc, false, false, false, E_ABORT,
       "Helper used before Initialized:RobKorvoModuleImpl[#]; "},
      {"null name pointer", true, RobCallType_Sync, abc, false, true, false, E_POINTER, ":RobKorvoModuleImpl[#]; "},
      {"null count pointer", true, RobCallType_Sync, abc, false, false, true, E_POINTER, ":RobKorvoModuleImpl[#]; "},
      {"empty text, asynchronous", true, RobCallType_Async, Utf16String(), false, false, false, E_INVALIDARG,
       "SetText. Empty text. Use DeleteModule to remove a module.:RobKorvoModuleImpl[#]; "},
      {"null text", true, RobCallType_Sync, abc, true, false, false, E_INVALIDARG,
       "SetText. Empty text. Use DeleteModule to remove a module.:RobKorvoModuleImpl[#]; "},
      {"asynchronous", true, RobCallType_Async, abc, false, false, false, E_INVALIDARG,
       "SetText. Only Sync calltype supported:RobKorvoModuleImpl[#]; "},
      {"a character above U+00FF", true, RobCallType_Sync, Utf16String{'a', 'b', 'c', 0x20AC, 'e'}, false, false, false,
       kNotLatin1, "SetText. Text was not iso-latin [#]:RobKorvoModuleImpl[#]; "},
      {"a character above U+00FF after the first 64K", true, RobCallType_Sync, late, false, false, false, kNotLatin1,
       "SetText. Text was not iso-latin [#]:RobKorvoModuleImpl[#]; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bind) Bind();
    callback.Answers().clear();
    // A plain array and not an allocated string: the call has to replace the pointer without
    // freeing what it pointed to.
    static OLECHAR untouched[] = OLESTR("untouched");
    BSTR name = untouched;
    ULONG cc = 7;
    RobInParams rip = CallerParams(c.callType);
    EXPECT_EQ(c.hr, text->SetText(&rip, static_cast<ULONG>(c.module.size()), c.nullText ? nullptr : Chars(c.module),
                                  c.nullName ? nullptr : &name, c.nullCC ? nullptr : &cc));
    EXPECT_EQ(c.error, Error());
    if (c.hr == kNotLatin1) {
      // The index of the first such character, unmasked.
      ComPtr<IRobHelperBase> base = As<IRobHelperBase>(module.Get(), IID_IRobHelperBase);
      CBstr raw;
      ASSERT_EQ(S_OK, base->GetLastErrorInfo(raw.Out()));
      // The index of the first character outside a, b, c and e: 3 in the short text and 69999 in
      // the long one. Error() masks this number as [#], so the raw message is fetched for it.
      const std::string at = std::to_string(c.module.find_first_not_of(W("abce")));
      EXPECT_EQ(0u, Narrow(raw.Get()).find("SetText. Text was not iso-latin [" + at + "]:"));
    }
    // A missing output pointer ends the call with E_POINTER; for those rows the test makes no
    // claim about the other output.
    if (c.hr != E_POINTER) {
      EXPECT_EQ(nullptr, name);
      EXPECT_EQ(kNoCC, cc);
    }
    // Every refusal reaches the callback exactly once, the one for an unbound helper included.
    ASSERT_EQ(1u, callback.Answers().size());
    EXPECT_EQ(c.hr, callback.Answers()[0].result);
    EXPECT_EQ(77u, callback.Answers()[0].userDef);
    EXPECT_EQ(c.error, callback.Answers()[0].text);
    EXPECT_TRUE(ctl.Requests().empty());
    EXPECT_TRUE(ctl.FileCalls().empty());
    EXPECT_EQ(Lines{}, LocalFiles());
  }
}

TEST_F(WholeModuleTest, SetTextPathsAndCleanUpOnEveryOutcome) {
  // script prepares the controller for one outcome. delivered tells whether the callback gets an
  // answer with the failure; that is so in the rows that end before the controller has answered
  // the request.
  struct Case {
    const char* name;
    std::function<void(ScriptedController&)> script;
    HRESULT hr;
    const char* error;  // nullptr: the text stays as it was (none)
    bool delivered;
    Lines fileCalls;
    size_t controllerFilesLeft;
    const char* newName;
    ULONG cc;
  };
  // Both codes have the top bit set, so they count as failures, and the call must return them
  // unchanged.
  const HRESULT refused = static_cast<HRESULT>(0xC0048401);
  const HRESULT noSpace = static_cast<HRESULT>(0xC0040999);
  // What happens to the controller file depends on how far the call came. A failed upload leaves
  // nothing to remove; a request that was not sent or was refused is followed by a Remove. Once
  // the controller has accepted the text the file stays, even if the answer cannot be read.
  const Case cases[] = {
      {"upload call fails",
       [](ScriptedController& c) { c.FailFile(E_ACCESSDENIED, OLESTR("disk full")); },
       E_ACCESSDENIED,
       "disk fullRobKorvoModuleImpl[#]; ",
       true,
       {"Put <temp>/<name> (TEMP$)/<name>"},
       0,
       nullptr,
       kNoCC},
      {"upload refused",
       [&](ScriptedController& c) { c.FileAnswer(OLESTR("no space left"), noSpace); },
       noSpace,
       "no space leftRobKorvoModuleImpl[#]; ",
       true,
       {"Put <temp>/<name> (TEMP$)/<name>"},
       0,
       nullptr,
       kNoCC},
      {"request not sent",
       [](ScriptedController& c) { c.FailSend(E_UNEXPECTED, OLESTR("link down")); },
       E_UNEXPECTED,
       "link downRobKorvoModuleImpl[#]; ",
       true,
       {"Put <temp>/<name> (TEMP$)/<name>", "Remove (TEMP$)/<name>"},
       0,
       nullptr,
       kNoCC},
      {"controller refuses the text",
       [&](ScriptedController& c) { c.Answer(OLESTR("Syntax error line 3"), refused); },
       refused,
       "Syntax error line 3RobKorvoModuleImpl[#]; ",
       false,
       {"Put <temp>/<name> (TEMP$)/<name>", "Remove (TEMP$)/<name>"},
       0,
       nullptr,
       kNoCC},
      {"answer without the new name",
       [](ScriptedController& c) { c.Answer(OLESTR("-NewModuleName   ")); },
       E_FAIL,
       "UnpackSetText: Could not read the new module name:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ",
       false,
       {"Put <temp>/<name> (TEMP$)/<name>"},
       1,
       nullptr,
       kNoCC},
      {"success code passes",
       [](ScriptedController& c) { c.Answer(OLESTR("-CC 9"), S_FALSE); },
       S_FALSE,
       nullptr,
       false,
       {"Put <temp>/<name> (TEMP$)/<name>"},
       1,
       nullptr,
       9},
  };
  Bind();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctl.ClearRecords();
    callback.Answers().clear();
    ClearError();
    c.script(ctl);
    RobInParams rip = CallerParams();
    CBstr name;
    ULONG cc = 0;
    EXPECT_EQ(c.hr, SetText(&rip, W("MODULE M\r\nENDMODULE\r\n"), name, cc));
    // A std::string must not be built from a null pointer, so a row without an error is turned
    // into the text that stands for none.
    EXPECT_EQ(c.error != nullptr ? std::string(c.error) : "<null>", Error());
    EXPECT_EQ(c.newName != nullptr ? std::string(c.newName) : "<null>", Narrow(name.Get()));
    EXPECT_EQ(c.cc, cc);
    if (c.delivered) {
      ASSERT_EQ(1u, callback.Answers().size());
      EXPECT_EQ(c.hr, callback.Answers()[0].result);
      EXPECT_EQ(77u, callback.Answers()[0].userDef);
      EXPECT_EQ(c.error, callback.Answers()[0].text);
    } else {
      EXPECT_TRUE(callback.Answers().empty());
    }

    EXPECT_EQ(c.fileCalls, FileCallLines());
    const auto calls = ctl.FileCalls();
    ASSERT_EQ(c.fileCalls.size(), calls.size());
    ExpectTransferParams(calls[0], &rip);
    if (calls.size() == 2) {
      // The removal must name the very file that was uploaded. Its own RobInParams have no
      // callback and at most 2000 ms, although the caller allows 5000.
      EXPECT_EQ(calls[0].path2, calls[1].path1);
      ExpectCleanupParams(calls[1], &rip);
    }
    const auto requests = ctl.Requests();
    // Two file calls mean an upload followed by its removal, and a file left behind also means an
    // upload. One call with nothing left is a failed upload, after which no request may go out.
    const bool uploaded = c.fileCalls.size() == 2 || c.controllerFilesLeft == 1;
    ASSERT_EQ(uploaded ? 1u : 0u, requests.size());
    if (uploaded) {
      // The request itself goes out with the caller's own RobInParams.
      EXPECT_EQ("Set Text -FilePath \"" + Narrow(calls[0].path2) + "\"", Sent(requests[0]));
      EXPECT_TRUE(requests[0].hadInParams);
      EXPECT_EQ(77u, requests[0].inParams.userDef);
      // The request holds the caller's callback pointer itself, while the upload was given a
      // callback of the helper's own.
      EXPECT_EQ(rip.pCallback, requests[0].inParams.pCallback);
    }
    EXPECT_EQ(c.controllerFilesLeft, ControllerFiles().size());
    EXPECT_EQ(Lines{}, LocalFiles());
    // Rows that end with a file on the controller would disturb the count of the next row, so the
    // leftovers are removed here.
    for (const Utf16String& left : store->Files()) EXPECT_TRUE(fs::remove(store->Root() / fs::path(left)));
  }
}

// The clean-up takes the smaller of the caller's timeout and 2000 ms. The other tests use 5000 and
// see 2000; here the caller's 1500 is the smaller and must be kept.
TEST_F(WholeModuleTest, CleanUpWaitsNoLongerThanTheCallerAllows) {
  Bind();
  ctl.FailSend(E_UNEXPECTED, OLESTR("link down"));
  RobInParams rip = CallerParams(RobCallType_Sync, 1500);
  CBstr name;
  ULONG cc = 0;
  EXPECT_EQ(E_UNEXPECTED, SetText(&rip, W("x"), name, cc));
  const auto calls = ctl.FileCalls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(1500u, calls[0].inParams.timeOut);
  ExpectCleanupParams(calls[1], &rip);
  EXPECT_EQ(1500u, calls[1].inParams.timeOut);
}

TEST_F(WholeModuleTest, LocalTemporaryFolderFollowsTheEnvironment) {
#ifndef _WIN32
  // A second folder, so that a path taken from TMPDIR can be told from one taken from TEMP.
  CScratchFolder other;
#endif
  Bind();
  ctl.Answer(OLESTR("-CC 1"));
  CBstr name;
  ULONG cc = 0;
  // A separator at the end is not doubled.
  temp.Set(NativeText(local.Path()) + OLECHAR(kSeparator));
  EXPECT_EQ(S_OK, SetText(nullptr, W("x"), name, cc));
  ASSERT_EQ(1u, ctl.FileCalls().size());
  EXPECT_EQ(LocalDir() + "<name>", MaskNames(Narrow(ctl.FileCalls()[0].path1)));

  // A folder that is not there: the name tried is in the message, nothing goes out.
  ctl.ClearRecords();
  const Utf16String missing = NativeText(local.Path() / "missing");
  temp.Set(missing);
  EXPECT_EQ(kTempFile, SetText(nullptr, W("x"), name, cc));
  // The sample name ABCDEF01 has the form of a generated one. Both sides go through MaskNames, so
  // any other part of the path that happens to look like such a name is masked alike.
  EXPECT_EQ("SetText. Could not create temporary file " + MaskNames(Narrow(missing) + kSeparator + "ABCDEF01") +
                ":RobKorvoModuleImpl[#]; ",
            MaskNames(Error()));
  EXPECT_TRUE(ctl.FileCalls().empty());
  EXPECT_TRUE(ctl.Requests().empty());

#ifdef _WIN32
  // Without TEMP there is no folder at all.
  temp.Unset();
  EXPECT_EQ(kTempFile, SetText(nullptr, W("x"), name, cc));
  // With no folder there is no name to try, so nothing stands between "file " and the colon.
  EXPECT_EQ("SetText. Could not create temporary file :RobKorvoModuleImpl[#]; ", Error());
  EXPECT_TRUE(ctl.FileCalls().empty());
#else
  // TEMP is rarely set here: TMPDIR comes next, then /tmp.
  tmpdir.Set(NativeText(other.Path()));
  // An empty TEMP must count the same as a missing one: both rounds expect the file in the TMPDIR
  // folder.
  for (const bool emptyTemp : {false, true}) {
    SCOPED_TRACE(emptyTemp ? "TEMP empty" : "TEMP unset");
    if (emptyTemp) {
      temp.Set(Utf16String());
    } else {
      temp.Unset();
    }
    ctl.ClearRecords();
    ctl.Answer(OLESTR("-CC 1"));
    EXPECT_EQ(S_OK, SetText(nullptr, W("x"), name, cc));
    ASSERT_EQ(1u, ctl.FileCalls().size());
    EXPECT_EQ(Narrow(NativeText(other.Path())) + "/<name>", MaskNames(Narrow(ctl.FileCalls()[0].path1)));
    // Looks into the folder that was really used; the file is removed from there as well once the
    // call is over.
    EXPECT_EQ(Lines{}, other.Names());
  }
  // TEMP is still empty from the last round of the loop, so with TMPDIR gone only /tmp remains.
  tmpdir.Unset();
  ctl.ClearRecords();
  ctl.Answer(OLESTR("-CC 1"));
  EXPECT_EQ(S_OK, SetText(nullptr, W("x"), name, cc));
  ASSERT_EQ(1u, ctl.FileCalls().size());
  EXPECT_EQ("/tmp/<name>", MaskNames(Narrow(ctl.FileCalls()[0].path1)));
#endif
}

#ifndef _WIN32
TEST_F(WholeModuleTest, AShortWriteIsReportedAndNothingIsUploaded) {
  Bind();
  // A file size limit makes the system write only the first three bytes.
  rlimit old{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = 3;
  // Writing past the limit raises SIGXFSZ, which by default ends the process. While the signal is
  // ignored, the write comes back short instead.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  CBstr name;
  ULONG cc = 0;
  // The result is kept and checked later: the limit holds for the whole process and must be lifted
  // before anything else writes to a file.
  const HRESULT hr = SetText(nullptr, W("abcde"), name, cc);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(kTempFile, hr);
  // "abcde" needs five bytes and three fit. The incomplete local file is deleted and never
  // uploaded.
  EXPECT_EQ("SetText. Mismatch in number of written bytes. actual:3 expected:5:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_TRUE(ctl.FileCalls().empty());
  EXPECT_TRUE(ctl.Requests().empty());
  EXPECT_EQ(Lines{}, LocalFiles());
}
#endif

// --- UnpackSetText ---------------------------------------------------------------

TEST_F(WholeModuleTest, UnpackSetTextReadsTheModuleChangeAnswer) {
  struct Case {
    const char* answer;  // nullptr: not a text
    HRESULT hr;
    const char* name;
    ULONG cc;
    const char* error;
  };
  // The long name has 40 characters and is cut to 32: the 26 letters and "012345". A missing name
  // is accepted and gives null, but a keyword followed only by blanks is an error.
  const Case cases[] = {
      {"-NewModuleName Mod2 -CC 8", S_OK, "Mod2", 8, "<null>"},
      {"-CC 8", S_OK, "<null>", 8, "<null>"},
      {"-NewModuleName ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD", S_OK, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", kNoCC,
       "<null>"},
      {"-NewModuleName  ", E_FAIL, "<null>", kNoCC,
       "UnpackSetText: Could not read the new module name:RobKorvoModuleImpl[#]; "},
      {nullptr, E_FAIL, "<null>", kNoCC, "UnpackSetText. Empty variant:RobKorvoModuleImpl[#]; "},
  };
  // name and cc are shared by all rows, so a value that a call failed to reset would show up in
  // the next: the second row must turn "Mod2" into null, the third must turn 8 into kNoCC.
  CBstr name;
  ULONG cc = 0;
  CAnswerVariant early("-CC 1");
  // Unpacking needs a bound helper too, although it sends nothing itself.
  EXPECT_EQ(E_ABORT, text->UnpackSetText(early.Get(), name.Out(), &cc));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  Bind();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "VT_I4");
    ClearError();
    CAnswerVariant answer(c.answer);
    EXPECT_EQ(c.hr, text->UnpackSetText(answer.Get(), name.Out(), &cc));
    EXPECT_EQ(c.name, Narrow(name.Get()));
    EXPECT_EQ(c.cc, cc);
    EXPECT_EQ(c.error, Error());
  }
  EXPECT_TRUE(ctl.Requests().empty());
}

// --- GetText ---------------------------------------------------------------------

TEST_F(WholeModuleTest, GetTextTakesTextFromTheAnswerOrRefusesIt) {
  struct Case {
    const char* answer;  // nullptr: an answer without text
    HRESULT hr;
    const char* text;
    ULONG cc;
    const char* error;
  };
  // The text begins right after "-Text;" wherever that stands and runs to the end, so a
  // "-FilePath" behind it is just text. The count may end directly at the next hyphen, as in "-CC
  // 4-Text;". A "-FilePath" needs the blank before its quote.
  const Case cases[] = {
      {"-CC 12 -Text;MODULE M", S_OK, "MODULE M", 12, "<null>"},
      {"-Text;abc", S_OK, "abc", kNoCC, "<null>"},
      {"-CC 4-Text;", S_OK, "", 4, "<null>"},
      {"noise -Text;x -FilePath \"(TEMP$)/A\"", S_OK, "x -FilePath \"(TEMP$)/A\"", kNoCC, "<null>"},
      {"-CC 3 -Foo", E_FAIL, "<null>", 3, "Bad data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "},
      {"-CC 3", E_FAIL, "<null>", 3, "Bad data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "},
      {"MODULE M", E_FAIL, "<null>", kNoCC, "Bad data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "},
      {"-FilePath\"(TEMP$)/A\"", E_FAIL, "<null>", kNoCC, "Bad data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "},
      {nullptr, E_FAIL, "<null>", kNoCC, "Empty variant:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "},
  };
  Bind();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "no text");
    ctl.ClearRecords();
    ClearError();
    if (c.answer != nullptr) {
      ctl.Answer(W(c.answer));
    } else {
      // A successful result with no text in it, which differs from an empty text: it ends as
      // "Empty variant".
      ctl.AnswerNoText(S_OK);
    }
    CBstr got;
    ULONG cc = 0;
    EXPECT_EQ(c.hr, text->GetText(nullptr, got.Out(), &cc));
    // An empty text is a success and compares equal to "", while a null string shows as "<null>".
    EXPECT_EQ(c.text, Narrow(got.Get()));
    // A count read before the unpack failed stays.
    EXPECT_EQ(c.cc, cc);
    EXPECT_EQ(c.error, Error());
    EXPECT_EQ(Lines{"Get Text "}, RequestLines());
    ASSERT_EQ(1u, ctl.Requests().size());
    // This request carries RobInParams of the helper's own even when the caller passes none; the
    // request of SetText then has none at all.
    ExpectTransferParams(ctl.Requests()[0], nullptr);
    EXPECT_TRUE(ctl.FileCalls().empty());
  }
}

TEST_F(WholeModuleTest, GetTextDownloadsTheNamedFileRemovesItAndDeletesTheLocalCopy) {
  struct Case {
    const char* name;
    std::string bytes;
    Utf16String text;
  };
  // Each byte becomes the character of the same number, so E9 comes back as U+00E9 and a zero byte
  // does not end the text.
  const Case cases[] = {
      {"module", std::string("MODULE M\r\n\xE9\r\nENDMODULE"),
       Utf16String(W("MODULE M\r\n")) + OLECHAR(0xE9) + W("\r\nENDMODULE")},
      {"a zero byte is a character like any other", std::string("A\0B", 3), Utf16String(W("A")) + OLECHAR(0) + W("B")},
      {"empty file", std::string(), Utf16String()},
  };
  Bind();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctl.ClearRecords();
    callback.Answers().clear();
    // Puts the file where the answer below will say it is, playing the part of a controller that
    // has written the module out.
    ASSERT_TRUE(store->Write(OLESTR("(TEMP$)/GETTEXT1"), c.bytes));
    ctl.Answer(OLESTR("-CC 12 -FilePath \"(TEMP$)/GETTEXT1\""));
    RobInParams rip = CallerParams();
    CBstr got;
    ULONG cc = 0;
    EXPECT_EQ(S_OK, text->GetText(&rip, got.Out(), &cc));
    // An empty file must give an empty string and not a null one, so this is checked before the
    // contents.
    ASSERT_FALSE(got.IsNull());
    EXPECT_EQ(c.text, Utf16String(got.Get(), got.Length()));
    EXPECT_EQ(12u, cc);

    // The order matters: the controller file may be removed only after it has been fetched.
    EXPECT_EQ((Lines{"Get (TEMP$)/GETTEXT1 " + Downloaded(), "Remove (TEMP$)/GETTEXT1"}), FileCallLines());
    const auto calls = ctl.FileCalls();
    ASSERT_EQ(2u, calls.size());
    ExpectTransferParams(calls[0], &rip);
    ExpectCleanupParams(calls[1], &rip);
    EXPECT_EQ(Lines{}, ControllerFiles());
    EXPECT_EQ(Lines{}, LocalFiles());
    // The caller hears the final result, success included.
    ASSERT_EQ(1u, callback.Answers().size());
    EXPECT_EQ(S_OK, callback.Answers()[0].result);
    EXPECT_EQ(77u, callback.Answers()[0].userDef);
    // The callback gets the result code without a value; the text itself goes back only through
    // got.
    EXPECT_EQ(VT_EMPTY, callback.Answers()[0].vt);
  }
}

// Serves like a plain fail-if-exists copy: a local file that is there
// already is refused. Records whether the folder it writes into was private.
class CNoOverwriteStore : public ScriptedFileStore {
 public:
  explicit CNoOverwriteStore(std::shared_ptr<ScriptedFolderStore> inner) : m_inner(std::move(inner)) {}
  ScriptedAnswer Serve(const ScriptedFileCall& call) override {
    if (call.kind == ScriptedFileKind::Get) {
      const fs::path target(call.path2);
      // Would catch a helper that creates the local file before asking for the download, which the
      // plain folder store would not show.
      if (fs::exists(target)) {
        ScriptedAnswer refused;
        // Fails the call itself, not the result inside an answer.
        refused.callHr = E_FAIL;
        refused.text = OLESTR("file exists");
        return refused;
      }
#ifndef _WIN32
      // Read, write and search for the owner and nothing for anybody else. It is looked up during
      // the download, because the folder is gone once GetText returns.
      privateFolder = fs::status(target.parent_path()).permissions() == fs::perms::owner_all;
#else
      privateFolder = fs::is_directory(target.parent_path());
#endif
    }
    // Every call that is not refused, removals included, goes on to the real folder.
    return m_inner->Serve(call);
  }
  bool privateFolder = false;

 private:
  std::shared_ptr<ScriptedFolderStore> m_inner;
};

TEST_F(WholeModuleTest, GetTextDownloadsIntoAPrivateFolderMadeForTheCall) {
  Bind();
  // Wraps the fixture's store and does not replace its folder, so a file written through store
  // below is the one that this store serves.
  auto noOverwrite = std::make_shared<CNoOverwriteStore>(store);
  ctl.SetFileStore(noOverwrite);
  ASSERT_TRUE(store->Write(OLESTR("(TEMP$)/GETTEXT1"), "MODULE M"));
  ctl.Answer(OLESTR("-FilePath \"(TEMP$)/GETTEXT1\""));
  CBstr got;
  ULONG cc = 0;
  EXPECT_EQ(S_OK, text->GetText(nullptr, got.Out(), &cc)) << Error();
  EXPECT_EQ(W("MODULE M"), Utf16String(got.Get(), got.Length()));
  EXPECT_TRUE(noOverwrite->privateFolder);
  // Folder and file both gone.
  EXPECT_EQ(Lines{}, LocalFiles());
}

// Serves from the folder, then spoils the local copy that GetFile wrote.
class CSpoilingStore : public ScriptedFileStore {
 public:
  CSpoilingStore(std::shared_ptr<ScriptedFolderStore> inner, std::function<void(const fs::path&)> spoil)
      : m_inner(std::move(inner)), m_spoil(std::move(spoil)) {}
  ScriptedAnswer Serve(const ScriptedFileCall& call) override {
    ScriptedAnswer answer = m_inner->Serve(call);
    // Spoils only after a Get that worked in both respects, the call and its result; otherwise
    // there might be no local file to act on.
    if (call.kind == ScriptedFileKind::Get && SUCCEEDED(answer.callHr) && SUCCEEDED(answer.result)) {
      m_spoil(fs::path(call.path2));
    }
    return answer;
  }

 private:
  std::shared_ptr<ScriptedFolderStore> m_inner;
  std::function<void(const fs::path&)> m_spoil;
};

TEST_F(WholeModuleTest, GetTextFailuresReachTheCallerAndLeaveNoFileBehind) {
  // arrange runs inside the loop, after the records are cleared and the normal store is back, so a
  // row may install a store of its own.
  struct Case {
    const char* name;
    RobCallType callType;
    std::function<void()> arrange;
    HRESULT hr;
    std::string error;
    Lines fileCalls;
    ULONG cc;  // read from the answer before the failure
  };
  const HRESULT notLoaded = static_cast<HRESULT>(0xC0048402);
  const char* kDownload = "-CC 5 -FilePath \"(TEMP$)/GETTEXT1\"";
  // Once the answer has named a file, its removal is tried after every later failure. The path of
  // the local copy is masked, since its folder has a new name on each call.
  const Lines getAndRemove = {"Get (TEMP$)/GETTEXT1 " + Downloaded(), "Remove (TEMP$)/GETTEXT1"};
  auto download = [&] {
    ASSERT_TRUE(store->Write(OLESTR("(TEMP$)/GETTEXT1"), "MODULE M"));
    ctl.Answer(W(kDownload));
  };
  // The class item stands once in the error text when the request itself fails and twice when a
  // later step does. From that point the count is set too: 5 where the answer had one, kNoCC for
  // the missing file, whose answer has none.
  const Case cases[] = {
      {"asynchronous call",
       RobCallType_Async,
       [] {},
       E_INVALIDARG,
       "GetText. Only Sync calltype supported:RobKorvoModuleImpl[#]; ",
       {},
       kNoCC},
      {"request not sent",
       RobCallType_Sync,
       [&] { ctl.FailSend(E_UNEXPECTED, OLESTR("link down")); },
       E_UNEXPECTED,
       "link downRobKorvoModuleImpl[#]; ",
       {},
       kNoCC},
      {"controller refuses with its own text",
       RobCallType_Sync,
       [&] { ctl.Answer(OLESTR("Module not loaded"), notLoaded); },
       notLoaded,
       "Module not loadedRobKorvoModuleImpl[#]; ",
       {},
       kNoCC},
      {"controller refuses without text",
       RobCallType_Sync,
       [&] { ctl.AnswerNoText(notLoaded); },
       notLoaded,
       "Controller error, no errinfo available; RobKorvoModuleImpl[#]; ",
       {},
       kNoCC},
      {"download call fails", RobCallType_Sync,
       [&] {
         download();
         // Hits the Get; the Remove after it goes through, which is why the controller folder is
         // found empty.
         ctl.FailFile(E_ACCESSDENIED, OLESTR("link lost"));
       },
       E_ACCESSDENIED, "link lostRobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", getAndRemove, 5},
      {"controller file missing",
       RobCallType_Sync,
       [&] { ctl.Answer(OLESTR("-FilePath \"(TEMP$)/GONE\"")); },
       ScriptedFolderStore::kNoSuchFile,
       "no such controller file (TEMP$)/GONERobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ",
       {"Get (TEMP$)/GONE " + Downloaded(), "Remove (TEMP$)/GONE"},
       kNoCC},
      {"downloaded file cannot be opened", RobCallType_Sync,
       [&] {
         download();
         // Deletes the local copy after a successful download, so the failure comes from opening
         // it.
         ctl.SetFileStore(std::make_shared<CSpoilingStore>(store, [](const fs::path& p) { fs::remove(p); }));
       },
       kTempFile, "Could not open temporary file " + Downloaded() + ":RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ",
       getAndRemove, 5},
      {"downloaded file too large", RobCallType_Sync,
       [&] {
         download();
         ctl.SetFileStore(
             std::make_shared<CSpoilingStore>(store, [](const fs::path& p) { fs::resize_file(p, 0x100000000ull); }));
       },
       kTempFile, "File > 4GB...:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", getAndRemove, 5},
  };
  Bind();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctl.ClearRecords();
    // Takes away a spoiling store that an earlier row installed.
    ctl.SetFileStore(store);
    callback.Answers().clear();
    c.arrange();
    RobInParams rip = CallerParams(c.callType);
    CBstr got;
    ULONG cc = 0;
    EXPECT_EQ(c.hr, text->GetText(&rip, got.Out(), &cc));
    EXPECT_TRUE(got.IsNull());
    EXPECT_EQ(c.cc, cc);
    EXPECT_EQ(c.error, Shown(Error()));
    ASSERT_EQ(1u, callback.Answers().size());
    EXPECT_EQ(c.hr, callback.Answers()[0].result);
    EXPECT_EQ(77u, callback.Answers()[0].userDef);
    // The callback receives the same error text that the helper keeps, unmasked paths included.
    EXPECT_EQ(Error(), callback.Answers()[0].text);
    EXPECT_EQ(c.fileCalls, FileCallLines());
    if (c.fileCalls.size() == 2) {
      ExpectTransferParams(ctl.FileCalls()[0], &rip);
      ExpectCleanupParams(ctl.FileCalls()[1], &rip);
    }
    EXPECT_EQ(Lines{}, ControllerFiles());
    EXPECT_EQ(Lines{}, LocalFiles());
  }
}

TEST_F(WholeModuleTest, GetTextWithoutALocalFileStillRemovesTheControllerFile) {
  Bind();
  ASSERT_TRUE(store->Write(OLESTR("(TEMP$)/GETTEXT1"), "MODULE M"));
  ctl.Answer(OLESTR("-FilePath \"(TEMP$)/GETTEXT1\""));
  const Utf16String missing = NativeText(local.Path() / "missing");
  temp.Set(missing);
  CBstr got;
  ULONG cc = 0;
  EXPECT_EQ(kTempFile, text->GetText(nullptr, got.Out(), &cc));
  EXPECT_EQ("Could not open temporary file " + MaskNames(Narrow(missing) + kSeparator + "ABCDEF01") +
                ":RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ",
            MaskNames(Error()));
  // No download is tried when the local file cannot be made, but the controller's file is still
  // removed, as no one else would do it.
  EXPECT_EQ(Lines{"Remove (TEMP$)/GETTEXT1"}, FileCallLines());
  EXPECT_EQ(Lines{}, ControllerFiles());
#ifdef _WIN32
  ctl.ClearRecords();
  ASSERT_TRUE(store->Write(OLESTR("(TEMP$)/GETTEXT1"), "MODULE M"));
  ctl.Answer(OLESTR("-FilePath \"(TEMP$)/GETTEXT1\""));
  temp.Unset();
  // With TEMP missing altogether the result is E_OUTOFMEMORY with an empty message, unlike the
  // folder that does not exist; the controller file is removed all the same.
  EXPECT_EQ(E_OUTOFMEMORY, text->GetText(nullptr, got.Out(), &cc));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(Lines{"Remove (TEMP$)/GETTEXT1"}, FileCallLines());
  EXPECT_EQ(Lines{}, ControllerFiles());
#endif
}

// --- both directions -------------------------------------------------------------

TEST_F(WholeModuleTest, ProgressOfEveryTransferReachesTheCallerWithItsUserDef) {
  Bind();
  // The first argument picks the call that sends the notifications, counted from here: SetText
  // first uploads and then sends its request.
  ctl.Notify(1, {{1, 10}, {2, 10}});  // upload
  ctl.Notify(2, {{3, 0}});            // the request, sent with the caller's own RobInParams
  ctl.Answer(OLESTR("-CC 1"));
  RobInParams rip = CallerParams();
  // Differs from the 77 that CallerParams sets, so the number seen in the notifications must come
  // from this call.
  rip.userDef = 4242;
  CBstr name;
  ULONG cc = 0;
  ASSERT_EQ(S_OK, SetText(&rip, W("MODULE M"), name, cc));
  // SetText leaves its file on the controller, so GetText can be pointed at the same one below.
  const Utf16String path = ctl.FileCalls().at(0).path2;

  // The count starts again at 1. GetText works the other way round: request, download, removal.
  ctl.Notify(1, {{4, 0}});  // the request
  ctl.Notify(2, {{5, 0}});  // the download
  ctl.Notify(3, {{6, 0}});  // the clean-up removal sends none to the caller
  ctl.Answer(OLESTR("-FilePath \"") + path + OLESTR("\""));
  CBstr got;
  ASSERT_EQ(S_OK, text->GetText(&rip, got.Out(), &cc));
  EXPECT_EQ("MODULE M", Narrow(got.Get()));

  const auto notes = callback.Notifications();
  // Two from the upload and one each from the two requests and the download. The sixth, from the
  // removal, must be missing, as that call has no callback.
  ASSERT_EQ(5u, notes.size());
  const ULONG expected[][2] = {{1, 10}, {2, 10}, {3, 0}, {4, 0}, {5, 0}};
  for (size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i][0], notes[i].value1);
    EXPECT_EQ(expected[i][1], notes[i].value2);
    EXPECT_EQ(4242u, notes[i].userDef);
  }
}

// Every character that the thread's ANSI code page gives back as itself:
// U+0001..U+00FF where that page is ISO 8859-1, the part that the Windows
// page 1252 shares with it otherwise.
Utf16String RoundTripCharacters() {
  Utf16String chars;
  // Starts at 1, so no null is among the characters; the smaller tests cover that one.
  for (unsigned c = 1; c <= 0xFF; ++c) {
#ifdef _WIN32
    // Windows page 1252 maps 0x80 to 0x9F differently from ISO 8859-1. Leaving out these 32 gives
    // 223 characters there and 255 elsewhere.
    if (c >= 0x80 && c < 0xA0) continue;
#endif
    chars.push_back(static_cast<OLECHAR>(c));
  }
  return chars;
}

TEST_F(WholeModuleTest, TenMegabytesGoUpAndComeBackUnchanged) {
#ifdef _WIN32
  // The set of characters used below fits this code page; under another one the comparison would
  // mean nothing, so the test stops here.
  ASSERT_EQ(1252u, GetACP());
#endif
  const Utf16String alphabet = RoundTripCharacters();
  const size_t size = 10u << 20;
  Utf16String module(size, OLECHAR(0));
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    // Neither 255 nor 223 divides 65536, so the pattern is shifted from one 64K piece to the next
    // and a repeated or swapped piece would be noticed.
    module[i] = alphabet[i % alphabet.size()];
    bytes[i] = static_cast<char>(module[i]);
  }
  Bind();
  ctl.Answer(OLESTR("-CC 1"));
  CBstr name;
  ULONG cc = 0;
  ASSERT_EQ(S_OK, SetText(nullptr, module, name, cc));
  const Utf16String path = ctl.FileCalls().at(0).path2;
  std::string stored;
  ASSERT_TRUE(store->Read(path, &stored));
  // Compared inside EXPECT_TRUE so that a mismatch does not print ten megabytes twice.
  EXPECT_TRUE(stored == bytes);

  ctl.Answer(OLESTR("-CC 2 -FilePath \"") + path + OLESTR("\""));
  CBstr got;
  ASSERT_EQ(S_OK, text->GetText(nullptr, got.Out(), &cc));
  EXPECT_EQ(2u, cc);
  ASSERT_EQ(size, got.Length());
  EXPECT_TRUE(Utf16String(got.Get(), got.Length()) == module);
  // The file that SetText left has been fetched and removed by GetText, so the round trip ends
  // with both folders empty.
  EXPECT_EQ(Lines{}, ControllerFiles());
  EXPECT_EQ(Lines{}, LocalFiles());
}

}  // namespace
