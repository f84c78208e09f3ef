#pragma once
// Wire text for the reader and writer tests: UTF-16 from narrow literals,
// readable narrow text back, exactly sized copies, and a misuse recorder.
#include <windows.h>
#include <oleauto.h>  // OLECHAR and OLESTR, which a lean windows.h leaves out

#include <memory>
#include <string>
#include <string_view>

#include "base/wire/Misuse.h"
#include "base/com/Utf16.h"

// Byte for byte: each narrow char becomes the UTF-16 unit of the same value.
inline Utf16String W(std::string_view text) {
  Utf16String out;
  for (char c : text) out.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(c)));
  return out;
}

// For messages and comparisons: units above 0xFF show as '?', NUL as "\0".
inline std::string Narrow(Utf16View text) {
  std::string out;
  for (OLECHAR c : text) {
    const unsigned u = static_cast<unsigned>(c);
    if (u == 0) {
      out += "\\0";
    } else {
      out.push_back(u < 0x100 ? static_cast<char>(u) : '?');
    }
  }
  return out;
}

// A copy with nothing after it, not even a terminator, so that a read past
// the end is a read outside the allocation (which the sanitizer build sees).
class ExactText {
 public:
  explicit ExactText(Utf16View text) : m_size(text.size()), m_data(new OLECHAR[text.size() == 0 ? 1 : text.size()]) {
    for (size_t i = 0; i < m_size; ++i) m_data[i] = text[i];
  }
  Utf16View View() const { return Utf16View(m_data.get(), m_size); }

 private:
  size_t m_size;
  std::unique_ptr<OLECHAR[]> m_data;
};

// Installs a handler that counts misuse reports instead of stopping.
class MisuseRecorder {
 public:
  MisuseRecorder() : m_previous(SetWireMisuseHandler(&Record)) { s_count = 0; }
  ~MisuseRecorder() { SetWireMisuseHandler(m_previous); }
  MisuseRecorder(const MisuseRecorder&) = delete;
  MisuseRecorder& operator=(const MisuseRecorder&) = delete;
  int Count() const { return s_count; }

 private:
  static void Record(const char*) { ++s_count; }
  static inline int s_count = 0;
  WireMisuseHandler m_previous;
};
