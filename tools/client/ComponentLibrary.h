#pragma once
// The component as a client meets it. Registered on this machine, it is
// created through the registry (CoCreateInstance), as every client does; not
// registered, or with a library named, it is the library file itself, whose
// DllGetClassObject hands out class objects. Nothing of the component is
// linked in.
#include <windows.h>
#include <unknwn.h>

#include <string>

class CComponentLibrary {
 public:
  CComponentLibrary() = default;
  ~CComponentLibrary();
  CComponentLibrary(const CComponentLibrary&) = delete;
  CComponentLibrary& operator=(const CComponentLibrary&) = delete;

  // path empty: the registered component, else the library next to this
  // program. False with error() set.
  bool Load(const std::string& path);
  // The component came through the registry.
  bool Registered() const { return m_registered; }
  HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** ppv) const;
  const std::string& error() const { return m_error; }
  // The HRESULT of a failed Load, S_OK where the failure had none.
  HRESULT failure() const { return m_failure; }
  // Where the library was looked for.
  const std::string& path() const { return m_path; }

 private:
  bool LoadFile(const std::string& path);

  bool m_registered = false;
  HRESULT m_failure = S_OK;
  void* m_handle = nullptr;
  HRESULT(STDAPICALLTYPE* m_getClassObject)(REFCLSID, REFIID, LPVOID*) = nullptr;
  std::string m_error;
  std::string m_path;
};
