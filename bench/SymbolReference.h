#pragma once
// The swscanf reference of the symbol record readers, shared by the list of
// records and the search answer: a straight port of the record grammar with
// swscanf on the rest of the text per field.
#include <cstddef>

// Reads count records (format version 2, all four parts) from p on, making
// the allocations the reader makes (two strings, the properties block and
// its two strings) and freeing them again. p ends after the last record
// read; returns the records read.
size_t SwscanfSymbolRecords(const wchar_t*& p, size_t count);
