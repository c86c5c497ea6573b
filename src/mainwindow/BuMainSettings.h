#pragma once
// The program settings in the settings file: the [Config] keys of the settings record, the packed
// log-deletion value, and the dark-mode flag of the configuration file.

#include <cstdint>
#include <string>

#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"

// The built-in list of file types that are not compressed.
extern const char* const DefaultNoCompress;

// Reads the settings record's [Config] keys; missing keys keep the values in settings (the factory
// values). The stored list of uncompressed types is merged with the built-in one.
void ReadProgSettings(const TUnicodeIniFile& ini, TQvSettings& settings);
// Writes them. The folders are written by the caller (only those not fixed on the command line).
void WriteProgSettings(TUnicodeIniFile& ini, const TQvSettings& settings);

// [Config] ProtocolDelete: bits 0-11 Count, 12-15 Mode, bit 16 set for Auto 2.
TDateSelection UnpackLogDelete(int64_t value, TDateTime today);
int64_t PackLogDelete(const TDateSelection& selection);
// "$" and at least Digits upper-case hexadecimal digits.
std::string HexValue(int64_t value, int digits);

// [Config] DarkMode of the configuration file (true when missing or unreadable) and its writer
// (false when the file cannot be written).
bool ReadConfigDarkMode(const std::string& cfgFile);
bool WriteConfigDarkMode(const std::string& cfgFile, bool dark);

// The printer settings of the text viewer, section [Printer].
void ReadPrinterSection(const TUnicodeIniFile& ini, TPrinterSettings& printer);
void WritePrinterSection(TUnicodeIniFile& ini, const TPrinterSettings& printer);
