#include "mainwindow/AppList.h"

#include <utility>

#include "foundation/XlFileUtils.h"

std::string AppKey(int index)
{
    std::string digits = std::to_string(index);
    if (digits.size() < 2)
        digits.insert(digits.begin(), '0');
    return "App" + digits;
}

int TAppList::AddApp(const std::string& desc, const std::string& appPath)
{
    FItems.push_back({desc, appPath});
    return Count() - 1;
}

void TAppList::Delete(int index)
{
    if (index >= 0 && index < Count())
        FItems.erase(FItems.begin() + index);
}

void TAppList::Exchange(int a, int b)
{
    std::swap(FItems.at(static_cast<size_t>(a)), FItems.at(static_cast<size_t>(b)));
}

void TAppList::LoadFromIni(const TUnicodeIniFile& ini, const std::string& section)
{
    FItems.clear();
    const int count = ini.ReadInteger(section, "Count", 0);
    for (int i = 0; i < count && i < 10000; ++i) {
        const std::string value = ini.ReadString(section, AppKey(i), "");
        const size_t bar = value.find('|');
        if (value.empty() || bar == std::string::npos)
            continue;
        const std::string caption = value.substr(0, bar);
        const std::string path = value.substr(bar + 1);
        if (!caption.empty() && XlFileExists(path))
            AddApp(caption, path);
    }
}

bool TAppList::LoadFromIni(const std::string& fileName, const std::string& section)
{
    if (!XlFileExists(fileName))
        return false;
    LoadFromIni(TUnicodeIniFile::CreateForRead(fileName), section);
    return true;
}

void TAppList::SaveToIni(TUnicodeIniFile& ini, const std::string& section) const
{
    ini.WriteInteger(section, "Count", Count());
    for (int i = 0; i < Count(); ++i)
        ini.WriteString(section, AppKey(i),
                        FItems[static_cast<size_t>(i)].Caption + "|" +
                            FItems[static_cast<size_t>(i)].AppPath);
}

void TAppList::SaveToIni(const std::string& fileName, const std::string& section) const
{
    auto ini = TUnicodeIniFile::CreateForWrite(fileName, false);
    SaveToIni(ini, section);
    ini.UpdateFile();
}
