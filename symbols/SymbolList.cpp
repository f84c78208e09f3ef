// The records of a symbol list, kept as text and made when read.
#include "symbols/SymbolList.h"

#include <objbase.h>

#include <cstring>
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

  // Checks count records from `at` on, then keeps their text.
  CStatus Read(Utf16View answer, size_t at) {
    WireCursor<OLECHAR> cursor(answer);
    cursor.Seek(at);
    for (ULONG i = 0; i < m_count; ++i) {
      if (cursor.Rest().empty()) return Fault(E_FAIL, OLESTR("UnpackSearchSymbols. Invalid data"));
      const CStatus checked = CheckSymbol(m_parts, m_version, cursor);
      if (!checked) return SymbolRecordFault(checked, OLESTR("UnpackSearchSymbols. ParseSymbol failed"));
    }
    m_length = cursor.Position() - at;
    m_text = static_cast<OLECHAR*>(CoTaskMemAlloc(m_length == 0 ? 1 : m_length * sizeof(OLECHAR)));
    if (m_text == nullptr) return Fault(E_OUTOFMEMORY, OLESTR("UnpackSearchSymbols. ParseSymbol failed"));
    if (m_length != 0) std::memcpy(m_text, answer.data() + at, m_length * sizeof(OLECHAR));
    return Ok();
  }

  ULONG Count() const override { return m_count; }
  size_t First() const override { return 0; }
  size_t After(size_t at) const override {
    WireCursor<OLECHAR> cursor = At(at);
    CheckSymbol(m_parts, m_version, cursor);
    return cursor.Position();
  }
  HRESULT Make(size_t at, RobSymbol& to, size_t* next) const override {
    WireCursor<OLECHAR> cursor = At(at);
    const HRESULT hr = ParseSymbol(m_parts, m_version, cursor, &to).Hr();
    if (FAILED(hr)) {
      FreeRobSymbol(&to);
      // The text was checked whole: only memory can be missing.
      return hr == E_OUTOFMEMORY ? hr : E_FAIL;
    }
    *next = cursor.Position();
    return S_OK;
  }

 private:
  explicit CSymbolListSource(const CSymbolSearchHeader& header)
      : m_count(header.count), m_parts(header.level), m_version(header.version) {}
  ~CSymbolListSource() override { CoTaskMemFree(m_text); }
  void Destroy() override {
    this->~CSymbolListSource();
    CoTaskMemFree(this);
  }
  WireCursor<OLECHAR> At(size_t at) const {
    WireCursor<OLECHAR> cursor(m_text, m_text + m_length);
    cursor.Seek(at);
    return cursor;
  }

  OLECHAR* m_text = nullptr;
  size_t m_length = 0;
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
