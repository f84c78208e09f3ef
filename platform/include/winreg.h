#pragma once
#include <robcom/registry.h>
