#pragma once
// Reading a result that comes in pages: the lists (page by page until the
// answer says it was the last) and the module text (page by page while the
// controller's buffer is full). A list whose answers never end, or a text
// that changes between its pages, fails with a message instead of looping or
// joining pieces of two versions.
#include <windows.h>

#include <functional>
#include <string>

#include "RobKorvoModule.h"

// Elements one list page asks for.
constexpr LONG kPageSize = 10;
// Far more pages than any list has.
constexpr int kMostPages = 100000;
// A text read again from its start when the module changed while it was read.
constexpr int kTextAttempts = 5;

// One page of a list: sends the request with params (its mark and noOfElts
// set) and takes the page's elements; false with the session's failure.
using ListPage = std::function<bool(RobRetrievalParams& params)>;

enum class PagesEnd { Read, Failed, Stuck };

// Every page until one says it is the last. A page that is not the last and
// does not move the mark on would be asked again as it was: the list stops
// as Stuck with why naming the answer (what).
PagesEnd ReadListPages(const char* what, const ListPage& page, std::string& why);

// One page of text as the answer gave it.
struct CTextPage {
  RobPosExt range{};
  RobRetrievalStatus status = RobRetrievalStatus_OK;
  const OLECHAR* text = nullptr;
  size_t length = 0;
  ULONG cc = 0;
};

// Asks for the text of range (from its start on) into page; false with the
// session's failure. The page's text stays valid until the next call.
using TextPage = std::function<bool(const RobPosExt& range, CTextPage& page)>;
// Takes a page's text; start says the text begins again (the module changed).
// False stops the read (TextEnd::Stopped): the sink keeps its own reason.
using TextSink = std::function<bool(const OLECHAR* text, size_t length, bool start)>;

struct CTextRead {
  ULONG pages = 0;  // of the read that was kept
  size_t characters = 0;
  bool anyText = false;
  RobPos first{}, last{};
  RobRetrievalStatus status = RobRetrievalStatus_OK;
  ULONG cc = 0;
};

enum class TextEnd { Read, Failed, Changing, NoProgress, Stopped };

// The text of range, every page of one version of the module: when a page's
// change count differs from the first page's, the read starts over (at most
// kTextAttempts times, then Changing). A full page without text, or one
// that would not move on, ends as NoProgress.
TextEnd ReadTextPages(const RobPosExt& range, const TextPage& page, const TextSink& sink, CTextRead& read);
