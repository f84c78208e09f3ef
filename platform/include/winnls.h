#pragma once
#include <robcom/codepage.h>
