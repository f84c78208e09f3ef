// The records of a symbol list, kept decoded and made when read.
#include "symbols/SymbolList.h"

#include <objbase.h>

#include <new>

#include "core/wire/SymbolRecord.h"

namespace {

class CSymbolListSource final : public CRobElementSource<RobSymbol> {
 public:
  // Memory from the task allocator, so that an exhausted allocator fails it
  // like every other step of the unpack.
  static CSymbolListSource* Create(const CSymbolSearchHeader& header) {
    void* memory = CoTaskMemAlloc(sizeof(CSymbolListSource));
    return memory == nullptr ? nullptr : new (memory) CSymbolListSource(header);
  }

  // Reads and keeps count records from `at` on.
  CStatus Read(Utf16View answer, size_t at) {
    WireCursor<OLECHAR> cursor(answer);
    cursor.Seek(at);
    if (!m_kept.Reserve(cursor.Rest().size() * sizeof(OLECHAR))) return OutOfMemory();
    for (ULONG i = 0; i < m_count; ++i) {
      if (cursor.Rest().empty()) return Fault(E_FAIL, OLESTR("UnpackSearchSymbols. Invalid data"));
      const CStatus kept = m_kept.Keep(m_parts, m_version, cursor);
      if (!kept) return SymbolRecordFault(kept, OLESTR("UnpackSearchSymbols. ParseSymbol failed"));
    }
    return Ok();
  }

  ULONG Count() const override { return m_count; }
  size_t First() const override { return 0; }
  size_t After(size_t at) const override { return at + KeptSymbolSize(m_kept.Data() + at); }
  HRESULT Make(size_t at, RobSymbol& to, size_t* next) const override {
    // The text was read whole: only memory can be missing.
    const HRESULT hr = MakeKeptSymbol(m_parts, m_version, m_kept.Data() + at, &to);
    if (FAILED(hr)) return hr;
    *next = After(at);
    return S_OK;
  }

 private:
  explicit CSymbolListSource(const CSymbolSearchHeader& header)
      : m_count(header.count), m_parts(header.level), m_version(header.version) {}
  ~CSymbolListSource() override = default;
  void Destroy() override {
    this->~CSymbolListSource();
    CoTaskMemFree(this);
  }
  // Keeping the records is part of reading them.
  static CStatus OutOfMemory() { return Fault(E_OUTOFMEMORY, OLESTR("UnpackSearchSymbols. ParseSymbol failed")); }

  CKeptSymbols m_kept;
  ULONG m_count;
  int m_parts;
  int m_version;
};

}  // namespace

CStatus ReadSymbolList(Utf16View answer, const CSymbolSearchHeader& header, CRobElementSource<RobSymbol>** source) {
  *source = nullptr;
  CSymbolListSource* made =
      header.count > 0xFFFFFFFFu / sizeof(RobSymbol) ? nullptr : CSymbolListSource::Create(header);
  if (made == nullptr) {
    return Fault(E_OUTOFMEMORY, OLESTR("CRobSymbolSearch::UnpackSearchSymbols. Can't allocate enum object data"));
  }
  // Held, so that a failure's message that cannot be had frees it too.
  CRobSourceRef<RobSymbol> held(made);
  CStatus read = made->Read(answer, header.recordsAt);
  if (read) *source = held.Detach();
  return read;
}
