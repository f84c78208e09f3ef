#pragma once
// Copying a long run of UTF-16 units, as a page of text is copied out of its
// answer.
#include <windows.h>
#include <oleauto.h>

#include <cstddef>

// count units from from to to (the two do not overlap). Sixteen bytes a step
// where the build has vector stores: the C library's block copy of a large
// run is many times slower on some processors when source and target are
// not aligned alike, which a page's text behind its header never is.
void CopyUnits(const OLECHAR* from, size_t count, OLECHAR* to);
