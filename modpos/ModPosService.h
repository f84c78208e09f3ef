/*
 * Offers COM methods that turn questions and changes about positions in a robot module into text
 * requests, and turn the text answers into typed results. A method that sends a request has a
 * counterpart named Unpack for a raw answer; GetModPossible and IsModPossible call theirs on the
 * answer they receive, so both routes give the same result. Where an operation has two versions,
 * the older one fills in the missing argument and joins the newer in a private body. The class
 * adds no data members, so what a call needs travels in its parameters.
 */
#pragma once
// CRobModPosService: position modification, target offsets and tuned data,
// IModifyPosition2, IRobLiveTrim2 and ITunedData. The controller does the
// work; each operation's argument writer and answer reader are plain
// functions declared beside it (modpos/*.h). Decisions: modpos/README.md.
#include <windows.h>

#include "RobKorvoModule.h"
#include "core/Family.h"

// Only the newer interfaces of the first two families are listed as bases; the methods of their
// first versions are overridden here too.
class CRobModPosService : public CRobFamily, public IModifyPosition2, public IRobLiveTrim2, public ITunedData {
 public:
  // IModifyPosition
  HRESULT STDMETHODCALLTYPE IsModPossible(RobInParams* pRip, RobPosExt range, LONG* modPossible, ULONG* pCC) override;
  // Sets modPossible to exactly 0 or 1, whatever non-zero number the answer holds.
  HRESULT STDMETHODCALLTYPE UnpackIsModPossible(VARIANT* var, LONG* modPossible, ULONG* pCC) override;
  // pRetPar goes both ways: noOfElts must be -1 on entry and holds the number of places on
  // success. After a call that found three places it is 3, so set it back to -1 before using the
  // structure again.
  HRESULT STDMETHODCALLTYPE GetModPossible(RobInParams* pRip, RobPosExt range, RobRetrievalParams* pRetPar,
                                           IEnumRobPosExt** ppEnumPosExt, ULONG* pCC) override;
  // Applies the same rule to pRetPar as GetModPossible, and changes it only after the whole list
  // was read.
  HRESULT STDMETHODCALLTYPE UnpackModPossible(VARIANT* var, RobRetrievalParams* pRetPar, IEnumRobPosExt** ppEnumPosExt,
                                              ULONG* pCC) override;
  // Equals ModifyPosition2 with allowDeact 0.
  HRESULT STDMETHODCALLTYPE ModifyPosition(RobInParams* pRip, RobPosExt range, RobModPosLimitCheck limitCheck,
                                           RobModPosMecUnitCheck modPosMecUnitCheck, ULONG* pCC) override;
  // Answers E_NOTIMPL whatever the arguments are.
  HRESULT STDMETHODCALLTYPE ModifyPositionAdv(RobInParams* pRip, RobPosExt range, BSTR tool, BSTR wobj,
                                              RobModPosLimitCheck limitCheck, RobModPosMecUnitCheck modPosMecUnitCheck,
                                              ULONG* pCC) override;
  // Answers E_NOTIMPL and leaves pCC unwritten.
  HRESULT STDMETHODCALLTYPE UnpackModifyPosition(VARIANT* var, ULONG* pCC) override;
  // IModifyPosition2
  HRESULT STDMETHODCALLTYPE ModifyPosition2(RobInParams* pRip, RobPosExt range, RobModPosLimitCheck limitCheck,
                                            RobModPosMecUnitCheck modPosMecUnitCheck, LONG allowDeact,
                                            ULONG* pCC) override;
  // IRobLiveTrim
  HRESULT STDMETHODCALLTYPE OffsetRobTarget(RobInParams* pRip, RobPosExt range, RobTargetDelta delta,
                                            RobCoordSystem coordsys, ULONG* pCC) override;
  // Reads nothing from var, yet still needs a non-null pCC, which it sets to kNoChangeCount.
  HRESULT STDMETHODCALLTYPE UnpackOffsetRobTarget(VARIANT* var, ULONG* pCC) override;
  // IRobLiveTrim2
  HRESULT STDMETHODCALLTYPE OffsetRobTarget2(RobInParams* pRip, RobPosExt range, RobTargetDelta delta,
                                             RobCoordSystem coordsys, RobOffsetExtAxes offset, ULONG* pCC) override;
  // ITunedData
  HRESULT STDMETHODCALLTYPE CommitToCurrent(RobInParams* pRip, RobPosExt range) override;
  HRESULT STDMETHODCALLTYPE RestoreToOriginal(RobInParams* pRip, RobPosExt range, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRestoreToOriginal(VARIANT* var, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetOriginalValue(RobInParams* pRip, RobPosExt range, BSTR* value, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackOriginalValue(VARIANT* var, BSTR* value, ULONG* pCC) override;

 protected:
  // Protected, like the destructor, so the class can only be created as the base of a derived one.
  explicit CRobModPosService(CRobBinding& binding) : CRobFamily(binding, RobSource::KorvoModule) {}
  ~CRobModPosService() = default;

 private:
  // The bodies the two versions share. Enumeration parameters travel as the
  // 32-bit values the caller passed: a value outside its enumeration is
  // refused, never loaded as the enumeration.
  HRESULT ModifyPositionWith(RobInParams* pRip, const RobPosExt& range, LONG limitCheck, LONG mecUnitCheck,
                             LONG allowDeact, ULONG* pCC);
  // coordsys is not yet checked here; WriteOffsetArgs refuses an unknown one while the arguments
  // are built.
  HRESULT OffsetWith(RobInParams* pRip, const RobPosExt& range, const RobTargetDelta& delta, LONG coordsys,
                     const RobOffsetExtAxes& offset, ULONG* pCC);
};
