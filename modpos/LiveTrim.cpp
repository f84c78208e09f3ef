// Live offsets of a robot target.
#include "modpos/LiveTrim.h"

#include <cmath>

#include "base/com/EnumValue.h"
#include "base/wire/Formatter.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/Positions.h"
#include "modpos/ModPosService.h"

namespace {
// OffsetRobTarget and OffsetRobTarget2 both go out under this one form, because they differ only
// in where the external-axis offsets come from.
constexpr CRequestForm kLiveTrim(OLESTR("SET"), OLESTR("LiveTrim"));

// The controller's codes differ from the enumeration's values; -1: none.
LONG CoordSystemCode(LONG coordsys) {
  // The switch works on the raw LONG, so a number outside the enumeration falls through to the
  // default. A negative result can stand for "none" because the real codes run from 0 to 3.
  switch (coordsys) {
    case RobCoordSystem_World:
      return 1;
    case RobCoordSystem_Base:
      return 0;
    case RobCoordSystem_Tool:
      return 3;
    case RobCoordSystem_Wobj:
      return 2;
    default:
      return -1;
  }
}
}  // namespace

// All refusals come before the first write to args, so a caller that gets a failed status finds
// args as it was. The coordinate system is tested first, then the twelve values, then the length
// of the finished text.
CStatus WriteOffsetArgs(const RobPosExt& range, const RobTargetDelta& delta, LONG coordsys,
                        const RobOffsetExtAxes& axes, Utf16String& args) {
  const LONG code = CoordSystemCode(coordsys);
  if (code < 0) return Fault(E_INVALIDARG, OLESTR("OffsetRobTarget - Unknown coord system %d"), coordsys);
  struct Field {
    const OLECHAR* name;
    float value;
  };
  // Array order decides which field a refusal names: with NaN in both OffsPos y and ax3, the
  // message says "OffsPos y". A new offset needs an entry here as well as in the format below, or
  // it would be sent without the finite test.
  const Field fields[] = {
      {OLESTR("OffsPos x"), delta.transdelta.x},  {OLESTR("OffsPos y"), delta.transdelta.y},
      {OLESTR("OffsPos z"), delta.transdelta.z},  {OLESTR("OffsOrient x"), delta.rotdelta.x},
      {OLESTR("OffsOrient y"), delta.rotdelta.y}, {OLESTR("OffsOrient z"), delta.rotdelta.z},
      {OLESTR("OffsExtAxis ax1"), axes.ax1},      {OLESTR("OffsExtAxis ax2"), axes.ax2},
      {OLESTR("OffsExtAxis ax3"), axes.ax3},      {OLESTR("OffsExtAxis ax4"), axes.ax4},
      {OLESTR("OffsExtAxis ax5"), axes.ax5},      {OLESTR("OffsExtAxis ax6"), axes.ax6},
  };
  for (const Field& f : fields) {
    if (!std::isfinite(f.value)) {
      return Fault(E_INVALIDARG, OLESTR("OffsetRobTarget - Offset %s is not a finite number"), f.name);
    }
  }
  // "%f" stands for a double, so each float is widened explicitly before it is handed over.
  const auto d = [](float value) { return static_cast<double>(value); };
  const Utf16String offsets = WireFormat(
      OLESTR(" -OffsPos %f,%f,%f -OffsOrient %f,%f,%f -OffsExtAxis %f,%f,%f,%f,%f,%f"), d(delta.transdelta.x),
      d(delta.transdelta.y), d(delta.transdelta.z), d(delta.rotdelta.x), d(delta.rotdelta.y), d(delta.rotdelta.z),
      d(axes.ax1), d(axes.ax2), d(axes.ax3), d(axes.ax4), d(axes.ax5), d(axes.ax6));
  // Keywords, blanks and commas take 46 characters, so twelve zeros ("0.000000") give 46 + 96 =
  // 142. Twelve values of 21 characters make 298 and pass; twelve of 22 make 310 and are refused.
  // The range and the coordinate code are not counted.
  if (offsets.size() > kMaxOffsetChars) {
    return Fault(E_INVALIDARG, OLESTR("OffsetRobTarget - Offset text too long (%lu characters, at most %lu)"),
                 static_cast<ULONG>(offsets.size()), static_cast<ULONG>(kMaxOffsetChars));
  }
  // Plain assignment drops whatever args held; the two parts after it are appended.
  args = RangeArgs(range);
  args += WireFormat(OLESTR(" -CoordSystem%d"), code);
  args += offsets;
  return Ok();
}

HRESULT STDMETHODCALLTYPE CRobModPosService::OffsetRobTarget(RobInParams* pRip, RobPosExt range, RobTargetDelta delta,
                                                             RobCoordSystem coordsys, ULONG* pCC) {
  // OffsetRobTarget2 with the six external axes at 0.0.
  return OffsetWith(pRip, range, delta, EnumValue(coordsys), RobOffsetExtAxes{}, pCC);
}

HRESULT STDMETHODCALLTYPE CRobModPosService::OffsetRobTarget2(RobInParams* pRip, RobPosExt range, RobTargetDelta delta,
                                                              RobCoordSystem coordsys, RobOffsetExtAxes offset,
                                                              ULONG* pCC) {
  return OffsetWith(pRip, range, delta, EnumValue(coordsys), offset, pCC);
}

// The argument callback holds references to this method's parameters, so it must not be kept
// beyond the call.
HRESULT CRobModPosService::OffsetWith(RobInParams* pRip, const RobPosExt& range, const RobTargetDelta& delta,
                                      LONG coordsys, const RobOffsetExtAxes& offset, ULONG* pCC) {
  // The answer is not read: the count stays at its preset.
  return Request(
      pRip, kLiveTrim, Outs(Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) { return WriteOffsetArgs(range, delta, coordsys, offset, args); },
      [](VARIANT*) { return S_OK; });
}

// The offset's answer is never read: E_NOTIMPL once the helper is bound.
HRESULT STDMETHODCALLTYPE CRobModPosService::UnpackOffsetRobTarget(VARIANT*, ULONG* pCC) {
  // Tested first because the preset below writes through pCC; a null pointer therefore gives
  // E_POINTER even when the helper is not bound.
  if (pCC == nullptr) return Report(E_POINTER, OLESTR(""));
  *pCC = kNoChangeCount;
  // By now the count is preset, so the caller reads kNoChangeCount after E_ABORT as well as after
  // E_NOTIMPL.
  if (!Binding().IsBound()) return Report(E_ABORT, NotInitializedMessage(Source()));
  return Report(E_NOTIMPL, OLESTR(""));
}
