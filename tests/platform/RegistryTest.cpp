// The registry functions that registration and activation use, as both
// platforms provide them: on Linux against a file of the test's own, on
// Windows against the real registry, below a scratch key.
#include <cstring>
#include <vector>

#include "RegistryFixture.h"

namespace {

using RegistryKeys = RegistryFixture;

TEST_F(RegistryKeys, NamesIgnoreCaseAndCreateTellsWhetherTheKeyIsNew) {
  DWORD disposition = 0;
  HKEY key = Create(HKEY_CURRENT_USER, Scratch("Server\\InprocServer32"), KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  SetText(key, nullptr, "/usr/lib/libserver.so");
  SetText(key, OLESTR("ThreadingModel"), "Both");
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));

  HKEY again = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_CURRENT_USER, W("SOFTWARE\\robplatformtest\\server\\INPROCSERVER32").c_str(), 0,
                          KEY_READ, &again));
  EXPECT_EQ("/usr/lib/libserver.so", QueryText(again, nullptr));
  EXPECT_EQ("/usr/lib/libserver.so", QueryText(again, OLESTR(""))) << "the empty name is the default value";
  EXPECT_EQ("Both", QueryText(again, OLESTR("THREADINGMODEL")));
  RegCloseKey(again);

  RegCloseKey(Create(HKEY_CURRENT_USER, Scratch("SERVER"), KEY_ALL_ACCESS, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExW(HKEY_CURRENT_USER, W(Scratch("Missing").c_str()).c_str(), 0, KEY_READ, &again));
}

TEST_F(RegistryKeys, QueryTellsTheSizeAndNeverOverflows) {
  HKEY key = Create(HKEY_CURRENT_USER, kScratch);
  const BYTE data[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, OLESTR("Blob"), 0, REG_BINARY, data, 5));

  DWORD type = REG_NONE;
  DWORD size = 0;
  // With no buffer the call succeeds and only reports type and size, though size came in as 0.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, OLESTR("Blob"), nullptr, &type, nullptr, &size));
  EXPECT_EQ(5u, size);
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);

  BYTE buffer[8] = {};
  // One byte too few: the call fails but still reports the 5 bytes needed. buffer[4] must stay 0,
  // since a write past the 4 offered bytes would put the stored 5 there.
  size = 4;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, OLESTR("Blob"), nullptr, nullptr, buffer, &size));
  EXPECT_EQ(5u, size);
  EXPECT_EQ(0, buffer[4]);
  // size is both input and output, so it's set to the full capacity again before the call: 8 goes
  // in, 5 comes back.
  size = sizeof buffer;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, OLESTR("Blob"), nullptr, nullptr, buffer, &size));
  EXPECT_EQ(5u, size);
  EXPECT_EQ(0, std::memcmp(buffer, data, 5));

  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, OLESTR("Missing"), nullptr, nullptr, nullptr, &size));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size))
      << "a key has no default value until one is set";
  RegCloseKey(key);
}

TEST_F(RegistryKeys, ValuesKeepTheirTypeAndEveryByte) {
  struct Case {
    Utf16String name;
    DWORD type;
    std::string data;
  };
  const Utf16String text = W("a b%@\\");
  const std::string sz(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(OLECHAR));
  const std::vector<Case> cases = {
      {Utf16String(), REG_SZ, sz},
      {W("with space"), REG_EXPAND_SZ, sz},
      {W("100%"), REG_SZ, std::string("x\0y\0\0\0z\0\0\0", 10)},  // a NUL inside
      {W("@"), REG_BINARY, std::string("\x00\xFF\n\r \"", 6)},
      {W("back\\slash"), REG_DWORD, std::string("\x2A\0\0\0", 4)},
      {Utf16String{0x63, 0x61, 0x66, 0xE9, 0x20, 0x20AC}, REG_EXPAND_SZ, std::string("%\0T\0\0\0", 6)},
      {W("empty"), REG_BINARY, std::string()},
      {W("odd"), REG_BINARY, std::string("abc", 3)},
      {W("multi"), REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)},
  };
  HKEY key = Create(HKEY_CURRENT_USER, Scratch("Odd Names\\caf\xC3\xA9"));
  for (const Case& c : cases) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, c.name.c_str(), 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                             static_cast<DWORD>(c.data.size())))
        << Narrow(c.name);
  }
  RegCloseKey(key);

  HKEY reopened = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, W(Scratch("Odd Names\\caf\xC3\xA9").c_str()).c_str(), 0,
                                         KEY_READ, &reopened));
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    DWORD type = REG_NONE;
    BYTE data[64];
    DWORD size = sizeof data;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(reopened, c.name.c_str(), nullptr, &type, data, &size));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.data, std::string(reinterpret_cast<const char*>(data), size));
  }
  DWORD count = 0;
  for (;; ++count) {
    OLECHAR name[64];
    DWORD length = 64;
    if (RegEnumValueW(reopened, count, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
  }
  EXPECT_EQ(cases.size(), count);
  RegCloseKey(reopened);
}

TEST_F(RegistryKeys, EnumeratesSubkeysByFoldedName) {
  HKEY key = Create(HKEY_CURRENT_USER, Scratch("Order"));
  // Created out of order, so the expected list can't come from the order of creation. "A" comes
  // before "Ab" because a prefix sorts first.
  for (const char* name : {"b", "A", "c", "Ab"}) RegCloseKey(Create(key, name));
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    OLECHAR name[16];
    DWORD length = 16;
    const LSTATUS status = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // Stops at any other error, which would otherwise keep the loop running without end.
    ASSERT_EQ(ERROR_SUCCESS, status);
    names.push_back(Narrow(name, length));
  }
  EXPECT_EQ((std::vector<std::string>{"A", "Ab", "b", "c"}), names);

  OLECHAR small[2];
  // Index 1 is "Ab" in the order just checked; two elements would hold its letters but not the
  // terminator.
  DWORD length = 2;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(key, 1, small, &length, nullptr, nullptr, nullptr, nullptr))
      << "\"Ab\" and its terminator need 3";
  RegCloseKey(key);
}

TEST_F(RegistryKeys, DeletingKeysValuesAndTrees) {
  HKEY top = Create(HKEY_CURRENT_USER, Scratch("Top"));
  RegCloseKey(Create(top, "Child\\Grandchild"));
  HKEY child = nullptr;
  // This handle stays open through the deletions below, to show what becomes of it when its key
  // goes.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(top, OLESTR("Child"), 0, KEY_ALL_ACCESS, &child));
  SetText(child, OLESTR("v"), "x");

  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(top, OLESTR("Child"))) << "it has a subkey";
  // Only the last part of the path is deleted; Child remains, and its handle still works for the
  // value calls that follow.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(top, OLESTR("Child\\Grandchild")));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(top, OLESTR("Child\\Grandchild")));
  // Deletes "v" under another case, so the second attempt finds nothing.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(child, OLESTR("V")));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(child, OLESTR("v")));

  // Child still exists, so this adds two levels below it for the tree deletion to remove.
  RegCloseKey(Create(top, "Child\\Again\\Deeper"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(top, OLESTR("Child")));
  // The handle outlives its key: the query answers that the key was deleted, not that the value is
  // missing, and the handle still has to be closed.
  EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(child, OLESTR("v"), nullptr, nullptr, nullptr, nullptr))
      << "an open handle of a deleted key";
  RegCloseKey(child);

  RegCloseKey(Create(top, "One"));
  SetText(top, OLESTR("own"), "value");
  // With a null subkey the tree deletion empties top of subkeys and values but leaves top itself,
  // as the next checks show.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(top, nullptr));
  OLECHAR name[8];
  DWORD length = 8;
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExW(top, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
  // Error 2 is ERROR_FILE_NOT_FOUND, as QueryText spells it.
  EXPECT_EQ("<error 2>", QueryText(top, OLESTR("own")));
  RegCloseKey(top);
  HKEY kept = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, W(Scratch("Top").c_str()).c_str(), 0, KEY_READ, &kept))
      << "the key itself stays";
  RegCloseKey(kept);
  // The plain delete works here because top has no subkeys left.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, W(Scratch("Top").c_str()).c_str()));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExW(HKEY_CURRENT_USER, W(Scratch("Top").c_str()).c_str(), 0, KEY_READ, &kept));
}

// The access asked for at opening decides what a handle may do, even though the key was created
// with full access.
TEST_F(RegistryKeys, HandlesKeepTheirRights) {
  RegCloseKey(Create(HKEY_CURRENT_USER, Scratch("Rights")));
  const Utf16String path = W(Scratch("Rights").c_str());
  HKEY reader = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &reader));
  const BYTE byte = 1;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(reader, OLESTR("x"), 0, REG_BINARY, &byte, 1));
  RegCloseKey(reader);
  HKEY writer = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &writer));
  // The value must exist before the query below, so that the refusal comes from the missing read
  // right and not from a missing value. Asking for the size alone is refused too.
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(writer, OLESTR("x"), 0, REG_BINARY, &byte, 1));
  DWORD size = 0;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExW(writer, OLESTR("x"), nullptr, nullptr, nullptr, &size));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(writer));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(writer)) << "closed twice";
}

TEST_F(RegistryKeys, RefusesAPathThatStartsWithASeparator) {
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_BAD_PATHNAME, RegCreateKeyExW(HKEY_CURRENT_USER, OLESTR("\\Leading"), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                nullptr, &key, nullptr));
  EXPECT_EQ(nullptr, key);
}

}  // namespace
