#include "tools/ToolTaskKeys.h"

#include "backup/TaskFileReader.h"
#include "foundation/InitProg.h"

namespace {
constexpr const char* UserSection = "User";
}

void WriteToolTaskProgram(TUnicodeIniFile& ini)
{
    ini.EraseSection("Global");
    ini.WriteProgramInfo("Program", "Vastrel");
    ini.WriteProgramInfo("Version", ProgVersion);
}

void ReadToolMailAndUser(const TMemIniFile& ini, const char* section, TMailMode& mode, TMailData& mail,
                         std::string& account, std::string& password)
{
    ReadMailData(ini, "Mail", mail);
    const int stored = ini.ReadInteger(section, "SendMail", mmNone);
    const bool ready = !mail.SMTP.empty() && !mail.Recipients.empty();
    mode = ready && stored >= mmNone && stored <= mmError ? static_cast<TMailMode>(stored) : mmNone;
    account = ini.ReadString(UserSection, "Username", "");
    password.clear();
    bool ok = true;
    if (!account.empty())
        password = taskfile::DecodePasswordText(ini.ReadString(UserSection, "Password", ""), ok);
}

void WriteToolMailAndUser(TMemIniFile& ini, const char* section, TMailMode mode, const TMailData& mail,
                          const std::string& account, const std::string& password)
{
    ini.WriteInteger(section, "SendMail", mode);
    WriteMailData(ini, "Mail", mail);
    ini.EraseSection(UserSection);
    ini.WriteString(UserSection, "Username", account);
    ini.WriteString(UserSection, "Password",
                    password.empty() ? std::string() : taskfile::EncodePasswordText(password));
}
