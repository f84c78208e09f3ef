#pragma once
// The editor features the controller answers: definition and declaration
// (the same here), hover, signature help, selection and folding ranges.
// Each request takes its document's newest view, places its position in the
// controller's text, asks the module's helper with the request's cancel
// flag, and answers only if the controller's count is still the view's;
// otherwise, inside a changed line, or where the controller has nothing,
// the answer is null.
#include <nlohmann/json.hpp>

#include "tools/lsp/features/DocumentView.h"
#include "tools/lsp/rpc/MethodTable.h"

namespace lsp {

// Binds the requests, each on the worker (Lane::Interactive).
void RegisterFeatures(MethodTable& methods, DocumentSource& source);

// The server capabilities they announce, member name -> value.
nlohmann::json FeatureCapabilities();

}  // namespace lsp
