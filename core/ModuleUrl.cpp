/*
 * Splits a module URL into its names, filling url only when all three were read.
 */
#include "core/ModuleUrl.h"

#include "base/wire/Scanner.h"

bool ParseModuleUrl(const OLECHAR* text, size_t length, CModuleUrl& url) {
  OLECHAR controller[64];
  OLECHAR task[64];
  OLECHAR module[64];
  size_t consumed = 0;
  // For /C1/KORVO/T1/M1/x the names are C1, T1 and M1, and consumed is 15.
  const int read = WireScan(std::basic_string_view<OLECHAR>(text, length),
                            WIRE_SCAN_FORMAT("/%63[^/]/KORVO/%63[^/]/%63[^/]%n"), controller, task, module, &consumed);
  if (read < 3) return false;
  url.controller = controller;
  url.task = task;
  url.module = module;
  url.consumed = consumed;
  return true;
}
