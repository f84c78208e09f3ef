/*
 * Scans symbol records with one swscanf per field, as a baseline for timing other readers. Name,
 * URL and type code come first; the code then picks a string of field letters that steers the rest
 * of the record. Values are dropped, and strings and block are allocated only for their cost. The
 * caller's pointer advances with the scan, so its final position shows whether the text was used
 * up.
 */
#include "bench/SymbolReference.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <benchmark/benchmark.h>

#include <cwchar>

#include "RobKorvoModule.h"

namespace {

// The fields after the type code, version 2, of the types the benchmarks'
// answers hold: i a number, t a text, n the number of dimensions, D that
// many numbers.
const char* FieldsOf(const wchar_t* code) {
  // For "2;0;0;4;5;6;1;" after the two texts, n takes 2, iii takes 0, 0, 4, D takes 5 and 6, and
  // the last i takes 1.
  if (std::wcscmp(code, L"VAR") == 0) return "iiittniiiDi";
  if (std::wcscmp(code, L"PER") == 0) return "iiiittniiiD";
  if (std::wcscmp(code, L"CON") == 0) return "iiittniiD";
  if (std::wcscmp(code, L"PRC") == 0) return "iiiii";
  if (std::wcscmp(code, L"FUN") == 0) return "iiittiii";
  if (std::wcscmp(code, L"PAR") == 0) return "iittiiiiii";
  return nullptr;
}

BSTR NewBstr(const wchar_t* text) {
  const size_t n = std::wcslen(text);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (out != nullptr) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<OLECHAR>(text[i]);
  }
  return out;
}

}  // namespace

size_t SwscanfSymbolRecords(const wchar_t*& p, size_t count) {
  size_t read = 0;
  for (; read < count; ++read) {
    wchar_t name[40], url[300], code[10], text[2][300];
    int used = 0;
    // %n is not counted in the result and stays unwritten if the last ';' is missing, hence the
    // test of used. Widths leave room for the terminator.
    if (std::swscanf(p, L"%39l[^;];%299l[^;];%9l[^;];%n", name, url, code, &used) != 3 || used == 0) break;
    p += used;
    const char* fields = FieldsOf(code);
    if (fields == nullptr) break;
    BSTR bName = NewBstr(name);
    BSTR bUrl = NewBstr(url);
    void* block = CoTaskMemAlloc(sizeof(RobSymbolProperties));
    long numbers[16] = {};
    int texts = 0, ndim = 0;
    bool ok = true;
    for (const char* f = fields; *f != 0 && ok; ++f) {
      used = 0;
      if (*f == 't') {
        ok = std::swscanf(p, L"%299l[^;];%n", text[texts], &used) == 1 && used != 0;
        ++texts;
        p += used;
        continue;
      }
      for (int d = 0, dims = *f == 'D' ? ndim : 1; d < dims && ok; ++d) {
        used = 0;
        ok = std::swscanf(p, L"%ld;%n", &numbers[d], &used) == 1 && used != 0;
        p += used;
      }
      // Must be saved now, as the next number overwrites numbers[0].
      if (*f == 'n') ndim = static_cast<int>(numbers[0]);
    }
    BSTR bText[2] = {texts > 0 ? NewBstr(text[0]) : nullptr, texts > 1 ? NewBstr(text[1]) : nullptr};
    benchmark::DoNotOptimize(numbers);
    SysFreeString(bText[0]);
    SysFreeString(bText[1]);
    CoTaskMemFree(block);
    SysFreeString(bUrl);
    SysFreeString(bName);
    // Checked only after the frees, so a refused record leaks nothing and is not counted.
    if (!ok) break;
  }
  return read;
}
