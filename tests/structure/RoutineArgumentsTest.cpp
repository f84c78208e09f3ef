#include "tests/structure/StructureFixture.h"
