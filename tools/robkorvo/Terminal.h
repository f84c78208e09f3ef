#pragma once
// Output meant for a person at a terminal. A module may hold any byte, and a
// control character written raw to a terminal is a command to it (moving the
// cursor, clearing the screen, changing the title), so it is shown escaped
// there; files and pipes get the text as it is.
#include <cstdio>
#include <string>

bool IsTerminal(std::FILE* stream);
// The width of the terminal behind the stream, 80 when it cannot be told.
int TerminalColumns(std::FILE* stream);

// UTF-8 text with each control character (C0, DEL, C1) written \xHH, except
// line feed, tab, and a carriage return right before a line feed.
std::string EscapeControls(const std::string& utf8);
