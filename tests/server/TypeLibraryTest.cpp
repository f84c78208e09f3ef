// The type library as a client that knows only it reads it (a type-library
// importer, a scripting bridge): every coclass, interface, record, union and
// enumeration rendered from ITypeLib/ITypeInfo must read as the IDL file
// declares it, down to method slots, parameter types and directions, fields
// and values.
#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RobKorvoModule.h"
#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"

namespace {

// ---- the IDL side -------------------------------------------------------

std::string StripComments(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (text.compare(i, 2, "/*") == 0) {
      // Lands on the closing slash, which the loop's own step then passes.
      i = text.find("*/", i) + 1;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// Brings IDL text to the spacing that Render and Describe produce: runs of white space become one
// blank, both ends are trimmed, and a star moves up to its type, so "long  * p" becomes "long* p".
// No blank is added after a star.
std::string Squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      if (c == '*' && !out.empty() && out.back() == ' ') out.pop_back();
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(0, 1);
  return out;
}

// Splits at sep outside brackets and parentheses.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts(1);
  // Counting the depth keeps "[in, unique] long* p" in one piece when a parameter list is split at
  // commas.
  int depth = 0;
  for (char c : s) {
    if (c == '[' || c == '(') ++depth;
    if (c == ']' || c == ')') --depth;
    if (c == sep && depth == 0) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  std::vector<std::string> out;
  for (const std::string& p : parts) {
    // Dropping blank pieces means that the separator after a last member makes no extra entry, and
    // that callers may look at a piece's first character.
    if (!Squeeze(p).empty()) out.push_back(Squeeze(p));
  }
  return out;
}

// Takes the text up to the next quote, blanks included. No help string gives an empty text, which
// is also what Describe gets from the library for a type without one.
std::string HelpString(const std::string& attributes) {
  const size_t at = attributes.find("helpstring(\"");
  if (at == std::string::npos) return "";
  // 12 is the length of helpstring(" with its bracket and quote.
  const size_t begin = at + 12;
  return attributes.substr(begin, attributes.find('"', begin) - begin);
}

// "[in, unique] const RobInParams* pRip" -> "in RobInParams* pRip".
std::string Parameter(const std::string& p) {
  std::string direction;
  std::string rest = p;
  if (p.front() == '[') {
    const size_t close = p.find(']');
    const std::string attributes = p.substr(1, close - 1);
    const bool in = attributes.find("in") != std::string::npos;
    const bool out = attributes.find("out") != std::string::npos;
    // Attributes such as unique are dropped, and the directions are written in the words and order
    // that Describe uses.
    direction = in && out ? "in out" : out ? "out" : "in";
    rest = Squeeze(p.substr(close + 1));
  }
  // A type library's type descriptions do not record const, so it must go from the declared side
  // for the two texts to match.
  if (rest.compare(0, 6, "const ") == 0) rest.erase(0, 6);
  return (direction.empty() ? "" : direction + " ") + rest;
}

// A field "long x[3]" as "long[3] x".
std::string Field(std::string f) {
  if (f.compare(0, 6, "const ") == 0) f.erase(0, 6);
  std::string dims;
  const size_t open = f.find('[');
  if (open != std::string::npos) {
    // The dimensions follow the name in IDL but belong to the type in a type library. For "long
    // x[3]" this sets aside "[3]" and leaves "long x", and the return joins "long", "[3]" and "x".
    dims = f.substr(open);
    f = Squeeze(f.substr(0, open));
  }
  // Searching for a star as well as a blank splits "long*p" correctly into "long*" and "p".
  const size_t blank = f.find_last_of(" *");
  return Squeeze(f.substr(0, blank + 1)) + dims + " " + f.substr(blank + 1);
}

// Reads the IDL file with plain text searches, not a parser, and returns one rendered text for
// each type name. The layout must match Describe's to the character, since the two are compared as
// strings; a change to one needs the same change in the other.
std::map<std::string, std::string> FromIdl(const std::string& path) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = StripComments(buffer.str());
  std::map<std::string, std::string> types;
  // Returns what lies between the next pair of braces and sets end to the closing one, where
  // callers go on reading. It stops at the first closing brace, so bodies must not contain braces
  // of their own.
  auto body = [&](size_t from, size_t& end) {
    const size_t open = text.find('{', from);
    end = text.find('}', open);
    return text.substr(open + 1, end - open - 1);
  };
  // Takes the nearest bracketed group that ends before the keyword, so a declaration's attributes
  // must stand directly ahead of it.
  auto attributesBefore = [&](size_t at) {
    const size_t close = text.rfind(']', at);
    const size_t open = text.rfind('[', close);
    return text.substr(open, close - open + 1);  // help strings keep their blanks
  };
  for (const char* keyword : {"interface ", "coclass "}) {
    for (size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
      // The keyword has to start a word; otherwise "interface " would also be found inside
      // "dispinterface ".
      if (at > 0 && !std::isspace(static_cast<unsigned char>(text[at - 1])) && text[at - 1] != ']') continue;
      // Whichever comes first decides. In "interface X;", be it a forward declaration or a coclass
      // entry, the semicolon precedes any brace.
      const size_t semicolon = text.find(';', at), brace = text.find('{', at);
      if (semicolon < brace) continue;  // a mention, not a declaration
      const std::string head = Squeeze(text.substr(at, brace - at));
      size_t end = 0;
      const std::string inside = body(at, end);
      const std::string help = HelpString(attributesBefore(at));
      std::string out;
      if (keyword[0] == 'i') {
        out = head + " \"" + help + "\"\n";
        for (const std::string& method : Split(inside, ';')) {
          const size_t open = method.find('(');
          std::vector<std::string> params;
          for (const std::string& p : Split(method.substr(open + 1, method.rfind(')') - open - 1), ',')) {
            // An argument list of just void means no parameters, and the library side then renders
            // empty parentheses.
            if (p != "void") params.push_back(Parameter(p));
          }
          out += "  " + Squeeze(method.substr(0, open)) + "(";
          for (size_t i = 0; i < params.size(); ++i) out += (i ? ", " : "") + params[i];
          out += ")\n";
        }
        // 10 is the length of "interface ". The name runs to the next blank, so "interface IFoo :
        // IUnknown" is filed under IFoo.
        types[head.substr(10, head.find(' ', 10) - 10)] = out;
      } else {
        out = head + " \"" + help + "\"\n";
        // Entries are kept as written, attributes included, so "[default] interface X" has to
        // match the form that Describe builds.
        for (const std::string& entry : Split(inside, ';')) out += "  " + entry + "\n";
        types[head.substr(8)] = out;
      }
      // Resumes the search behind the body, so nothing inside it is taken for a new declaration.
      at = end;
    }
  }
  for (const char* keyword : {"typedef struct ", "typedef union ", "typedef enum "}) {
    for (size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
      size_t end = 0;
      const std::string inside = body(at, end);
      // The name is what stands between the closing brace and the semicolon, so a type is filed
      // under its typedef name and not under a tag after the keyword.
      const std::string name = Squeeze(text.substr(end + 1, text.find(';', end) - end - 1));
      // Index 8 is the first letter after "typedef ", and of struct, union and enum only the last
      // begins with e.
      const bool isEnum = keyword[8] == 'e';
      std::string out = std::string(keyword).substr(8) + name + "\n";
      if (!isEnum) {
        for (const std::string& f : Split(inside, ';')) out += "  " + Field(f) + "\n";
      } else {
        // Enumerators without a value count on from the one before, as in C: "A, B = 5, C" gives
        // 0, 5 and 6. Base 0 lets std::stol read hexadecimal values too.
        long next = 0;
        for (const std::string& e : Split(inside, ',')) {
          const size_t equals = e.find('=');
          if (equals != std::string::npos) next = std::stol(Squeeze(e.substr(equals + 1)), nullptr, 0);
          out += "  " + Squeeze(e.substr(0, equals)) + " = " + std::to_string(next++) + "\n";
        }
      }
      types[name] = out;
    }
  }
  return types;
}

// ---- the type library side ----------------------------------------------

std::string Narrow(const OLECHAR* s) {
  // A null string gives an empty text, and a character outside ASCII becomes a question mark, so
  // it shows up in a failed comparison.
  std::string out;
  for (; s != nullptr && *s != 0; ++s) out.push_back(*s < 0x80 ? char(*s) : '?');
  return out;
}

// With the default id this names the type itself; with a member's id, that member. The help string
// is fetched only when the caller passes somewhere to put it.
std::string NameOf(ITypeInfo* info, MEMBERID id = MEMBERID_NIL, std::string* doc = nullptr) {
  CBstr name, help;
  info->GetDocumentation(id, name.Out(), doc == nullptr ? nullptr : help.Out(), nullptr, nullptr);
  if (doc != nullptr) *doc = Narrow(help.Get());
  return Narrow(name.Get());
}

// Spells a type as the IDL does, working inwards through pointers and arrays, so a pointer to
// VT_UI1 becomes "unsigned char*". A kind it does not know gives a marker with its number, which
// matches no declaration and so fails the comparison visibly.
std::string Render(ITypeInfo* info, const TYPEDESC& t) {
  switch (t.vt) {
    case VT_PTR:
      return Render(info, *t.lptdesc) + "*";
    case VT_CARRAY: {
      std::string out = Render(info, t.lpadesc->tdescElem);
      // Dimensions go behind the element type, as Field writes them on the declared side:
      // "unsigned long[4]".
      for (USHORT d = 0; d < t.lpadesc->cDims; ++d) out += "[" + std::to_string(t.lpadesc->rgbounds[d].cElements) + "]";
      return out;
    }
    case VT_USERDEFINED: {
      ComPtr<ITypeInfo> ref;
      // The handle is only valid for the type info it came from, which is why info is passed along
      // through the recursion.
      if (FAILED(info->GetRefTypeInfo(t.hreftype, ref.Out()))) return "<bad ref>";
      return NameOf(ref.Get());
    }
    case VT_I1:
      return "char";
    case VT_UI1:
      return "unsigned char";
    case VT_I2:
      return "short";
    case VT_UI2:
      return "unsigned short";
    case VT_I4:
      return "long";
    case VT_UI4:
      return "unsigned long";
    case VT_INT:
      return "int";
    case VT_UINT:
      return "unsigned int";
    case VT_R4:
      return "float";
    case VT_R8:
      return "double";
    case VT_BSTR:
      return "BSTR";
    case VT_VARIANT:
      return "VARIANT";
    case VT_UNKNOWN:
      // VT_UNKNOWN is already the interface pointer, with no VT_PTR around it, so the star is
      // supplied here.
      return "IUnknown*";
    case VT_HRESULT:
      return "HRESULT";
    case VT_VOID:
      return "void";
    default:
      return "<vt " + std::to_string(t.vt) + ">";
  }
}

// Renders one type of the library in the layout of FromIdl. Method slots do not appear in that
// text, so wrong ones are reported through failure, which the caller must supply and expects to
// stay empty.
std::string Describe(ITypeInfo* info, std::string* failure) {
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return "<no attributes>";
  std::string doc;
  const std::string name = NameOf(info, MEMBERID_NIL, &doc);
  std::string out;
  if (attr->typekind == TKIND_INTERFACE || attr->typekind == TKIND_COCLASS) {
    const bool isInterface = attr->typekind == TKIND_INTERFACE;
    out = std::string(isInterface ? "interface " : "coclass ") + name;
    std::vector<std::string> listed;
    // For an interface the listed entry is its base; for a coclass these are the interfaces it
    // offers.
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
      HREFTYPE ref = 0;
      ComPtr<ITypeInfo> base;
      INT flags = 0;
      info->GetRefTypeOfImplType(i, &ref);
      info->GetImplTypeFlags(i, &flags);
      if (SUCCEEDED(info->GetRefTypeInfo(ref, base.Out()))) {
        listed.push_back(std::string(flags & IMPLTYPEFLAG_FDEFAULT ? "[default] " : "") + "interface " +
                         NameOf(base.Get()));
        if (isInterface) {
          TYPEATTR* baseAttr = nullptr;
          base->GetTypeAttr(&baseAttr);
          // Slots follow the base's, in declaration order.
          for (UINT f = 0; f < attr->cFuncs; ++f) {
            FUNCDESC* func = nullptr;
            info->GetFuncDesc(f, &func);
            // With 8-byte pointers and IUnknown's three methods as the base, cbSizeVft is 24, so
            // method 0 must sit at offset 24 and method 1 at 32.
            if (func->oVft != SHORT(baseAttr->cbSizeVft + f * sizeof(void*)))
              *failure += name + ": slot of method " + std::to_string(f) + "\n";
            info->ReleaseFuncDesc(func);
          }
          base->ReleaseTypeAttr(baseAttr);
        }
      }
    }
    if (isInterface) {
      // Cuts the 10 characters of "interface " off the base's entry. at throws if no base could be
      // read, which fails the test at once.
      out += " : " + listed.at(0).substr(10) + " \"" + doc + "\"\n";
      for (UINT f = 0; f < attr->cFuncs; ++f) {
        FUNCDESC* func = nullptr;
        info->GetFuncDesc(f, &func);
        BSTR names[64] = {};
        UINT count = 0;
        // The first name is the method's and the parameters' follow, so parameter p is at p + 1.
        // Fewer names than parameters may come back, and those without one are shown as a question
        // mark.
        info->GetNames(func->memid, names, 64, &count);
        out += "  " + Render(info, func->elemdescFunc.tdesc) + " " + Narrow(names[0]) + "(";
        for (SHORT p = 0; p < func->cParams; ++p) {
          const USHORT flags = func->lprgelemdescParam[p].paramdesc.wParamFlags;
          const bool in = flags & PARAMFLAG_FIN, outFlag = flags & PARAMFLAG_FOUT;
          out += std::string(p ? ", " : "") +
                 (in && outFlag ? "in out "
                  : outFlag     ? "out "
                                : "in ") +
                 Render(info, func->lprgelemdescParam[p].tdesc) + " " +
                 (p + 1 < SHORT(count) ? Narrow(names[p + 1]) : "?");
        }
        out += ")\n";
        for (UINT n = 0; n < count; ++n) CBstr owned(names[n]);  // each name freed as its owner goes
        info->ReleaseFuncDesc(func);
      }
    } else {
      out += " \"" + doc + "\"\n";
      for (const std::string& l : listed) out += "  " + l + "\n";
    }
  } else if (attr->typekind == TKIND_RECORD || attr->typekind == TKIND_UNION || attr->typekind == TKIND_ENUM) {
    const bool isEnum = attr->typekind == TKIND_ENUM;
    out = std::string(isEnum ? "enum " : attr->typekind == TKIND_UNION ? "union " : "struct ") + name + "\n";
    for (UINT v = 0; v < attr->cVars; ++v) {
      VARDESC* var = nullptr;
      info->GetVarDesc(v, &var);
      const std::string field = NameOf(info, var->memid);
      if (isEnum) {
        // An enumeration's members are constants, so the value is read from the description
        // itself; a record's member has a type there instead.
        out += "  " + field + " = " + std::to_string(var->lpvarValue->lVal) + "\n";
      } else {
        out += "  " + Render(info, var->elemdescVar.tdesc) + " " + field + "\n";
      }
      info->ReleaseVarDesc(var);
    }
  } else if (attr->typekind == TKIND_ALIAS) {
    // Structures and enumerations come as kinds of their own, so what arrives here is a plain
    // alias, such as GUID in the comparison below.
    out = "typedef " + Render(info, attr->tdescAlias) + " " + name + "\n";
  } else {
    out = "<kind " + std::to_string(attr->typekind) + "> " + name + "\n";
  }
  // Last, because the branches above read attr throughout.
  info->ReleaseTypeAttr(attr);
  return out;
}

// The build gives a Unix path, while the Windows calls that use this one need the form under which
// wine shows it.
std::wstring ServerPath() {
  std::wstring path = L"Z:";
  for (const char* p = ROB_SERVER_PATH; *p != 0; ++p) path.push_back(*p == '/' ? L'\\' : wchar_t(*p));
  return path;
}

// Every type of the library, walked and rendered, against the IDL file.
void ExpectReadsAsTheIdlDeclaresIt(ITypeLib* lib) {
  std::map<std::string, std::string> declared = FromIdl(ROB_IDL_PATH);
  // IID is the standard imports' GUID, which the library carries as an alias
  // of a record with a generated name.
  const std::string guidRecord = "__WIDL_RobKorvoModule_generated_name_00000000";
  declared["GUID"] = "typedef " + guidRecord + " GUID\n";
  declared[guidRecord] =
      "struct " + guidRecord +
      "\n  unsigned long Data1\n  unsigned short Data2\n  unsigned short Data3\n  unsigned char[8] Data4\n";
  const std::string withIid = "  IID* riid\n";
  std::string& inParams = declared["RobInParams"];
  // Looking up an absent type would quietly give an empty text, and replacing at npos would throw,
  // so the field is asserted to be there first. The same goes for the cursor below.
  ASSERT_NE(std::string::npos, inParams.find(withIid));
  inParams.replace(inParams.find(withIid), withIid.size(), "  GUID* riid\n");
  // The array alias RobRetrievalCursor is no type of the library: its one
  // field is stored as the array itself.
  const std::string withCursor = "  RobRetrievalCursor cursor\n";
  std::string& retrieval = declared["RobRetrievalParams"];
  ASSERT_NE(std::string::npos, retrieval.find(withCursor));
  retrieval.replace(retrieval.find(withCursor), withCursor.size(), "  unsigned long[4] cursor\n");
  // A lower bound, so that an IDL file that could not be read, or was hardly understood, fails
  // here with a plain cause.
  ASSERT_GT(declared.size(), 40u);
  std::set<std::string> missing;
  for (const auto& entry : declared) missing.insert(entry.first);
  size_t seen = 0;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, lib->GetTypeInfo(i, info.Out()));
    std::string failure;
    const std::string described = Describe(info.Get(), &failure);
    const std::string name = NameOf(info.Get());
    info.Release();
    EXPECT_EQ("", failure);
    // Has to be fatal and come before the lookup, which would otherwise add an empty entry for the
    // unknown name.
    ASSERT_TRUE(declared.count(name)) << "not declared: " << described;
    EXPECT_EQ(declared[name], described);
    missing.erase(name);
    ++seen;
  }
  EXPECT_GT(seen, 40u);
  // What is left was declared but never met in the library; comparing sets prints the names.
  EXPECT_EQ(std::set<std::string>{}, missing);
}

// A type-library importer given the library file.
TEST(TypeLibraryTest, ReadsAsTheIdlDeclaresIt) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(S_OK, LoadTypeLib(ServerPath().c_str(), lib.Out()));
  ExpectReadsAsTheIdlDeclaresIt(lib.Get());
}

// A client that knows only the library's LIBID and version: registration
// must lead it to the library. A copy of the server is registered, so that
// the library comes from the path the registry names and from no earlier
// load; the prefix is the registration tests' own.
TEST(TypeLibraryTest, TheRegisteredLibraryReadsAsTheIdlDeclaresIt) {
  OLECHAR temp[MAX_PATH] = {};
  ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
  // The process id keeps runs at the same time from sharing a folder.
  const std::wstring folder = std::wstring(temp) + L"robkorvo-typelib-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring copy = folder + L"\\RobKorvoModule.dll";
  CreateDirectoryW(folder.c_str(), nullptr);
  // FALSE lets the copy overwrite one that an earlier run left behind.
  ASSERT_TRUE(CopyFileW(ServerPath().c_str(), copy.c_str(), FALSE));
  HMODULE server = LoadLibraryW(copy.c_str());
  ASSERT_NE(nullptr, server);
  using Entry = HRESULT(STDAPICALLTYPE*)();
  const auto registerServer =
      reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(server, "DllRegisterServer")));
  const auto unregisterServer =
      reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(server, "DllUnregisterServer")));
  ASSERT_NE(nullptr, registerServer);
  ASSERT_NE(nullptr, unregisterServer);
  ASSERT_EQ(S_OK, registerServer());

  CBstr path;
  EXPECT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_ROBKORVOMODULELib, 1, 0, LOCALE_NEUTRAL, path.Out()));
  // Compared without regard to case, since Windows paths do not distinguish it. This shows that
  // the registry names the copy and not the library in the build folder.
  EXPECT_EQ(0, lstrcmpiW(copy.c_str(), path.Get())) << Narrow(path.Get());
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(S_OK, LoadRegTypeLib(LIBID_ROBKORVOMODULELib, 1, 0, LOCALE_NEUTRAL, lib.Out()));
  if (lib) {
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(S_OK, lib->GetLibAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(LIBID_ROBKORVOMODULELib, attr->guid));
    EXPECT_EQ(1, attr->wMajorVerNum);
    EXPECT_EQ(0, attr->wMinorVerNum);
    // The library must be marked for 64-bit Windows, which fits the 8-byte slots that Describe
    // expects in such a build.
    EXPECT_EQ(SYS_WIN64, attr->syskind);
    lib->ReleaseTLibAttr(attr);
    ExpectReadsAsTheIdlDeclaresIt(lib.Get());
    // Lets go of the library before the copy is deleted and leaves lib empty for the load attempt
    // below.
    lib.Release();
  }

  EXPECT_EQ(S_OK, unregisterServer());
  // Shows that unregistering really took the entry away: the same request that succeeded above
  // must now find nothing.
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(LIBID_ROBKORVOMODULELib, 1, 0, LOCALE_NEUTRAL, lib.Out()));
  // The order matters: Windows does not delete a DLL while it is loaded, and it only removes a
  // folder that is empty.
  FreeLibrary(server);
  DeleteFileW(copy.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
