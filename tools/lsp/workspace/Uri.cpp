/*
 * Turns file: URIs into local paths and paths back into URIs. Reading splits off the authority,
 * query and fragment while the text is still encoded, then decodes the percent escapes and fits
 * the path to the platform. Writing runs the other way, byte by byte over the UTF-8 path.
 * StyleOfUri takes the drive's spelling from a URI the client sent, and UriForPath uses it so that
 * the URIs written match the client's own.
 */
#include "tools/lsp/workspace/Uri.h"

#include <cctype>
#include <system_error>

#include "tools/client/LocalFile.h"

namespace fs = std::filesystem;

namespace lsp {

namespace {

const char kFileScheme[] = "file:";
const char kHexDigits[] = "0123456789ABCDEF";

// -1 for anything but a hex digit, which Decode takes as a bad escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only text is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != 0; ++i) {
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool EqualsNoCase(const std::string& a, const char* b) {
  return a.size() == std::char_traits<char>::length(b) && StartsWithNoCase(a, b);
}

bool Decode(const std::string& text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie within the text: "%4" at the end is refused, "%41" gives 'A'.
      if (i + 2 >= text.size()) return false;
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Tested after decoding, so a raw NUL and "%00" are both refused.
    if (c == 0) return false;
    out.push_back(c);
  }
  return true;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsUnreserved(char c) {
  return IsLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

// The path part of a file: URI (after its authority) and the authority.
void SplitUri(const std::string& uri, std::string& authority, std::string& path) {
  std::string rest = uri.substr(sizeof kFileScheme - 1);
  const size_t cut = rest.find_first_of("?#");
  if (cut != std::string::npos) rest.resize(cut);
  authority.clear();
  if (rest.compare(0, 2, "//") == 0) {
    const size_t slash = rest.find('/', 2);
    authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  path = rest;
}

}  // namespace

UriStyle StyleOfUri(const std::string& uri) {
  UriStyle style;
  if (!StartsWithNoCase(uri, kFileScheme)) return style;
  std::string authority, path;
  SplitUri(uri, authority, path);
  // Looks at the path still encoded, because decoding would hide whether the colon came as ":" or
  // "%3A". "/c%3A/x" gives encodeColon and lowerDrive both true.
  if (path.size() >= 3 && path[0] == '/' && IsLetter(path[1])) {
    if (path[2] == ':') {
      style.lowerDrive = std::islower(static_cast<unsigned char>(path[1])) != 0;
    } else if (path.compare(2, 3, "%3A") == 0 || path.compare(2, 3, "%3a") == 0) {
      style.encodeColon = true;
      style.lowerDrive = std::islower(static_cast<unsigned char>(path[1])) != 0;
    }
  }
  return style;
}

std::optional<fs::path> PathOfUri(const std::string& uri, std::string& why) {
  if (!StartsWithNoCase(uri, kFileScheme)) {
    why = "not a file: URI";
    return std::nullopt;
  }
  std::string authority, encoded, path;
  SplitUri(uri, authority, encoded);
  // Decoded only after the split, so an escaped "%23" or "%3F" becomes part of the file name and
  // does not end the path.
  if (!Decode(encoded, path)) {
    why = "a bad percent escape or a NUL in the URI";
    return std::nullopt;
  }
  if (path.empty() || path[0] != '/') {
    why = "no absolute path in the URI";
    return std::nullopt;
  }
  const bool local = authority.empty() || EqualsNoCase(authority, "localhost");
#ifdef _WIN32
  if (!local) path = "//" + authority + path;  // a share of another machine
  // "/c:/work" becomes "C:/work": the leading slash belongs to the URI, and one case of the drive
  // letter gives one spelling of the path.
  if (local && path.size() >= 3 && IsLetter(path[1]) && path[2] == ':') {
    path.erase(0, 1);
    path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  }
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  std::error_code ec;
  fs::path absolute = fs::absolute(LocalPath(path), ec);
  if (ec) {
    why = "cannot make the URI's path absolute: " + ec.message();
    return std::nullopt;
  }
  // Resolves "." and ".." by the text alone, without following links on the disk.
  return absolute.lexically_normal();
#else
  if (!local) {
    why = "the URI names another machine (" + authority + ")";
    return std::nullopt;
  }
  return LocalPath(path).lexically_normal();
#endif
}

std::string UriForPath(const fs::path& path, const UriStyle& style) {
  std::string text = path.u8string();
#ifdef _WIN32
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
#endif
  std::string out = "file://";
  if (text.compare(0, 2, "//") == 0) {
    text.erase(0, 1);  // a share: its machine is the authority
    out.pop_back();
  } else if (text.empty() || text[0] != '/') {
    text.insert(0, "/");
  }
  const bool drive = text.size() >= 3 && IsLetter(text[1]) && text[2] == ':';
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (drive && i == 1) {
      c = static_cast<char>(style.lowerDrive ? std::tolower(static_cast<unsigned char>(c))
                                             : std::toupper(static_cast<unsigned char>(c)));
    }
    if (IsUnreserved(c) || (c == ':' && !style.encodeColon)) {
      out.push_back(c);
    } else {
      // Taken as unsigned so that bytes above 127 index the digit table properly; a character of
      // several UTF-8 bytes yields one escape for each byte.
      const auto byte = static_cast<unsigned char>(c);
      out += {'%', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
    }
  }
  return out;
}

}  // namespace lsp
