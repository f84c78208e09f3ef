/*
 * Gives each test an empty scratch key and small helpers to create keys and to write and read text
 * values. Off Windows, SetUp makes a new folder and sets the variable before it first touches the
 * registry; TearDown clears the tree while the variable still names that file, then restores the
 * variable and removes the folder. Handles from Create belong to the test, which closes them.
 */
#pragma once
// A registry for one test. On Linux a file of the test's own (ROBCOM_REGISTRY);
// on Windows the real registry, where the tests stay below kScratch of
// HKEY_CURRENT_USER, which is removed before and after each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestObjects.h"

#if !defined(_WIN32)
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

inline fs::path MakeTempFolder() {
  std::string pattern = (fs::temp_directory_path() / "robcom-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X in place, so it needs the string's own writable
  // buffer, and pattern then holds the real path.
  if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A variable set for as long as the object lives, then restored.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    // Unset and empty are different states, so m_had records which one to restore. The old text is
    // copied before setenv or unsetenv can invalidate the pointer.
    m_had = old != nullptr;
    if (m_had) m_old = old;
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  ~ScopedVariable() {
    if (m_had) {
      setenv(m_name.c_str(), m_old.c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string m_name;
  std::string m_old;
  bool m_had = false;
};
#endif

class RegistryFixture : public ::testing::Test {
 protected:
  static constexpr const char* kScratch = "Software\\RobPlatformTest";

  void SetUp() override {
#if !defined(_WIN32)
    m_folder = MakeTempFolder();
    m_file = m_folder / "registry";
    m_setting.reset(new ScopedVariable("ROBCOM_REGISTRY", m_file.c_str()));
#endif
    RegDeleteTreeW(HKEY_CURRENT_USER, W(kScratch).c_str());
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, W(kScratch).c_str());
#if !defined(_WIN32)
    m_setting.reset();
    fs::remove_all(m_folder);
#endif
  }

  // "Software\RobPlatformTest\<sub>".
  static std::string Scratch(const char* sub) { return std::string(kScratch) + "\\" + sub; }

  // A failure is recorded without ending the test, as ASSERT_EQ can't be used in a function that
  // returns a value.
  static HKEY Create(HKEY parent, const std::string& path, REGSAM access = KEY_ALL_ACCESS,
                     DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(parent, W(path.c_str()).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             access, nullptr, &key, disposition))
        << path;
    return key;
  }
  static void SetText(HKEY key, const OLECHAR* name, const char* text) {
    // The size is in bytes and counts the terminator: "Both" is stored as (4 + 1) * 2 = 10 bytes.
    const Utf16String value = W(text);
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                            static_cast<DWORD>((value.size() + 1) * sizeof(OLECHAR))));
  }
  // The text of a string value without its terminator, or "<error N>".
  static std::string QueryText(HKEY key, const OLECHAR* name) {
    OLECHAR buffer[256] = {};
    // The last element is held back from the call and stays zero, so the text ends inside the
    // buffer even if the stored value has no terminator.
    DWORD size = sizeof buffer - sizeof(OLECHAR);
    DWORD type = REG_NONE;
    const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (status != ERROR_SUCCESS) return "<error " + std::to_string(status) + ">";
    if (type != REG_SZ) return "<type " + std::to_string(type) + ">";
    return Narrow(Utf16String(buffer));
  }

#if !defined(_WIN32)
  fs::path m_folder;
  fs::path m_file;

 private:
  std::unique_ptr<ScopedVariable> m_setting;
#endif
};
