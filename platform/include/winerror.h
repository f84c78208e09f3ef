#pragma once
#include <robcom/hresult.h>
