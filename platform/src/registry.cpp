// The registry subset, kept in one text file.
//
// Every call reads the whole file, so that a change made by another process
// is seen on the next call. A change takes an exclusive lock on a lock file
// beside it, reads, changes and writes a new file that replaces the old one
// by rename: a reader sees the old or the new registry, never half of one.
//
// An open key is its path, not a node: it is looked up again on every call,
// and a key deleted under an open handle gives ERROR_KEY_DELETED.
//
// The file, one entry a line (see platform/README.md):
//   robcom-registry 1
//   key HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32
//   value @ 1 "/usr/lib/libserver.so
//   value ThreadingModel 1 "Both
//   value Flags 4 :2a000000
// Names and text escape every character outside '!'..'~', and '%', '\' and
// '@' (in names), as %XXXX with its UTF-16 code in hex; "@" is the default
// value. A value is text ('"') when it is a string type ending in its only
// NUL, else bytes in hex (':').
#include <robcom/registry.h>
#include <robcom/system.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "immortal.h"
#include "utf.h"

// The object behind an open handle: root is an index into kRootNames and Hive::roots, and path
// holds the names below it in the spelling the caller gave, because lookups fold case themselves.
// access is the mask asked for at open or create, recorded without being checked against anything,
// and later calls test their rights against it. It holds no pointer into a Hive, since each Hive
// lives for one call only.
struct HKEY__ {
  int root;
  std::vector<std::u16string> path;
  REGSAM access;
};

namespace {

using Text = std::u16string;

// The order of these names is a contract: PredefinedRoot returns 0, 1 and 2 in the same order, and
// the number indexes both this table and Hive::roots. The three roots are separate trees, so a key
// made under HKEY_CLASSES_ROOT does not appear under HKEY_LOCAL_MACHINE.
constexpr int kRoots = 3;
const char* const kRootNames[kRoots] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
constexpr const char* kHeader = "robcom-registry 1";

// Folds unit by unit, so the length never changes. The folded form serves only for comparing and
// as the map key; the spelling first given stays in Key::name and Value::name and is what
// enumeration and the file show.
Text Fold(const Text& name) {
  Text folded(name);
  for (auto& c : folded) c = robcom::FoldCase(c);
  return folded;
}

struct Value {
  Text name;
  DWORD type;
  std::string data;
};

// A node owns its subkeys through the map, so erasing one entry frees the whole tree below it.
// Whoever adds an entry must use Fold(name) as the map key and also set name, as ParseKeyLine and
// RegCreateKeyExW do; otherwise Sub cannot find it or the file loses its name.
struct Key {
  Text name;
  std::map<Text, std::unique_ptr<Key>> subkeys;  // by folded name, which is also the enumeration order
  std::vector<Value> values;                     // in the order they were first set

  Key* Sub(const Text& n) {
    const auto it = subkeys.find(Fold(n));
    return it == subkeys.end() ? nullptr : it->second.get();
  }
  // The pointer goes into the vector, so it is good only until a value is added or erased. The
  // empty name finds the default value.
  Value* FindValue(const Text& n) {
    const Text folded = Fold(n);
    for (Value& v : values) {
      if (Fold(v.name) == folded) return &v;
    }
    return nullptr;
  }
};

// The whole registry in memory, built by Load for one call and dropped at its end. Changes to it
// last only if Store writes it out.
struct Hive {
  Key roots[kRoots];
};

// Follows path from a root; null when a key on the way is missing.
Key* Walk(Hive& hive, int root, const std::vector<Text>& path) {
  Key* key = &hive.roots[root];
  for (const Text& part : path) {
    key = key->Sub(part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// --- Where the file is -----------------------------------------------------

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The first setting that applies wins: ROBCOM_REGISTRY as given, then XDG_CONFIG_HOME if it is an
// absolute path, then HOME, then the home folder from the user database. An empty variable counts
// as unset. It is worked out afresh on each call, so a changed environment moves the registry at
// once, even for keys already open.
std::string RegistryPath() {
  const std::string named = Setting("ROBCOM_REGISTRY");
  if (!named.empty()) return named;
  const std::string config = Setting("XDG_CONFIG_HOME");
  if (!config.empty() && config[0] == '/') return config + "/robcom/registry";
  std::string home = Setting("HOME");
  if (home.empty()) {
    passwd entry;
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
      // pw_dir points into buffer, so it has to be copied into home before this block ends.
      home = found->pw_dir;
    }
  }
  if (!home.empty()) return home + "/.config/robcom/registry";
  return "/tmp/robcom-registry-" + std::to_string(getuid());
}

// Creates the folders above path as needed.
bool MakeParents(const std::string& path) {
  // Starting at 1 skips the slash of an absolute path. For "/home/u/.config/robcom/registry" it
  // tries "/home", "/home/u", "/home/u/.config" and "/home/u/.config/robcom"; the last part is the
  // file itself and is not made. A folder that is already there, or that another process makes
  // meanwhile, gives EEXIST and is accepted.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// --- The file form -----------------------------------------------------------

const char kHex[] = "0123456789abcdef";

// The file's separators never come out bare: a space in a name becomes %0020, so value lines can
// be cut at spaces, and a backslash becomes %005c, so key lines can be cut at '\'. A value really
// named "@" is written %0040, which keeps it apart from the default value. "My Key" comes out as
// "My%0020Key".
void AppendEscaped(std::string& out, const Text& text, bool isName) {
  for (const char16_t c : text) {
    const bool plain = c > 0x20 && c < 0x7F && c != u'%' && c != u'\\' && !(isName && c == u'@');
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reverse of AppendEscaped, and strict: a raw space, control character or byte outside ASCII
// is refused, as is a cut-off or non-hex escape. On false, out holds whatever was decoded so far.
bool Unescape(const std::string& in, Text& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '%') {
      // The '%' and four digits need five characters from i on. With "%0020" and i at 0 exactly
      // five are left; "%002" leaves four and fails before in[i + k] could run past the end.
      if (in.size() - i < 5) return false;
      char16_t unit = 0;
      for (std::size_t k = 1; k <= 4; ++k) {
        const int d = HexDigit(in[i + k]);
        if (d < 0) return false;
        unit = static_cast<char16_t>((unit << 4) | d);
      }
      out.push_back(unit);
      // Skips the four digits; the loop's own ++i steps over the '%'.
      i += 4;
    } else if (c > 0x20 && c < 0x7F) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      return false;
    }
  }
  return true;
}

// The text of a string value, when its bytes are exactly that text and one NUL.
bool AsText(const Value& v, Text& text) {
  // Only data that the quoted form can give back byte for byte may pass, since ParseValueLine adds
  // exactly one NUL on reading. "Both" with its NUL is 10 bytes and passes as four characters.
  // Without the NUL, with two of them, with one in the middle or with an odd byte count, the value
  // is written in hex instead, so nothing is lost.
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return false;
  const std::size_t n = v.data.size();
  if (n < sizeof(char16_t) || n % sizeof(char16_t) != 0) return false;
  text.resize(n / sizeof(char16_t));
  std::memcpy(&text[0], v.data.data(), n);
  if (text.back() != 0) return false;
  text.pop_back();
  return text.find(u'\0') == Text::npos;
}

// Appends this key and then all keys below it, parents first. path is already escaped, so each
// level escapes only its own name.
void WriteKey(std::string& out, const std::string& path, const Key& key, bool isRoot) {
  // A key that has subkeys but no values needs no line of its own, as ParseKeyLine creates it on
  // the way to its subkeys. A key with neither must be written or it would vanish on the next
  // load; a root always exists and can be left out even then.
  if (!key.values.empty() || (!isRoot && key.subkeys.empty())) {
    out += "key ";
    out += path;
    out += '\n';
    for (const Value& v : key.values) {
      out += "value ";
      if (v.name.empty()) {
        out += '@';
      } else {
        AppendEscaped(out, v.name, true);
      }
      out += ' ';
      out += std::to_string(v.type);
      out += ' ';
      Text text;
      if (AsText(v, text)) {
        out += '"';
        AppendEscaped(out, text, false);
      } else {
        out += ':';
        for (const char b : v.data) {
          out.push_back(kHex[(static_cast<unsigned char>(b) >> 4) & 0xF]);
          out.push_back(kHex[static_cast<unsigned char>(b) & 0xF]);
        }
      }
      out += '\n';
    }
  }
  for (const auto& entry : key.subkeys) {
    std::string sub = path;
    sub += '\\';
    AppendEscaped(sub, entry.second->name, true);
    WriteKey(out, sub, *entry.second, false);
  }
}

std::string Serialize(const Hive& hive) {
  std::string out = kHeader;
  out += '\n';
  for (int r = 0; r < kRoots; ++r) WriteKey(out, kRootNames[r], hive.roots[r], true);
  return out;
}

// Returns at least one part, even for an empty string, which is why ParseKeyLine may read parts[0]
// unchecked. Separators in a row give empty parts: Parse skips those as blank lines, while
// ParseKeyLine refuses them as names.
std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = s.find(separator, start);
    parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Creates each missing key along the path, so lines may come in any order and a parent need not be
// listed. A key named twice is the same key, with the spelling seen first. current changes only on
// success and receives the value lines that follow.
bool ParseKeyLine(Hive& hive, const std::string& path, Key*& current) {
  const std::vector<std::string> parts = Split(path, '\\');
  int root = -1;
  for (int r = 0; r < kRoots; ++r) {
    if (parts[0] == kRootNames[r]) root = r;
  }
  if (root < 0) return false;
  Key* key = &hive.roots[root];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    Text name;
    if (!Unescape(parts[i], name) || name.empty()) return false;
    std::unique_ptr<Key>& slot = key->subkeys[Fold(name)];
    if (!slot) {
      slot.reset(new Key());
      slot->name = name;
    }
    key = slot.get();
  }
  current = key;
  return true;
}

// Cuts the fields at the first two spaces only, into name, type and data. The key is null when a
// value line comes before any key line, which makes the file invalid.
bool ParseValueLine(Key* key, const std::string& fields) {
  if (key == nullptr) return false;
  const std::size_t nameEnd = fields.find(' ');
  if (nameEnd == std::string::npos) return false;
  const std::size_t typeEnd = fields.find(' ', nameEnd + 1);
  if (typeEnd == std::string::npos || typeEnd == nameEnd + 1) return false;
  Value v;
  const std::string name = fields.substr(0, nameEnd);
  // A bare "@" leaves v.name empty, which is how the default value is held in memory. An empty
  // name field is refused, so there is only one way to write it.
  if (name != "@" && (!Unescape(name, v.name) || v.name.empty())) return false;
  v.type = 0;
  for (std::size_t i = nameEnd + 1; i < typeEnd; ++i) {
    const char c = fields[i];
    if (c < '0' || c > '9' || v.type > 0xFFFFFFFFu / 10 - 1) return false;
    v.type = v.type * 10 + static_cast<DWORD>(c - '0');
  }
  const std::string data = fields.substr(typeEnd + 1);
  if (data.empty()) return false;
  if (data[0] == '"') {
    Text text;
    if (!Unescape(data.substr(1), text)) return false;
    // Puts back the terminator that AsText took off: "Both" becomes five units and so 10 bytes of
    // data.
    text.push_back(0);
    v.data.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
  } else if (data[0] == ':') {
    // An even number of digits guarantees that data[i + 1] below exists. ":2a000000" has eight
    // digits after the colon and gives the four bytes 2a 00 00 00; a lone ":" is a value with no
    // data.
    if ((data.size() - 1) % 2 != 0) return false;
    for (std::size_t i = 1; i < data.size(); i += 2) {
      const int hi = HexDigit(data[i]);
      const int lo = HexDigit(data[i + 1]);
      if (hi < 0 || lo < 0) return false;
      v.data.push_back(static_cast<char>((hi << 4) | lo));
    }
  } else {
    return false;
  }
  // When a value is listed twice under names that fold alike, the later line wins but keeps the
  // place of the first.
  if (Value* existing = key->FindValue(v.name)) {
    *existing = std::move(v);
  } else {
    key->values.push_back(std::move(v));
  }
  return true;
}

// One bad line fails the whole file, and since Modify then stops before Store, a file that cannot
// be read in full is never overwritten. Blank lines and lines starting with '#' are skipped and
// not kept in the Hive, so the next change writes the file without them. A file with nothing but
// such lines is an empty registry.
bool Parse(const std::string& content, Hive& hive) {
  bool sawHeader = false;
  Key* current = nullptr;
  for (std::string line : Split(content, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!sawHeader) {
      if (line != kHeader) return false;
      sawHeader = true;
    } else if (line.compare(0, 4, "key ") == 0) {
      if (!ParseKeyLine(hive, line.substr(4), current)) return false;
    } else if (line.compare(0, 6, "value ") == 0) {
      if (!ParseValueLine(current, line.substr(6))) return false;
    } else {
      return false;
    }
  }
  return true;
}

// --- Reading and writing the file ------------------------------------------

// A missing file is an empty registry.
LSTATUS Load(const std::string& path, Hive& hive) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // ENOTDIR means that a part of the path is not a folder, so no registry can be there either. Any
  // other failure must be reported: taking it for an empty registry would let Modify replace the
  // real one.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ERROR_SUCCESS : ERROR_CANTREAD;
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return ERROR_CANTREAD;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return Parse(content, hive) ? ERROR_SUCCESS : ERROR_BADDB;
}

// write may take only part of the data, so p and left move on by what it took. An interrupted call
// is repeated, and any other failure makes Store give up its new file.
bool WriteAll(int fd, const std::string& content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// The caller must hold both locks and have loaded the hive under them, as Modify does. On failure
// the old file stays as it was and the temporary one is removed.
LSTATUS Store(const std::string& path, const Hive& hive) {
  const std::string content = Serialize(hive);
  // The new file is made beside the old one because rename replaces a file in one step only within
  // a single file system. mkstemp fills in the X's in place, hence the writable string.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(&temp[0]);
  if (fd < 0) return ERROR_CANTWRITE;
  // mkstemp makes the file readable by its owner alone, so the mode is widened here. fsync comes
  // before the rename so that the registry's name does not point at contents that have not reached
  // the disk.
  bool ok = fchmod(fd, 0644) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
  // close stands first so that it runs even after an earlier failure; its own result counts too,
  // as a write error may only show up there.
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return ERROR_SUCCESS;
  unlink(temp.c_str());
  return ERROR_CANTWRITE;
}

// Threads of this process take turns; the file lock orders them with other processes.
std::mutex& WriteLock() {
  static std::mutex lock;
  return lock;
}

// Holds the exclusive lock from construction to destruction and waits as long as another holder
// has it. The lock is on "<path>.lock" and not on the registry file, because Store replaces that
// file: a waiter would end up with a lock on the old one, which nobody else looks at. Check Held()
// before relying on it.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    m_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) return;
    while (flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(m_fd);
        m_fd = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (m_fd >= 0) close(m_fd);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Takes no lock: Store swaps in finished files by rename, so an open file is one complete version.
// op gets a private Hive, and changes it makes there are lost.
template <class Op>
LSTATUS Read(Op&& op) {
  Hive hive;
  const LSTATUS status = Load(RegistryPath(), hive);
  if (status != ERROR_SUCCESS) return status;
  return op(hive);
}

// op(hive, changed) changes the hive; it is written back when op succeeds and says it changed something.
template <class Op>
LSTATUS Modify(Op&& op) {
  const std::string path = RegistryPath();
  // The order matters. The mutex comes first, and the folders must exist before FileLock can
  // create its file. Loading comes after both locks: if two processes loaded first and then took
  // turns to store, the second would write back its older copy and undo the first one's change.
  // Both locks are held until Store has returned.
  std::lock_guard<std::mutex> hold(WriteLock());
  if (!MakeParents(path)) return ERROR_CANTWRITE;
  FileLock lock(path);
  if (!lock.Held()) return ERROR_CANTWRITE;
  Hive hive;
  LSTATUS status = Load(path, hive);
  if (status != ERROR_SUCCESS) return status;
  bool changed = false;
  status = op(hive, changed);
  if (status != ERROR_SUCCESS || !changed) return status;
  return Store(path, hive);
}

// --- Handles -----------------------------------------------------------------

std::mutex& HandleLock() {
  static std::mutex lock;
  return lock;
}
// The set is how a handle is checked: Locate looks the pointer up before reading through it. As an
// Immortal it can still be used by a static destructor that closes its keys.
std::set<HKEY__*>& Handles() {
  static robcom::Immortal<std::set<HKEY__*>> handles;
  return handles.Get();
}

int PredefinedRoot(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return 0;
  if (key == HKEY_CURRENT_USER) return 1;
  if (key == HKEY_LOCAL_MACHINE) return 2;
  return -1;
}

// A copy of what an open key names, so that a concurrent close cannot pull it away.
LSTATUS Locate(HKEY key, HKEY__& where) {
  const int root = PredefinedRoot(key);
  if (root >= 0) {
    where.root = root;
    where.path.clear();
    where.access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  std::lock_guard<std::mutex> hold(HandleLock());
  if (Handles().count(key) == 0) return ERROR_INVALID_HANDLE;
  where = *key;
  return ERROR_SUCCESS;
}

// The unique_ptr keeps ownership until the insert has succeeded, so an exception there leaks
// nothing. Afterwards the set only knows the pointer, and RegCloseKey deletes the object.
HKEY NewHandle(const HKEY__& where) {
  std::unique_ptr<HKEY__> handle(new HKEY__(where));
  std::lock_guard<std::mutex> hold(HandleLock());
  Handles().insert(handle.get());
  return handle.release();
}

// "a\b\c" into its names. Null or empty: none. A leading '\' is refused;
// separators in a row and at the end count as one, and names have no length
// limit, as with the reference runtime.
LSTATUS SplitSubKey(LPCWSTR subKey, std::vector<Text>& parts) {
  parts.clear();
  if (subKey == nullptr || subKey[0] == 0) return ERROR_SUCCESS;
  if (subKey[0] == u'\\') return ERROR_BAD_PATHNAME;
  Text part;
  // The terminator goes through the same branch as a separator, so the last name is added without
  // extra code. "a\\b\" gives "a" and "b": empty parts are dropped.
  for (const char16_t* p = subKey;; ++p) {
    if (*p == u'\\' || *p == 0) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
      if (*p == 0) break;
    } else {
      part.push_back(*p);
    }
  }
  return ERROR_SUCCESS;
}

// Locate and append subKey, in one step.
LSTATUS Target(HKEY key, LPCWSTR subKey, HKEY__& where) {
  LSTATUS status = Locate(key, where);
  if (status != ERROR_SUCCESS) return status;
  std::vector<Text> parts;
  status = SplitSubKey(subKey, parts);
  if (status != ERROR_SUCCESS) return status;
  where.path.insert(where.path.end(), parts.begin(), parts.end());
  return ERROR_SUCCESS;
}

Text ValueName(LPCWSTR name) { return name == nullptr ? Text() : Text(name); }

// Copies a name with its terminator into a buffer of *size characters.
LSTATUS CopyName(const Text& name, LPWSTR buffer, LPDWORD size) {
  // The terminator needs a place as well: "Flags" has five characters, so *size must be at least
  // 6, and comes back as 5 because the count returned leaves the terminator out. When the name
  // does not fit, neither the buffer nor *size is touched.
  if (name.size() >= *size) return ERROR_MORE_DATA;
  name.copy(buffer, name.size());
  buffer[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The data of a value into a caller's buffer; a null buffer asks for the size.
LSTATUS CopyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD size) {
  // The type is reported even when the data does not fit. With both data and size null the call
  // just tells whether the value exists and what type it has. Sizes are in bytes, and a size too
  // small is replaced by the one needed.
  if (type != nullptr) *type = v.type;
  if (size == nullptr) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(v.data.size());
  if (data == nullptr) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed != 0) std::memcpy(data, v.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// The API's boundary: no exception leaves it.
template <class Body>
LSTATUS Guarded(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  } catch (...) {
    return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                        const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition) {
  (void)Reserved, (void)lpClass, (void)dwOptions, (void)lpSecurityAttributes;
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return Guarded([&] {
    HKEY__ base;
    LSTATUS status = Locate(hKey, base);
    if (status != ERROR_SUCCESS) return status;
    std::vector<Text> parts;
    status = SplitSubKey(lpSubKey, parts);
    if (status != ERROR_SUCCESS) return status;
    // An empty subkey only opens the base again and needs no right to create. Any other needs it,
    // even if the key turns out to exist, since that is not known before the file is read. The
    // cast gives this return the same type as "return status", as the lambda's return type is
    // deduced.
    if (!parts.empty() && (base.access & KEY_CREATE_SUB_KEY) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    bool created = false;
    status = Modify([&](Hive& hive, bool& changed) -> LSTATUS {
      // The base is looked up and never created: if it was deleted under its handle, the call
      // fails instead of bringing it back. Only the names in parts are created, each missing level
      // in turn.
      Key* key = Walk(hive, base.root, base.path);
      if (key == nullptr) return ERROR_KEY_DELETED;
      for (const Text& part : parts) {
        std::unique_ptr<Key>& slot = key->subkeys[Fold(part)];
        if (!slot) {
          slot.reset(new Key());
          slot->name = part;
          created = true;
        }
        key = slot.get();
      }
      // When every key was there already, the file is not rewritten. created also decides the
      // disposition reported below, and is true if any level was new, not just the last.
      changed = created;
      return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    HKEY__ where = base;
    where.path.insert(where.path.end(), parts.begin(), parts.end());
    where.access = samDesired;
    *phkResult = NewHandle(where);
    if (lpdwDisposition != nullptr) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  (void)ulOptions;
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return Guarded([&] {
    HKEY__ base;
    LSTATUS status = Locate(hKey, base);
    if (status != ERROR_SUCCESS) return status;
    HKEY__ where = base;
    status = Target(hKey, lpSubKey, where);
    if (status != ERROR_SUCCESS) return status;
    status = Read([&](Hive& hive) -> LSTATUS {
      // The base is checked by itself first to tell two failures apart: the key behind hKey is
      // gone, or it is there and the subkey is not.
      if (Walk(hive, base.root, base.path) == nullptr) return ERROR_KEY_DELETED;
      return Walk(hive, where.root, where.path) == nullptr ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    where.access = samDesired;
    *phkResult = NewHandle(where);
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (PredefinedRoot(hKey) >= 0) return ERROR_SUCCESS;
  {
    std::lock_guard<std::mutex> hold(HandleLock());
    // Taking the handle out of the set decides who owns it: if two threads close the same one, a
    // single erase returns 1 and only that thread reaches the delete. Calls still running work on
    // the copy made by Locate.
    if (Handles().erase(hKey) == 0) return ERROR_INVALID_HANDLE;
  }
  delete hKey;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  (void)Reserved;
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  return Guarded([&] {
    HKEY__ where;
    const LSTATUS status = Locate(hKey, where);
    if (status != ERROR_SUCCESS) return status;
    if ((where.access & KEY_SET_VALUE) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    // The caller's bytes are copied as they are, with no check against dwType and no terminator
    // added; AsText later picks the form for the file.
    Value v{ValueName(lpValueName), dwType, std::string(reinterpret_cast<const char*>(lpData), cbData)};
    return Modify([&](Hive& hive, bool& changed) -> LSTATUS {
      Key* key = Walk(hive, where.root, where.path);
      if (key == nullptr) return ERROR_KEY_DELETED;
      if (Value* existing = key->FindValue(v.name)) {
        // Setting the same type and data again leaves the file alone. An existing value keeps its
        // first spelling and its place in the enumeration.
        changed = existing->type != v.type || existing->data != v.data;
        existing->type = v.type;
        existing->data = v.data;
      } else {
        key->values.push_back(v);
        changed = true;
      }
      return ERROR_SUCCESS;
    });
  });
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
  return Guarded([&] {
    HKEY__ where;
    const LSTATUS status = Locate(hKey, where);
    if (status != ERROR_SUCCESS) return status;
    if ((where.access & KEY_QUERY_VALUE) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    const Text name = ValueName(lpValueName);
    return Read([&](Hive& hive) -> LSTATUS {
      Key* key = Walk(hive, where.root, where.path);
      if (key == nullptr) return ERROR_KEY_DELETED;
      const Value* v = key->FindValue(name);
      if (v == nullptr) return ERROR_FILE_NOT_FOUND;
      return CopyData(*v, lpType, lpData, lpcbData);
    });
  });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return Guarded([&] {
    HKEY__ where;
    const LSTATUS status = Locate(hKey, where);
    if (status != ERROR_SUCCESS) return status;
    if ((where.access & KEY_SET_VALUE) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    const Text name = Fold(ValueName(lpValueName));
    return Modify([&](Hive& hive, bool& changed) -> LSTATUS {
      Key* key = Walk(hive, where.root, where.path);
      if (key == nullptr) return ERROR_KEY_DELETED;
      for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (Fold(it->name) == name) {
          key->values.erase(it);
          changed = true;
          return ERROR_SUCCESS;
        }
      }
      return ERROR_FILE_NOT_FOUND;
    });
  });
}

namespace {

// Removes the key at where.path; withSubkeys says whether it may have any.
LSTATUS DeleteKey(HKEY hKey, LPCWSTR lpSubKey, bool withSubkeys) {
  HKEY__ where;
  const LSTATUS status = Target(hKey, lpSubKey, where);
  if (status != ERROR_SUCCESS) return status;
  // This must come before the op below, which calls back() and pop_back() on the path.
  if (where.path.empty()) return ERROR_ACCESS_DENIED;  // a root stays
  return Modify([&](Hive& hive, bool& changed) -> LSTATUS {
    const Text last = where.path.back();
    where.path.pop_back();
    // The walk goes to the parent because its map owns the key and the entry is removed there.
    // With withSubkeys true, the erase frees the whole branch.
    Key* parent = Walk(hive, where.root, where.path);
    Key* key = parent == nullptr ? nullptr : parent->Sub(last);
    if (key == nullptr) return ERROR_FILE_NOT_FOUND;
    if (!withSubkeys && !key->subkeys.empty()) return ERROR_ACCESS_DENIED;
    parent->subkeys.erase(Fold(last));
    changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&] { return DeleteKey(hKey, lpSubKey, false); });
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return Guarded([&] {
    // With a subkey named, that key goes together with everything below it. Without one, the code
    // below empties the key behind hKey but keeps it, so the handle stays usable and a root can be
    // cleared as well.
    if (lpSubKey != nullptr && lpSubKey[0] != 0) return DeleteKey(hKey, lpSubKey, true);
    HKEY__ where;
    const LSTATUS status = Locate(hKey, where);
    if (status != ERROR_SUCCESS) return status;
    return Modify([&](Hive& hive, bool& changed) -> LSTATUS {
      Key* key = Walk(hive, where.root, where.path);
      if (key == nullptr) return ERROR_KEY_DELETED;
      changed = !key->subkeys.empty() || !key->values.empty();
      key->subkeys.clear();
      key->values.clear();
      return ERROR_SUCCESS;
    });
  });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr) return ERROR_INVALID_PARAMETER;
  if (lpClass != nullptr && lpcchClass == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&] {
    HKEY__ where;
    const LSTATUS status = Locate(hKey, where);
    if (status != ERROR_SUCCESS) return status;
    if ((where.access & KEY_ENUMERATE_SUB_KEYS) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    return Read([&](Hive& hive) -> LSTATUS {
      Key* key = Walk(hive, where.root, where.path);
      if (key == nullptr) return ERROR_KEY_DELETED;
      // Each call loads the file anew, so an index means a position at that moment. After the key
      // at index 0 is deleted, the one that was at 1 is at 0; a loop that deletes as it goes
      // should keep asking for index 0.
      if (dwIndex >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
      auto it = key->subkeys.begin();
      std::advance(it, dwIndex);
      const LSTATUS copied = CopyName(it->second->name, lpName, lpcchName);
      if (copied != ERROR_SUCCESS) return copied;
      // Keys carry no class and no time here.
      if (lpcchClass != nullptr) {
        if (lpClass != nullptr && *lpcchClass > 0) lpClass[0] = 0;
        *lpcchClass = 0;
      }
      if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = FILETIME{0, 0};
      return ERROR_SUCCESS;
    });
  });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr) return ERROR_INVALID_PARAMETER;
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&] {
    HKEY__ where;
    const LSTATUS status = Locate(hKey, where);
    if (status != ERROR_SUCCESS) return status;
    if ((where.access & KEY_QUERY_VALUE) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    return Read([&](Hive& hive) -> LSTATUS {
      Key* key = Walk(hive, where.root, where.path);
      if (key == nullptr) return ERROR_KEY_DELETED;
      if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
      const Value& v = key->values[dwIndex];
      // The name is copied before the data, so *lpcchValueName already holds the name's length if
      // CopyData then returns ERROR_MORE_DATA. A caller must set it back to the buffer's size
      // before trying again: after "Flags" it is 5, and CopyName would refuse 5 for the same name.
      const LSTATUS copied = CopyName(v.name, lpValueName, lpcchValueName);
      if (copied != ERROR_SUCCESS) return copied;
      return CopyData(v, lpType, lpData, lpcbData);
    });
  });
}
