#pragma once
// file: URIs to and from local paths. URIs are read leniently (either case of
// the scheme, an empty or localhost authority, a drive as C: or c%3A), and
// written in the style of the client's own URIs.
#include <filesystem>
#include <optional>
#include <string>

namespace lsp {

// How the client writes a drive: file:///c%3A/... or file:///C:/...
struct UriStyle {
  bool encodeColon = false;
  bool lowerDrive = false;
};

// The style of one of the client's URIs; the default where it shows none.
UriStyle StyleOfUri(const std::string& uri);

// The absolute local path a file: URI names; nullopt with why for another
// scheme, a bad escape, a NUL or another machine. On Windows a path without
// a drive is on the current drive.
std::optional<std::filesystem::path> PathOfUri(const std::string& uri, std::string& why);

// file:// and the percent-encoded absolute path.
std::string UriForPath(const std::filesystem::path& path, const UriStyle& style);

}  // namespace lsp
