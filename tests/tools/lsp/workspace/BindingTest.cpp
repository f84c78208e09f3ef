// URIs to paths to module URLs, and paths back to URIs.
#include <gtest/gtest.h>

#include "tools/client/LocalFile.h"
#include "tools/lsp/workspace/Binding.h"
#include "tools/lsp/workspace/Uri.h"

namespace fs = std::filesystem;

namespace lsp {
namespace {

// Checks the mapping between the client's URIs, local paths and module URLs, in both directions.
// The URI tables go through PathOfUri and BindUri, single paths and renamed copies through
// BindPath, module URLs through BindUrl, and UriForPath closes the circle by writing a URI that
// PathOfUri must read back. The tests that bind start from MirrorOf, so a bound URL begins with
// /VC1/KORVO/, and each test changes only the layout, the task list or the copy map it is about.
// Root and expected path both pass through Expected, so they share one absolute form.
Settings MirrorOf(const fs::path& root) {
  Settings s;
  s.layout = Layout::Mirror;
  s.root = root;
  s.controller = "VC1";
  return s;
}

// The two empty strings mean different things. A row with a path but no url is a URI that can be
// read yet names no working copy, while a row with neither is a URI that gives no path at all.
struct UriRow {
  const char* root;
  const char* uri;
  const char* path;  // "" when no path is read
  const char* url;   // "" when not bound
};

// The longest name that still binds. One more letter, 64 in all, must be refused in
// NameLengthAndLayouts.
const std::string k63(63, 'n');

#ifdef _WIN32
// The drive letter may come in either case, with its colon plain or as %3A or %3a, and the path
// read has a capital C each time. A root written with a small c still binds. Another drive or a
// server share is read as a path but lies outside the root, so it has no url.
const UriRow kUriRows[] = {
    {"C:\\Users\\u\\cell", "file:///c%3A/Users/u/cell/T_ROB1/MainModule.korvo",
     "C:\\Users\\u\\cell\\T_ROB1\\MainModule.korvo", "/VC1/KORVO/T_ROB1/MainModule"},
    {"C:\\Users\\u\\cell", "file:///C:/Users/u/cell/T_ROB1/MainModule.korvo",
     "C:\\Users\\u\\cell\\T_ROB1\\MainModule.korvo", "/VC1/KORVO/T_ROB1/MainModule"},
    {"c:\\Users\\u\\cell", "file:///C%3a/Users/u/cell/T_ROB1/MainModule.korvo",
     "C:\\Users\\u\\cell\\T_ROB1\\MainModule.korvo", "/VC1/KORVO/T_ROB1/MainModule"},
    {"C:\\Users\\u\\cell", "file:///D:/Users/u/cell/T_ROB1/MainModule.korvo",
     "D:\\Users\\u\\cell\\T_ROB1\\MainModule.korvo", ""},
    {"C:\\Users\\u\\cell", "file://server/share/cell/T_ROB1/MainModule.korvo",
     "\\\\server\\share\\cell\\T_ROB1\\MainModule.korvo", ""},
};
#else
// Without drives, "c%3A" is just a folder named "c:", read in lower case and outside the root. A
// host other than localhost gives no path here, and a backslash is an ordinary character of the
// file name, which then is no module name.
const UriRow kUriRows[] = {
    {"/home/u/cell", "file:///c%3A/Users/u/cell/T_ROB1/MainModule.korvo", "/c:/Users/u/cell/T_ROB1/MainModule.korvo",
     ""},
    {"/home/u/cell", "file://server/home/u/cell/T_ROB1/MainModule.korvo", "", ""},
    {"/home/u/cell", "file:///home/u/cell/T_ROB1/Main\\Module.korvo", "/home/u/cell/T_ROB1/Main\\Module.korvo", ""},
};
#endif

// Rows of paths in the POSIX form: on Windows they are on the current drive.
const UriRow kPortableRows[] = {
    {"/home/u/cell", "file:///home/u/cell/T_ROB1/MainModule.korvo", "/home/u/cell/T_ROB1/MainModule.korvo",
     "/VC1/KORVO/T_ROB1/MainModule"},
    {"/home/u/cell", "FILE://localhost/home/u/cell/T_ROB1/MainModule.korvo", "/home/u/cell/T_ROB1/MainModule.korvo",
     "/VC1/KORVO/T_ROB1/MainModule"},
    {"/home/u/cell/", "file:/home/u/cell/T_ROB1/Main%4dodule.korvo", "/home/u/cell/T_ROB1/MainModule.korvo",
     "/VC1/KORVO/T_ROB1/MainModule"},
    {"/home/u/cell", "file:///home/u/cell/t_rob1/mainmodule.korvo", "/home/u/cell/t_rob1/mainmodule.korvo",
     "/VC1/KORVO/t_rob1/mainmodule"},
    {"/home/u/cell", "file:///home/u/cell/T_ROB1/../T_ROB2/Station.korvo", "/home/u/cell/T_ROB2/Station.korvo",
     "/VC1/KORVO/T_ROB2/Station"},
    {"/home/u/my cell", "file:///home/u/my%20cell/T_ROB1/Cell%2DData.korvo", "/home/u/my cell/T_ROB1/Cell-Data.korvo",
     ""},
    {"/home/u/my cell", "file:///home/u/my%20cell/T_ROB1/CellData.korvo#x", "/home/u/my cell/T_ROB1/CellData.korvo",
     "/VC1/KORVO/T_ROB1/CellData"},
    {"/home/u/cell", "file:///home/u/cell/.robkorvo-lsp/controller/T_ROB1/MainModule.korvo",
     "/home/u/cell/.robkorvo-lsp/controller/T_ROB1/MainModule.korvo", ""},
    {"/home/u/cell", "file:///home/u/cell/.robkorvo-lsp/MainModule.korvo",
     "/home/u/cell/.robkorvo-lsp/MainModule.korvo", ""},
    {"/home/u/cell", "file:///home/u/cell/T_ROB1/MainModule.txt", "/home/u/cell/T_ROB1/MainModule.txt", ""},
    {"/home/u/cell", "file:///home/u/cell/T_ROB1/.korvo", "/home/u/cell/T_ROB1/.korvo", ""},
    {"/home/u/cell", "file:///home/u/cell/MainModule.korvo", "/home/u/cell/MainModule.korvo", ""},
    {"/home/u/cell", "file:///home/u/cell/T_ROB1/sub/M.korvo", "/home/u/cell/T_ROB1/sub/M.korvo", ""},
    {"/home/u/cell", "file:///home/u/cell/T_ROB1/CON.korvo", "/home/u/cell/T_ROB1/CON.korvo", ""},
    {"/home/u/cell", "file:///home/u/cell/lpt1/M.korvo", "/home/u/cell/lpt1/M.korvo", ""},
    {"/home/u/cell", "file:///home/u/cellar/T_ROB1/M.korvo", "/home/u/cellar/T_ROB1/M.korvo", ""},
    {"/home/u/cell", "file:///home/u/cell/../x/T_ROB1/M.korvo", "/home/u/x/T_ROB1/M.korvo", ""},
    {"/home/u/cell", "file:///home/u/cell/T_ROB1/Main%zzModule.korvo", "", ""},
    {"/home/u/cell", "file:///home/u/cell/T_ROB1/Main%0", "", ""},
    {"/home/u/cell", "file:///home/u/cell/T_ROB1/M%00.korvo", "", ""},
    {"/home/u/cell", "untitled:Untitled-1", "", ""},
    {"/home/u/cell", "git:/home/u/cell/T_ROB1/MainModule.korvo", "", ""},
    {"/home/u/cell", "file:relative/T_ROB1/M.korvo", "", ""},
};

// On Windows a row such as "/home/u/cell" gets the current drive from absolute. The normal form
// then folds ".." by text alone, without asking the disk: "/home/u/cell/../x" becomes "/home/u/x",
// so the folders need not exist.
fs::path Expected(const char* path) {
  std::error_code ec;
  return fs::absolute(LocalPath(path), ec).lexically_normal();
}

// Reading the path and binding it are checked apart, so a failing row shows which of the two steps
// broke. The test on the first character turns "" into false and any other string into true.
void CheckRow(const UriRow& row) {
  SCOPED_TRACE(row.uri);
  std::string why;
  const auto path = PathOfUri(row.uri, why);
  EXPECT_EQ(path.has_value(), *row.path != 0) << why;
  if (path) EXPECT_EQ(*path, Expected(row.path));
  const Binding b = BindUri(row.uri, MirrorOf(Expected(row.root)));
  EXPECT_EQ(b.bound, *row.url != 0) << b.why;
  EXPECT_EQ(b.url, row.url);
  // The reason is filled exactly when the binding fails: a refusal without a reason fails here,
  // and so does a bound result that carries one.
  EXPECT_EQ(b.bound, b.why.empty());
  if (b.bound) EXPECT_EQ(b.path, Expected(row.path));
}

// The portable rows also cover the escapes. "%4d" is read as M and binds, "%2D" becomes a hyphen
// and gives a path whose name does not bind, and "%zz", a cut-off "%0" and "%00" give no path at
// all.
TEST(BindingTest, UriTable) {
  for (const UriRow& row : kUriRows) CheckRow(row);
  for (const UriRow& row : kPortableRows) CheckRow(row);
}

TEST(BindingTest, NameLengthAndLayouts) {
  const fs::path root = Expected("/w");
  Settings mirror = MirrorOf(root);
  EXPECT_TRUE(BindPath(root / "T" / (k63 + ".korvo"), mirror).bound);
  // The extra n before the extension makes the name 64 characters long.
  EXPECT_FALSE(BindPath(root / "T" / (k63 + "n.korvo"), mirror).bound);
  Settings folder = mirror;
  // In a controller folder the modules are .txt files, so the extension that binds in a mirror is
  // refused here and the other way round.
  folder.layout = Layout::ControllerFolder;
  EXPECT_EQ(BindPath(root / "T" / "M.txt", folder).url, "/VC1/KORVO/T/M");
  EXPECT_FALSE(BindPath(root / "T" / "M.korvo", folder).bound);
  Settings none = mirror;
  // The same path binds under the mirror layout; with no layout nothing of it is looked at as a
  // copy.
  none.layout = Layout::None;
  EXPECT_FALSE(BindPath(root / "T" / "M.korvo", none).bound);
  // Once the list names a task, the folders of other tasks stop binding, even where the path has
  // the right shape.
  mirror.tasks = {"T_ROB2"};
  EXPECT_FALSE(BindPath(root / "T_ROB1" / "M.korvo", mirror).bound);
  EXPECT_TRUE(BindPath(root / "T_ROB2" / "M.korvo", mirror).bound);
}

// A URL may go deeper than the module: the one ending in "trayColumns" leads to the file of
// CellData. Controller and KORVO must match, the controller in its exact case, and both a task and
// a module are needed. "T-1" fails as a name, and a URL without its leading slash is refused.
TEST(BindingTest, UrlsToWorkingCopies) {
  const fs::path root = Expected("/w");
  const Settings s = MirrorOf(root);
  const struct {
    const char* url;
    const char* path;  // below the root; "" when not bound
  } rows[] = {
      {"/VC1/KORVO/T_ROB1/CellData", "T_ROB1/CellData.korvo"},
      {"/VC1/KORVO/T_ROB1/CellData/trayColumns", "T_ROB1/CellData.korvo"},
      {"/VC2/KORVO/T_ROB1/CellData", ""},
      {"/vc1/KORVO/T_ROB1/CellData", ""},
      {"/VC1/OTHER/T_ROB1/CellData", ""},
      {"/VC1/KORVO/T_ROB1", ""},
      {"/VC1/KORVO/T_ROB1/", ""},
      {"/VC1/KORVO/T-1/M", ""},
      {"/C/KORVO/x", ""},
      {"VC1/KORVO/T/M", ""},
      {"", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    const Binding b = BindUrl(row.url, s);
    EXPECT_EQ(b.bound, *row.path != 0) << b.why;
    // The rows are written with forward slashes; the normal form turns them into the platform's
    // separators before the comparison.
    if (b.bound) EXPECT_EQ(b.path, (root / LocalPath(row.path)).lexically_normal());
  }
}

// A copy whose module the controller renamed: the sidecar's copies decide
// before the file name, both ways, and no module gets two copies.
TEST(BindingTest, RenamedCopiesComeBeforeFileNames) {
  const fs::path root = Expected("/w");
  const Settings s = MirrorOf(root);
  // The key is the file as task and name, the value the module that file writes. Here T/Old.korvo
  // holds module New.
  const CopyMap copies = {{"T/Old", "T/New"}};
  const struct {
    const char* path;  // below the root
    const char* url;   // "" when not bound
  } paths[] = {
      {"T/Old.korvo", "/VC1/KORVO/T/New"},
      {"T/New.korvo", ""},  // the module is written by T/Old.korvo
      {"T/Other.korvo", "/VC1/KORVO/T/Other"},
      {"U/Old.korvo", "/VC1/KORVO/U/Old"},
  };
  // T/New.korvo must stay unbound, or two files would write the same module. U/Old.korvo keeps its
  // own name because the map's key includes the task.
  for (const auto& row : paths) {
    SCOPED_TRACE(row.path);
    const Binding b = BindPath(root / LocalPath(row.path), s, copies);
    EXPECT_EQ(b.url, row.url) << b.why;
    EXPECT_EQ(b.bound, *row.url != 0);
  }
  // Seen from the controller's side, the binding carries the module's name and not the file's: url
  // T/New gives module "New" with path T/Old.korvo. T/Old has no file left, since the one of that
  // name belongs to New.
  const struct {
    const char* url;
    const char* path;  // below the root; "" when not bound
    const char* module;
  } urls[] = {
      {"/VC1/KORVO/T/New", "T/Old.korvo", "New"},
      {"/VC1/KORVO/T/New/aSymbol", "T/Old.korvo", "New"},
      {"/VC1/KORVO/T/Old", "", ""},  // its file writes T/New
      {"/VC1/KORVO/T/Other", "T/Other.korvo", "Other"},
  };
  for (const auto& row : urls) {
    SCOPED_TRACE(row.url);
    const Binding b = BindUrl(row.url, s, copies);
    EXPECT_EQ(b.bound, *row.path != 0) << b.why;
    EXPECT_EQ(b.module, row.module);
    if (b.bound) EXPECT_EQ(b.path, (root / LocalPath(row.path)).lexically_normal());
  }
}

// StyleOfUri takes the way of writing a drive from a URI the client sent: "c%3A" asks for a small
// letter and an escaped colon, "C:" for a capital and a plain one. Only the style is taken over,
// so a client URI on drive d still gives "c:" for a path on C. Other characters are escaped byte
// by byte in UTF-8, so é becomes %C3%A9.
TEST(BindingTest, UrisForPathsInTheClientsStyle) {
  const struct {
    const char* clientUri;
    const char* path;
    const char* uri;
  } rows[] = {
#ifdef _WIN32
      {"file:///c%3A/x", "C:\\Users\\u\\cell\\T\\M.korvo", "file:///c%3A/Users/u/cell/T/M.korvo"},
      {"file:///C:/x", "C:\\Users\\u\\T\\M.korvo", "file:///C:/Users/u/T/M.korvo"},
      {"file:///d:/x", "C:\\a b\\M.korvo", "file:///c:/a%20b/M.korvo"},
      {"file:///C:/x", "\\\\server\\share\\T\\M.korvo", "file://server/share/T/M.korvo"},
#else
      {"file:///home/x", "/home/u/my cell/T_ROB1/M.korvo", "file:///home/u/my%20cell/T_ROB1/M.korvo"},
      {"file:///home/x", "/w/a:b/%#?\xc3\xa9.korvo", "file:///w/a:b/%25%23%3F%C3%A9.korvo"},
      {"file:///c%3A/x", "/w/a:b", "file:///w/a%3Ab"},
#endif
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const std::string uri = UriForPath(LocalPath(row.path), StyleOfUri(row.clientUri));
    EXPECT_EQ(uri, row.uri);
    // The way back guards the escaping: a "%", "#" or "?" left plain in the URI would be read as
    // an escape or end the path early, and another file would come out.
    std::string why;
    EXPECT_EQ(PathOfUri(uri, why), Expected(row.path)) << why;
  }
}

}  // namespace
}  // namespace lsp
