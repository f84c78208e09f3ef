// Fuzz target: arbitrary module texts for the virtual controller's reader,
// and the answers it reads from them read back by the component's readers.
//
// Input: one byte ('-': no catalogue, else the example's), then the text.
// Reading must end without a crash; a text that does not read refuses every
// request with its text. One that reads is asked Object, Symbol and
// RoutineArguments at up to 256 characters spread over it, and SymbolDecl,
// ObjListExt and InitialValues for every symbol of it the Symbol answers
// named: each answer refuses with a text or is read back whole, with its
// ranges inside the text.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "base/com/Utf16.h"
#include "connection/virtual/core/ControllerFolder.h"
#include "connection/virtual/core/VirtualController.h"
#include "core/wire/ListHeader.h"
#include "structure/Declarations.h"
#include "structure/ObjectLookup.h"
#include "structure/RoutineArguments.h"
#include "structure/SymbolAtPosition.h"
#include "symbols/SymbolOwners.h"
#include "text/InitialValueWire.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCatalogue =
    "type num size 8 builtin 2 literal number default 0\n"
    "type bool builtin 3 literal bool default FALSE\n"
    "type string builtin 4 literal string default \"\"\n"
    "type speed\n"
    "record pose builtin 8 position : num x, num y, num z, num rx, num ry, num rz\n"
    "data CONST speed fast\n"
    "proc Travel(pose ToPoint, speed Speed)\n";

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Made once and removed at exit; never destroyed, so the exit handler can use it.
const fs::path& Base() {
  static const fs::path* base = [] {
    const auto* root =
        new fs::path(fs::temp_directory_path() / ("vc-model-fuzz-" + std::to_string(std::random_device{}())));
    for (const char* name : {"with", "without"}) Write(*root / name / vc::kSettingsFile, "name VC1\n");
    Write(*root / "with" / "catalogue.txt", kCatalogue);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Base(), ignored);
    });
    return root;
  }();
  return *base;
}

fs::path Folder(bool withCatalogue) { return Base() / (withCatalogue ? "with" : "without"); }

Utf16String Wire(const vc::Text& text) { return Utf16String(text.begin(), text.end()); }

struct Asker {
  vc::VirtualController& controller;
  const vc::ModuleText& text;

  vc::Answer Ask(const char16_t* verb, const char16_t* resource, const std::string& args) {
    const vc::Answer answer = controller.Handle(vc::Request{verb, u"/VC1/KORVO/T/A", resource, vc::Ascii(args)});
    Check(answer.result >= 0 || !answer.text.empty());
    return answer;
  }
  bool Inside(const RobPosExt& range) {
    size_t from = 0;
    size_t to = 0;
    return text.CharOffset(vc::Pos{int32_t(range.startPos.line), int32_t(range.startPos.col)}, &from) &&
           text.CharOffset(vc::Pos{int32_t(range.endPos.line), int32_t(range.endPos.col)}, &to) && from <= to;
  }
  static bool Zero(const RobPosExt& r) { return r.startPos.line == 0 && r.endPos.line == 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const bool withCatalogue = data[0] != '-';
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const fs::path folder = Folder(withCatalogue);
  Write(folder / "T" / "A.txt", bytes);
  vc::OpenOptions options;
  options.persist = false;
  std::string error;
  const std::shared_ptr<vc::VirtualController> controller = vc::VirtualController::Open(folder, options, &error);
  Check(controller != nullptr);
  const vc::ModuleText text(bytes);
  Asker ask{*controller, text};

  std::set<std::string> urls;
  const size_t step = text.Size() / 256 + 1;
  for (size_t offset = 0; offset < text.Size(); offset += step) {
    const vc::Pos pos = text.PositionOf(offset);
    const std::string at = std::to_string(pos.line) + "," + std::to_string(pos.col);
    const vc::Answer object = ask.Ask(u"Get", u"Object", "-Pos " + at + " -Dest Inner");
    if (object.result == int32_t(0x8004020B)) return 0;  // the text does not read: refused with where
    Check(object.result == 0);
    CObjectRecord record;
    const Utf16String objectWire = Wire(object.text);
    Check(ReadObjectRecord(objectWire, 3, record).IsOk());
    Check(record.type == 0 || ask.Inside(record.range));

    const vc::Answer symbol = ask.Ask(u"Get", u"Symbol", "-Pos " + at);
    if (symbol.result >= 0) {
      CRecord<RobSymbol> read;
      const Utf16String wire = Wire(symbol.text);
      Check(ReadSymbolAnswer(wire, *read.Get()).IsOk());
      const std::string url =
          vc::ToUtf8(vc::TextView(reinterpret_cast<const char16_t*>(read->symbolURL), SysStringLen(read->symbolURL)));
      if (url.rfind("/VC1/KORVO/T/A/", 0) == 0) urls.insert(url);
    }
    const vc::Answer arguments = ask.Ask(u"Get", u"RoutineArguments", "-pos {" + at + "} -number 0 -count -1");
    if (arguments.result >= 0) {
      const Utf16String wire = Wire(arguments.text);
      CListHeader header;
      size_t from = 0;
      Check(ReadArgumentListHeader<RobArgument2>(wire, header, &from).IsOk());
      CRobEnumArray<RobArgument2> elements;
      if (header.noOfElts > 0) Check(ReadArgumentElements<RobArgument2>(wire, from, header.noOfElts, elements).IsOk());
    }
  }
  for (const std::string& url : urls) {
    const vc::Answer decl = ask.Ask(u"Get", u"SymbolDecl", url);
    if (decl.result >= 0) {
      CSymbolDeclaration read;
      const Utf16String wire = Wire(decl.text);
      Check(ReadSymbolDeclaration(wire, read).IsOk() && read.count == 8);
    }
    for (const char* list : {"DataDecls", "RtnDecls", "Statements", "ParDecls"}) {
      const vc::Answer answer = ask.Ask(u"Get", u"ObjListExt", "-SymUrl " + url + " -Type " + list);
      if (answer.result < 0) continue;
      CObjectList read;
      const Utf16String wire = Wire(answer.text);
      Check(ReadObjectList(wire, read).IsOk());
      Check(Asker::Zero(read.range) || (ask.Inside(read.range) && ask.Inside(read.first) && ask.Inside(read.last)));
    }
    const vc::Answer values = ask.Ask(u"Get", u"InitialValues", "-symbol " + url + " -number 0 -count -1");
    if (values.result >= 0) {
      const Utf16String wire = Wire(values.text);
      CListHeader header;
      size_t from = 0;
      Check(ReadInitialValuesHeader(wire, header, &from).IsOk());
      for (ULONG n = 0; n < header.noOfElts; ++n) {
        CInitValueText element;
        Check(ReadInitialValuesElement(wire, &from, element).IsOk());
        Check(ask.Inside(element.range));
      }
    }
  }
  return 0;
}
