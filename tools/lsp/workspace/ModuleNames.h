#pragma once
// Names as the virtual controller takes them: tasks and modules are letters,
// digits and _ (at most 63, no device name), a controller's name may also
// hold - and .; a module's URL is /controller/KORVO/task/module.
#include <string>
#include <string_view>

namespace lsp {

bool IsModuleName(std::string_view utf8);
bool IsControllerName(std::string_view utf8);
std::string ModuleUrl(const std::string& controller, const std::string& task, const std::string& module);

}  // namespace lsp
