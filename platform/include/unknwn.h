#pragma once
#include <robcom/unknown.h>
