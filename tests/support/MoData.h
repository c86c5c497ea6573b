#pragma once
// A message catalogue made in memory, for tests that switch the program's language.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The .mo bytes (little-endian) of a catalogue with the given msgid/translation pairs.
inline std::string MoData(const std::vector<std::pair<std::string, std::string>>& entries)
{
    const uint32_t n = static_cast<uint32_t>(entries.size());
    std::string head, strings;
    auto put = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    const uint32_t origTable = 28, transTable = origTable + 8 * n, data = transTable + 8 * n;
    put(head, 0x950412de);
    put(head, 0);
    put(head, n);
    put(head, origTable);
    put(head, transTable);
    put(head, 0);
    put(head, data);
    std::string orig, trans;
    for (const auto& e : entries) {
        put(orig, static_cast<uint32_t>(e.first.size()));
        put(orig, data + static_cast<uint32_t>(strings.size()));
        strings += e.first + '\0';
    }
    for (const auto& e : entries) {
        put(trans, static_cast<uint32_t>(e.second.size()));
        put(trans, data + static_cast<uint32_t>(strings.size()));
        strings += e.second + '\0';
    }
    return head + orig + trans + strings;
}
