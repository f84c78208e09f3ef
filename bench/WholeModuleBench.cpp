// Whole-module transfer: SetText then GetText of one module through the
// scripted connection's folder store, against plain copies of the same bytes
// in the same folders. Both report bytes of module per second, so the ratio
// of their rates is the overhead of the component.
#include <windows.h>
#include <oleauto.h>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "RobKorvoModule.h"
#include "base/memory/LargePages.h"
#include "bench/BenchText.h"
#include "connection/scripted/ScriptedController.h"
#include "connection/scripted/ScriptedFolderStore.h"
#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "server/ObjectMap.h"
#include "text/CodePageText.h"
#include "text/LocalFile.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class CBenchFolder {
 public:
  explicit CBenchFolder(const char* what) {
    std::random_device random;
    m_path = fs::temp_directory_path() / (std::string("rob-bench-") + what + "-" + std::to_string(random()));
    fs::create_directories(m_path);
  }
  ~CBenchFolder() {
    std::error_code error;
    fs::remove_all(m_path, error);
  }
  CBenchFolder(const CBenchFolder&) = delete;
  CBenchFolder& operator=(const CBenchFolder&) = delete;
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

// TEMP names the component's local temporary folder while this lives; the
// value before is put back.
class CScopedTemp {
 public:
  explicit CScopedTemp(const fs::path& folder) {
    const DWORD needed = GetEnvironmentVariableW(OLESTR("TEMP"), nullptr, 0);
    if (needed > 0) {
      m_old.assign(needed, OLECHAR(0));
      m_old.resize(GetEnvironmentVariableW(OLESTR("TEMP"), &m_old[0], needed));
      m_had = true;
    }
    SetEnvironmentVariableW(OLESTR("TEMP"), ScriptedPathText(folder).c_str());
  }
  ~CScopedTemp() { SetEnvironmentVariableW(OLESTR("TEMP"), m_had ? m_old.c_str() : nullptr); }
  CScopedTemp(const CScopedTemp&) = delete;
  CScopedTemp& operator=(const CScopedTemp&) = delete;

 private:
  Utf16String m_old;
  bool m_had = false;
};

// Module text of about size characters: program lines with Latin-1 letters,
// so the code-page conversion does real work both ways.
Utf16String ModuleText(size_t size) {
  Utf16String text;
  text.reserve(size + 64);
  Append(text, "MODULE MainModule\r\n");
  for (size_t i = 0; text.size() < size; ++i) {
    Append(text, "  MoveL p" + std::to_string(i) + ", v1000, z50, tool0; ! r");
    text.push_back(OLECHAR(0xE9));
    text.push_back(OLECHAR(0xFC));
    Append(text, "ckweg\r\n");
  }
  text.resize(size);
  return text;
}

// The process's peak resident memory so far, in MB. Run one benchmark and
// size per process (--benchmark_filter) to read it as that one's peak.
double PeakMegabytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void ReportPeak(benchmark::State& state) { state.counters["peak_MB"] = PeakMegabytes(); }

std::string Latin1(const Utf16String& text) {
  std::string bytes(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<char>(text[i]);
  return bytes;
}

// The controller's files as plain files in a folder, moved with one
// copy_file each way like BM_PlainFileRoundTrip: the transfer then does the
// round trip's file work, and the difference is the component's.
class CCopyingStore : public ScriptedFileStore {
 public:
  CCopyingStore() : m_folder("copystore") {}
  ScriptedAnswer Serve(const ScriptedFileCall& call) override {
    const Utf16String& controllerPath = call.kind == ScriptedFileKind::Put ? call.path2 : call.path1;
    const fs::path stored = m_folder.Path() / Name(controllerPath);
    std::error_code error;
    bool ok = true;
    switch (call.kind) {
      case ScriptedFileKind::Put:
        ok = fs::copy_file(fs::path(call.path1), stored, fs::copy_options::overwrite_existing, error);
        break;
      case ScriptedFileKind::Get:
        ok = fs::copy_file(stored, fs::path(call.path2), error);
        break;
      case ScriptedFileKind::Remove:
        ok = fs::remove(stored, error);
        break;
    }
    ScriptedAnswer answer;
    if (!ok) answer.result = E_FAIL;
    return answer;
  }

 private:
  // The controller path's last part, as a file name of the store's folder.
  static std::string Name(const Utf16String& path) {
    std::string name;
    for (const OLECHAR c : path) {
      if (c == OLECHAR('/') || c == OLECHAR('\\') || c == OLECHAR(':')) {
        name.clear();
      } else {
        name.push_back(c < 0x80 && c != OLECHAR('$') ? static_cast<char>(c) : '_');
      }
    }
    return name;
  }
  CBenchFolder m_folder;
};

template <class Store>
void WholeModuleSetGetText(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  CBenchFolder local("local");
  CScopedTemp temp(local.Path());

  ScriptedController ctl;
  if (FAILED(ctl.RegistrationResult())) {
    state.SkipWithError("scripted controller not registered");
    return;
  }
  auto store = std::make_shared<Store>();
  ctl.SetFileStore(store);

  ComPtr<IClassFactory> factory;
  ComPtr<IRobKorvoModule> module;
  ComPtr<IRobKorvoText2> text;
  CBstr url;
  const Utf16String urlText = Utf16String(OLESTR("/ctrl1/KORVO/T_ROB1/MainModule"));
  url.Assign(urlText.data(), static_cast<UINT>(urlText.size()));
  if (FAILED(RobGetClassFactory(CLSID_RobKorvoModule8, IID_IClassFactory, factory.OutVoid())) ||
      FAILED(factory->CreateInstance(nullptr, IID_IRobKorvoModule, module.OutVoid())) ||
      FAILED(module->Init(url.Get())) || FAILED(module->QueryInterface(IID_IRobKorvoText2, text.OutVoid()))) {
    state.SkipWithError("helper not bound");
    return;
  }

  Utf16String moduleText = ModuleText(size);
  unsigned short* chars = reinterpret_cast<unsigned short*>(&moduleText[0]);
  for (auto _ : state) {
    ctl.ClearRecords();
    ctl.Answer(OLESTR("-CC 1"));
    CBstr name;
    ULONG cc = 0;
    if (text->SetText(nullptr, static_cast<ULONG>(size), chars, name.Out(), &cc) != S_OK) {
      state.SkipWithError("SetText failed");
      break;
    }
    const Utf16String uploaded = ctl.FileCalls().at(0).path2;
    ctl.Answer(OLESTR("-CC 2 -FilePath \"") + uploaded + OLESTR("\""));
    CBstr got;
    if (text->GetText(nullptr, got.Out(), &cc) != S_OK || SysStringLen(got.Get()) != size) {
      state.SkipWithError("GetText failed");
      break;
    }
    benchmark::DoNotOptimize(got.Get());
  }
  ReportPeak(state);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
// Through the scripted folder store, which copies through a std::string.
void BM_WholeModuleSetGetText(benchmark::State& state) { WholeModuleSetGetText<ScriptedFolderStore>(state); }
BENCHMARK(BM_WholeModuleSetGetText)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Through CCopyingStore: the same file work as the plain round trip.
void BM_WholeModuleSetGetTextFileCopies(benchmark::State& state) { WholeModuleSetGetText<CCopyingStore>(state); }
BENCHMARK(BM_WholeModuleSetGetTextFileCopies)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The module's bytes copied once from one file to another: the floor.
void BM_PlainFileCopy(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  CBenchFolder local("local");
  CBenchFolder remote("store");
  const fs::path source = local.Path() / "module.mod";
  const fs::path target = remote.Path() / "module.mod";
  {
    const std::string bytes = Latin1(ModuleText(size));
    std::ofstream(source, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  for (auto _ : state) {
    std::error_code error;
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, error)) {
      state.SkipWithError("copy failed");
      break;
    }
    fs::remove(target, error);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_PlainFileCopy)->Arg(1 << 20)->Arg(16 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a whole-module transfer through this interface: the module
// travels as one UTF-16 string (SetText's array, GetText's BSTR), so any
// implementation touches 2 bytes a character of fresh memory once and moves
// the module's bytes once. Timed: a new UTF-16 buffer filled from the bytes
// (a plain widening loop), one copy_file of the bytes, the buffer freed.
void InterfaceFloor(benchmark::State& state, bool largePages) {
  const size_t size = static_cast<size_t>(state.range(0));
  CBenchFolder local("local");
  CBenchFolder remote("store");
  const fs::path source = local.Path() / "module.mod";
  const fs::path target = remote.Path() / "module.mod";
  const std::string bytes = Latin1(ModuleText(size));
  std::ofstream(source, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  for (auto _ : state) {
    std::unique_ptr<char16_t[]> wide(new char16_t[size]);
    if (largePages) rob_memory::PreferLargePages(wide.get(), size * sizeof(char16_t));
    for (size_t i = 0; i < size; ++i) wide[i] = static_cast<unsigned char>(bytes[i]);
    benchmark::DoNotOptimize(wide.get());
    std::error_code error;
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, error)) {
      state.SkipWithError("copy failed");
      break;
    }
    fs::remove(target, error);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
void BM_InterfaceFloor(benchmark::State& state) { InterfaceFloor(state, false); }
BENCHMARK(BM_InterfaceFloor)->Arg(1 << 20)->Arg(16 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the UTF-16 text in large pages, as the client's upload array
// and the component's download string ask for them (where the system offers
// them on request): the floor with what is left of first touch.
void BM_InterfaceFloorLargePages(benchmark::State& state) { InterfaceFloor(state, true); }
BENCHMARK(BM_InterfaceFloorLargePages)->Arg(50 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file work a transfer cannot avoid, done plainly: the bytes written to
// a local file, copied up into the store, copied back down and read in.
void BM_PlainFileRoundTrip(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  CBenchFolder local("local");
  CBenchFolder remote("store");
  const std::string bytes = Latin1(ModuleText(size));
  const fs::path up = local.Path() / "up.tmp";
  const fs::path stored = remote.Path() / "module.mod";
  const fs::path down = local.Path() / "down.tmp";
  std::string back;
  for (auto _ : state) {
    std::error_code error;
    std::ofstream(up, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bool ok = fs::copy_file(up, stored, fs::copy_options::overwrite_existing, error);
    fs::remove(up, error);
    ok = ok && fs::copy_file(stored, down, fs::copy_options::overwrite_existing, error);
    fs::remove(stored, error);
    back.resize(size);
    std::ifstream in(down, std::ios::binary);
    in.read(&back[0], static_cast<std::streamsize>(size));
    ok = ok && static_cast<size_t>(in.gcount()) == size;
    in.close();
    fs::remove(down, error);
    if (!ok) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  ReportPeak(state);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_PlainFileRoundTrip)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The round trip with the conversions a transfer makes, done plainly: the
// characters to bytes, the file work above, the bytes back into a new
// string of characters (new each time, as a transfer's result is).
void BM_PlainFileRoundTripWithConversion(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  CBenchFolder local("local");
  CBenchFolder remote("store");
  const Utf16String text = ModuleText(size);
  const fs::path up = local.Path() / "up.tmp";
  const fs::path stored = remote.Path() / "module.mod";
  const fs::path down = local.Path() / "down.tmp";
  for (auto _ : state) {
    std::error_code error;
    {
      std::string bytes(size, '\0');
      for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(text[i]);
      std::ofstream(up, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    }
    bool ok = fs::copy_file(up, stored, fs::copy_options::overwrite_existing, error);
    fs::remove(up, error);
    ok = ok && fs::copy_file(stored, down, fs::copy_options::overwrite_existing, error);
    fs::remove(stored, error);
    std::string back(size, '\0');
    std::ifstream in(down, std::ios::binary);
    in.read(&back[0], static_cast<std::streamsize>(size));
    ok = ok && static_cast<size_t>(in.gcount()) == size;
    in.close();
    fs::remove(down, error);
    Utf16String result(size, OLECHAR(0));
    for (size_t i = 0; i < size; ++i) result[i] = static_cast<unsigned char>(back[i]);
    benchmark::DoNotOptimize(result.data());
    if (!ok) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  ReportPeak(state);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_PlainFileRoundTripWithConversion)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The two conversions of a transfer on their own, in memory: characters to
// bytes on the way up, bytes to a BSTR on the way down. With the rates above
// they show which share of a transfer is not file work.
void BM_TextToLatin1(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  Utf16String moduleText = ModuleText(size);
  std::unique_ptr<BYTE[]> bytes(new BYTE[size]);
  for (auto _ : state) {
    ULONG bad = 0;
    if (!TextToLatin1(reinterpret_cast<const unsigned short*>(moduleText.data()), static_cast<ULONG>(size), bytes.get(),
                      &bad)) {
      state.SkipWithError("not Latin-1");
      break;
    }
    benchmark::DoNotOptimize(bytes.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_TextToLatin1)->Arg(1 << 20)->Arg(3 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_AnsiToBstr(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string bytes = Latin1(ModuleText(size));
  for (auto _ : state) {
    BSTR text = nullptr;
    if (!AnsiToBstr(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<ULONG>(size), &text)) {
      state.SkipWithError("no BSTR");
      break;
    }
    benchmark::DoNotOptimize(text);
    SysFreeString(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_AnsiToBstr)->Arg(1 << 20)->Arg(3 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
