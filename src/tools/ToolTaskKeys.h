#pragma once
// What the restore, verify and cleanup task files share: the file's program lines, the mail report
// keys and the user account the run logs on with.

#include <string>

#include "backup/BuMailDlg.h"
#include "foundation/IniFileUtils.h"

// A tool task file being written gets the lines that name the program and its version.
void WriteToolTaskProgram(TUnicodeIniFile& ini);

// The mail report (section's "SendMail", off unless a server and recipients are set, and [Mail]) and
// the user account ([User]).
void ReadToolMailAndUser(const TMemIniFile& ini, const char* section, TMailMode& mode, TMailData& mail,
                         std::string& account, std::string& password);
void WriteToolMailAndUser(TMemIniFile& ini, const char* section, TMailMode mode, const TMailData& mail,
                          const std::string& account, const std::string& password);
