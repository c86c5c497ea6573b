#include "platform/FolderAction.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DesktopEntry.h"
#include "platform/ErrorCodes.h"
#include "platform/FileText.h"
#include "platform/XdgDirs.h"

namespace {

std::string RelativeFile(TFolderActionKind kind, const std::string& name)
{
    switch (kind) {
    case TFolderActionKind::KdeServiceMenu:
        return "kio/servicemenus/" + name + ".desktop";
    case TFolderActionKind::NemoAction:
        return "nemo/actions/" + name + ".nemo_action";
    case TFolderActionKind::None:
        break;
    }
    return {};
}

std::vector<std::string> DataDirs()
{
    std::vector<std::string> dirs;
    const char* env = std::getenv("XDG_DATA_DIRS");
    std::string list = env && *env ? env : "/usr/local/share:/usr/share";
    std::istringstream in(list);
    std::string dir;
    while (std::getline(in, dir, ':'))
        if (!dir.empty() && dir.front() == '/')
            dirs.push_back(dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir);
    return dirs;
}

bool FileExists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint32_t MakeDirs(const std::string& dir)
{
    for (size_t pos = 1; pos != std::string::npos;) {
        pos = dir.find('/', pos + 1);
        const std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return LastWinError();
    }
    return 0;
}

// A command line for the Exec key: KDE expands %f, Nemo %F, both also inside an argument.
std::string ExecLine(TFolderActionKind kind, std::vector<std::string> argv)
{
    const std::string code = kind == TFolderActionKind::KdeServiceMenu ? "%f" : "%F";
    for (auto& arg : argv) {
        std::string out;
        for (size_t i = 0; i < arg.size(); ++i) {
            if (arg.compare(i, 2, "%d") == 0) {
                out += '\x01';
                ++i;
            } else {
                out += arg[i];
            }
        }
        arg = out;
    }
    std::string line = QuoteExecLine(argv);
    std::string result;
    for (char c : line) {
        if (c == '\x01')
            result += code;
        else
            result += c;
    }
    return result;
}

} // namespace

TFolderActionKind CurrentFolderActionKind()
{
    const char* env = std::getenv("XDG_CURRENT_DESKTOP");
    std::istringstream in(env ? env : "");
    std::string item;
    while (std::getline(in, item, ':')) {
        if (item == "KDE")
            return TFolderActionKind::KdeServiceMenu;
        if (item == "X-Cinnamon" || item == "Cinnamon")
            return TFolderActionKind::NemoAction;
    }
    return TFolderActionKind::None;
}

std::string UserFolderActionFile(TFolderActionKind kind, const std::string& name)
{
    const std::string rel = RelativeFile(kind, name);
    return rel.empty() ? std::string() : XdgDataHome() + "/" + rel;
}

bool UserFolderActionExists(TFolderActionKind kind, const std::string& name)
{
    const std::string file = UserFolderActionFile(kind, name);
    return !file.empty() && FileExists(file);
}

bool MachineFolderActionExists(TFolderActionKind kind, const std::string& name)
{
    const std::string rel = RelativeFile(kind, name);
    if (rel.empty())
        return false;
    for (const auto& dir : DataDirs())
        if (FileExists(dir + "/" + rel))
            return true;
    return false;
}

uint32_t WriteFolderAction(TFolderActionKind kind, const std::string& name, const std::string& caption,
                           const std::string& icon, const std::vector<std::string>& argv)
{
    const std::string file = UserFolderActionFile(kind, name);
    if (file.empty())
        return WinError::ERROR_NOT_SUPPORTED;
    std::string text;
    const std::string exec = EscapeDesktopValue(ExecLine(kind, argv));
    if (kind == TFolderActionKind::KdeServiceMenu) {
        text = "[Desktop Entry]\nType=Service\nMimeType=inode/directory;\nActions=backupFolder;\n"
               "X-KDE-Priority=TopLevel\n\n[Desktop Action backupFolder]\nName=" +
               EscapeDesktopValue(caption) + "\nIcon=" + EscapeDesktopValue(icon) + "\nExec=" + exec + "\n";
    } else {
        text = "[Nemo Action]\nActive=true\nName=" + EscapeDesktopValue(caption) +
               "\nIcon-Name=" + EscapeDesktopValue(icon) + "\nExec=" + exec +
               "\nSelection=s\nExtensions=dir;\n";
    }
    if (uint32_t err = MakeDirs(file.substr(0, file.rfind('/'))))
        return err;
    if (uint32_t err = ReplaceFileContents(file, text))
        return err;
    // Service menus outside the system folders run only when they are executable.
    if (::chmod(file.c_str(), 0755) != 0)
        return LastWinError();
    return 0;
}

uint32_t RemoveFolderAction(TFolderActionKind kind, const std::string& name)
{
    const std::string file = UserFolderActionFile(kind, name);
    if (file.empty() || !FileExists(file))
        return 0;
    return ::unlink(file.c_str()) == 0 ? 0 : LastWinError();
}
