#pragma once
// The user's list of utility programs that the main window's "Utilities" menu offers: caption and
// program of each entry, kept in a section of the settings file (Count, App00, App01, … with
// caption + "|" + program).

#include <string>
#include <vector>

#include "foundation/IniFileUtils.h"

struct TAppDesc
{
    std::string Caption;
    std::string AppPath;
};

class TAppList
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const TAppDesc& operator[](int index) const { return FItems.at(static_cast<size_t>(index)); }
    TAppDesc& operator[](int index) { return FItems.at(static_cast<size_t>(index)); }
    const std::vector<TAppDesc>& Items() const { return FItems; }
    void Assign(const TAppList& other) { FItems = other.FItems; }
    void Clear() { FItems.clear(); }
    // Appends an entry; returns its index.
    int AddApp(const std::string& desc, const std::string& appPath);
    void Delete(int index);
    // Exchanges the entries at a and b (both must exist).
    void Exchange(int a, int b);

    // Entries without a caption or whose program is gone are not loaded.
    void LoadFromIni(const TUnicodeIniFile& ini, const std::string& section);
    // False when the file does not exist.
    bool LoadFromIni(const std::string& fileName, const std::string& section);
    void SaveToIni(TUnicodeIniFile& ini, const std::string& section) const;
    void SaveToIni(const std::string& fileName, const std::string& section) const;

private:
    std::vector<TAppDesc> FItems;
};

// "App" and the index as at least two digits.
std::string AppKey(int index);
