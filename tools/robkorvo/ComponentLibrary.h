#pragma once
// The component as a client meets it: a library file whose DllGetClassObject
// hands out class objects. Nothing of the component is linked in.
#include <windows.h>
#include <unknwn.h>

#include <string>

class CComponentLibrary {
 public:
  CComponentLibrary() = default;
  ~CComponentLibrary();
  CComponentLibrary(const CComponentLibrary&) = delete;
  CComponentLibrary& operator=(const CComponentLibrary&) = delete;

  // path empty: the library next to this program. False with error() set.
  bool Load(const std::string& path);
  HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** ppv) const;
  const std::string& error() const { return m_error; }
  // Where the library was looked for.
  const std::string& path() const { return m_path; }

 private:
  void* m_handle = nullptr;
  HRESULT(STDAPICALLTYPE* m_getClassObject)(REFCLSID, REFIID, LPVOID*) = nullptr;
  std::string m_error;
  std::string m_path;
};
