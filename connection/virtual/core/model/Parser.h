#pragma once
// The reader of the module language's subset, with its two sinks.
#include <cstdint>
#include <string_view>

#include "connection/virtual/core/model/Body.h"
#include "connection/virtual/core/model/ModuleModel.h"

namespace vc {
namespace model {

// The outline of the whole text into an empty model; on the first thing the
// text cannot do, the model's error and nothing else.
void ReadOutline(std::string_view text, ModuleModel* model);

// The objects of the outline's top-level entry `top`, as children of the
// body's node 0 (the module), with their comments and name uses.
void ReadBody(std::string_view text, const ModuleModel& model, int32_t top, Body* body);

}  // namespace model
}  // namespace vc
