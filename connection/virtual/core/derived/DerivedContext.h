#pragma once
// What a request answered from the model of a module's text is given: the
// module (its text and model), the other modules of its task on demand, the
// catalogue, and the way to commit a new text. Answers are worded here in
// the documented answer grammars; COM-free like the rest of the core.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connection/virtual/core/ModuleText.h"
#include "connection/virtual/core/VcText.h"
#include "connection/virtual/core/VirtualController.h"
#include "connection/virtual/core/model/Catalogue.h"
#include "connection/virtual/core/model/ModuleModel.h"

namespace vc {

// A module as a derived request sees it: read and modelled, or its error.
struct ModuleView {
  std::string task;
  std::string name;
  const ModuleText* text = nullptr;
  const model::ModuleModel* model = nullptr;
  std::string_view Bytes() const { return text->Bytes(); }
};

struct DerivedContext {
  std::string controller;
  ModuleView here;
  const model::Catalogue* catalogue = nullptr;
  bool hasCatalogue = false;
  std::vector<std::string> tasks;
  uint32_t maxMessageSize = 0;
  uint32_t changeCount = 0;
  // The other modules of here's task, in name order (not read yet).
  std::vector<std::string> siblings;
  // One of them read and modelled; false with why (kStoreFailed) when its
  // file cannot be read.
  std::function<int32_t(const std::string& module, ModuleView* view, Text* message)> sibling;
  // The fields of a module's record after its type ("1;sysmod;...;cc;"),
  // false for no module of that name in here's task; and the task's.
  std::function<bool(const std::string& module, std::string* fields)> moduleFields;
  std::string taskFields;
  // Here's text replaced (count first, then text); the new change count.
  std::function<int32_t(std::string bytes, Text* message, uint32_t* changeCount)> commit;
};

// The handler for a request answered from the model, or nullptr.
DerivedHandler FindDerived(TextView verb, TextView resource);

// "module T/M does not read at l,c: why"
Text Unreadable(const ModuleView& module);

}  // namespace vc
