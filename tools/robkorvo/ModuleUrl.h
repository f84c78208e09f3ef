#pragma once
// The module URL as the user types it, /controller/KORVO/task/module. The
// component reads its three names up to 63 characters each and drops what
// follows, so a URL it cannot take whole would bind another module: it is
// refused before anything is sent.
#include <string>

// Most characters (UTF-16 units, as the component counts) of each name.
constexpr size_t kMostUrlNameChars = 63;

// False with why, a usage message, for a URL of that form the component
// would cut; any other text is the component's to refuse.
bool CheckModuleUrl(const std::string& utf8, std::string& why);
