/*
 * Joins the rows of the five families into one vector, built on the first call and then kept, so
 * the begin and end pointers belong to the same array.
 */
#include "fuzz/ReaderTable.h"

#include <vector>

namespace {

const std::vector<CReaderRow>& AllRows() {
  static const std::vector<CReaderRow> rows = [] {
    std::vector<CReaderRow> all;
    for (const CReaderRows group :
         {TextReaderRows(), StructureReaderRows(), SymbolReaderRows(), RulesReaderRows(), ModPosReaderRows()}) {
      all.insert(all.end(), group.begin, group.end);
    }
    return all;
  }();
  return rows;
}

}  // namespace

const CReaderRow* ReaderRowsBegin() { return AllRows().data(); }
const CReaderRow* ReaderRowsEnd() { return AllRows().data() + AllRows().size(); }
