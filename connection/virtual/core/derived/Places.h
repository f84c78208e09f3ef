#pragma once
// Ranges of the model written as the answers write them.
#include <string>

#include "connection/virtual/core/ModuleText.h"
#include "connection/virtual/core/model/ModuleModel.h"

namespace vc {

// "l1 c1 l2 c2" of a range's first and last characters; "0 0 0 0" when absent.
std::string Spaced(const ModuleText& text, model::Span span);
// "{l1,c1,l2,c2}"
std::string Braced(const ModuleText& text, model::Span span);
// "{{l1,c1},{l2,c2}}"
std::string Paired(const ModuleText& text, model::Span span);

}  // namespace vc
