#pragma once
// What the user gave a command: the options as typed (filled by the parser),
// then the values the operations take (filled by the command's prepare
// step, which refuses what is malformed before anything is sent).
#include <windows.h>

#include <string>
#include <vector>

#include "RobKorvoModule.h"
#include "tools/robkorvo/Positions.h"

// Which symbol search the criteria given pick.
enum class SearchVariant { ByTypes, ByRegExp, ByDataType, ByDataTypeAndRegExp, ByKey, Full, Full2 };

struct CSearchArgs {
  // As typed.
  std::string regexp, dataType, types, key, source, at, block, stack;
  std::string method = "block", output = "noprops", visibility = "all";
  bool recursive = false, onlyUsed = false;
  // Read by prepare.
  bool hasBlock = false;
  SearchVariant variant = SearchVariant::ByTypes;
  LONG typeMask = 0, keyValue = 0, sourceMask = 0, stackFrame = 0, outputLevel = 0;
  RobPos pos{};
};

struct CArgs {
  // As typed.
  RangeOptions range;  // --from and --to of the text commands, --at of insert
  std::string from, to, at;
  std::string text, file, symbol, index, value, name, param;
  std::string mode = "replace", dest = "inner", list = "statements", coords = "tool";
  bool force = false, after = false, noLimitCheck = false, onlyIfActive = false, allowDeact = false;
  bool verbose = false;  // print: the summary after the text
  bool json = false;     // the global --json
  short parNum = 0, altNum = 0;
  std::vector<float> pos{0, 0, 0}, orient{0, 0, 0}, axes{0, 0, 0, 0, 0, 0};
  CSearchArgs search;

  // Read by prepare.
  CRangeArg textRange;  // endLine 0: to the module's end
  RobPos position{};
  RobPosExt span{};
  bool hasIndex = false;
};
