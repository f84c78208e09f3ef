// Fuzz target: arbitrary requests to the virtual controller, and arbitrary
// text for the files it reads (replay table, settings, state).
//
// Input: a sequence of requests, each one selector byte, one length byte and
// that many argument bytes (ISO 8859-1, or UTF-16LE pairs when the
// selector's high bit is set). The requests of one input run against one
// freshly opened controller, so a sequence can copy, paste, edit and read.
// Selector 0x7F instead feeds the rest of the input to the file readers.
//
// Beyond "no crash": every refusal carries a text, no answer reaches the
// message size, and a refused edit leaves the module as it was. After each
// input, a controller opened afresh on the modules' final texts answers the
// requests read from the text as the long-lived one does: nothing read
// before an edit outlives it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "connection/virtual/core/ControllerFolder.h"
#include "connection/virtual/core/ReplayTable.h"
#include "connection/virtual/core/VirtualController.h"

namespace fs = std::filesystem;

namespace {

struct Op {
  const char16_t* verb;
  const char16_t* resource;
};

const Op kOps[] = {
    {u"Get", u"ModInfo"},
    {u"Get", u"ModuleExtension"},
    {u"Get", u"ChangeCount"},
    {u"Set", u"SyncPers"},
    {u"Get", u"SyncPersStatus"},
    {u"Get", u"TextRange"},
    {u"Set", u"TextRange"},
    {u"Get", u"SearchText"},
    {u"Set", u"CopyToBuffer"},
    {u"Set", u"PasteFromBuffer"},
    {u"SET", u"CopyFileToBuffer"},
    {u"Get", u"Text"},
    {u"Set", u"Text"},
    {u"Get", u"Object"},
    {u"Get", u"ValidateData"},
    {u"Get", u"ObjectChilds"},
    {u"Get", u"ObjListExt"},
    {u"Get", u"SymbolDecl"},
    {u"Get", u"RoutineArguments"},
    {u"Get", u"Symbol"},
    {u"Get", u"Routine"},
    {u"Get", u"SymbolProperties"},
    {u"Get", u"InitialValues"},
    {u"Get", u"InitialValue"},
    {u"Set", u"InitialValue"},
    {u"GET", u"Modpossible"},
    {u"Get", u"RulesInstr"},
    {u"Get", u"PrefDataTypes"},
    {u"Get", u"SearchSymbols"},
};
constexpr size_t kOpCount = sizeof(kOps) / sizeof(kOps[0]);
constexpr uint8_t kUrlOp = 0x7E;  // the arguments are the module URL of a ChangeCount request
constexpr uint8_t kReadersOp = 0x7F;
constexpr uint32_t kMessageSize = 300;
constexpr const char* kCatalogue =
    "type num size 8 builtin 2 literal number default 0\ntype string literal string\nproc Log(string Text)\n";

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

const fs::path& Folder() {
  static const fs::path folder = [] {
    const fs::path root = fs::temp_directory_path() / ("vc-fuzz-" + std::to_string(std::random_device{}()));
    Write(root / vc::kSettingsFile, "name VC1\nmaxMessageSize " + std::to_string(kMessageSize) + "\n");
    std::string long_module = "MODULE M\n";
    for (int i = 0; i < 30; ++i) long_module += "  VAR num v" + std::to_string(i) + " := " + std::to_string(i) + ";\n";
    long_module += "ENDMODULE\n";
    Write(root / "T_ROB1" / "M.txt", long_module);
    Write(root / "T_ROB1" / "Short.txt", "MODULE Short\r\n  x := \"q\";\r\nENDMODULE");
    Write(root / "catalogue.txt", kCatalogue);
    Write(root / vc::kReplayFile, "> Get Object -Pos 1,0 -Dest Inner\n< S_OK 1 0 1 5 3 0 0 <NONE> 0\n");
    Write(root / vc::kFilesFolder / "home" / "buf.txt", "  y := 1;\n");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Folder(), ignored);
    });
    return root;
  }();
  return folder;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

vc::Text Decode(const uint8_t* data, size_t size, bool wide) {
  vc::Text text;
  if (wide) {
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  } else {
    for (size_t i = 0; i < size; ++i) text.push_back(char16_t(data[i]));
  }
  return text;
}

void FeedReaders(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  vc::ReplayTable table;
  if (!table.Parse(text, &error)) Check(!error.empty() && table.Size() == 0);
  vc::FolderSettings settings;
  if (!vc::ParseSettings(text, &settings, &error)) Check(!error.empty());
  vc::ModuleStates states;
  if (!vc::ParseState(text, &states, &error)) Check(!error.empty() && states.empty());
}

// Requests read from the text whose answers carry no change count.
const vc::Request kOracle[] = {
    {u"Get", u"", u"Object", u"-Pos 2,4 -Dest Inner"},
    {u"Get", u"", u"Object", u"-Pos 3,12 -Dest Outer"},
    {u"Get", u"", u"Object", u"-Pos 1,0 -Dest After"},
    {u"Get", u"", u"Symbol", u"-Pos 2,10"},
    {u"Get", u"", u"Symbol", u"-Pos 5,6"},
    {u"Get", u"", u"SymbolDecl", u"/VC1/KORVO/T_ROB1/M/v1"},
    {u"Get", u"", u"SymbolDecl", u"/VC1/KORVO/T_ROB1/M/v29"},
    {u"Get", u"", u"ObjListExt", u"-SymUrl /VC1/KORVO/T_ROB1/M -Type DataDecls"},
    {u"Get", u"", u"SymbolProperties", u"/VC1/KORVO/T_ROB1/M/v2"},
    {u"Get", u"", u"ObjectChilds", u"{2,2,2,18}"},
    // Pages that go on where the one before stopped, as a search from the start.
    {u"Get", u"", u"SearchSymbols", u"0 4 -SymTyp 32"},
    {u"Get", u"", u"SearchSymbols", u"4 4 -SymTyp 32"},
    {u"Get", u"", u"SearchSymbols", u"0 2 -View 2 -Pos 2,4 -Output 15"},
    {u"Get", u"", u"SearchSymbols", u"2 2 -View 2 -Pos 2,4 -Output 15"},
    {u"Get", u"", u"SearchSymbols", u"1 3 -URL /VC1/KORVO/T_ROB1/Short -Recursive -Output 3"},
};

void CompareWithAFreshController(vc::VirtualController& used) {
  // Never destroyed, so the exit handler that removes it can use it.
  static const fs::path* freshFolder = [] {
    const auto* root = new fs::path(Folder().string() + "-fresh");
    Write(*root / vc::kSettingsFile, "name VC1\nmaxMessageSize " + std::to_string(kMessageSize) + "\n");
    Write(*root / "catalogue.txt", kCatalogue);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(*freshFolder, ignored);
    });
    return root;
  }();
  const fs::path& fresh = *freshFolder;
  for (const char* name : {"M", "Short"}) {
    std::string bytes;
    Check(used.ModuleBytes(u"T_ROB1", vc::Ascii(name), &bytes));
    Write(fresh / "T_ROB1" / (std::string(name) + ".txt"), bytes);
  }
  vc::OpenOptions options;
  options.persist = false;
  std::string error;
  const std::shared_ptr<vc::VirtualController> other = vc::VirtualController::Open(fresh, options, &error);
  Check(other != nullptr);
  for (const char16_t* url : {u"/VC1/KORVO/T_ROB1/M", u"/VC1/KORVO/T_ROB1/Short"}) {
    for (vc::Request request : kOracle) {
      request.url = url;
      const vc::Answer a = used.Handle(request);
      const vc::Answer b = other->Handle(request);
      Check(a.result == b.result && a.text == b.text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == kReadersOp) {
    FeedReaders(data + 1, size - 1);
    return 0;
  }
  vc::OpenOptions options;
  options.persist = false;
  std::string error;
  const std::shared_ptr<vc::VirtualController> controller = vc::VirtualController::Open(Folder(), options, &error);
  Check(controller != nullptr);

  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t selector = data[at];
    const size_t length = data[at + 1] < size - at - 2 ? data[at + 1] : size - at - 2;
    const vc::Text args = Decode(data + at + 2, length, (selector & 0x80) != 0);
    at += 2 + length;

    vc::Request request;
    if ((selector & 0x7F) == kUrlOp) {
      request = vc::Request{u"Get", args, u"ChangeCount", u""};
    } else {
      const Op& op = kOps[(selector & 0x7F) % kOpCount];
      const bool other = (selector & 0x40) != 0;
      request = vc::Request{op.verb, other ? u"/VC1/KORVO/T_ROB1/Short" : u"/VC1/KORVO/T_ROB1/M", op.resource, args};
    }
    const vc::Text task = u"T_ROB1";
    const vc::Text module = request.url == u"/VC1/KORVO/T_ROB1/Short" ? u"Short" : u"M";
    std::string before;
    controller->ModuleBytes(task, module, &before);
    const vc::Answer answer = controller->Handle(request);
    if (answer.result < 0) {
      Check(!answer.text.empty());
      std::string after;
      controller->ModuleBytes(task, module, &after);
      Check(after == before);
    }
    Check(answer.text.size() < kMessageSize || request.resource == u"ValidateData" || answer.result < 0);
  }
  CompareWithAFreshController(*controller);
  // What a large text left in the file store does not outlive the input.
  std::error_code ignored;
  fs::remove_all(Folder() / vc::kTempFolder, ignored);
  return 0;
}
