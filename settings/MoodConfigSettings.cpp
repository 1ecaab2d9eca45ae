#include "settings/MoodConfigSettings.h"

#include "settings/AtomicFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

namespace pd7 {

namespace {

constexpr const char* kHotKeySection = "HotKey";
constexpr const char* kCountKey = "count";
constexpr const char* kConfigSection = "Config";
constexpr const char* kVolumeKey = "Volume";
constexpr const char* kTopMostKey = "TopMost";
constexpr const char* kEnableHotKeyKey = "EnableHotKey";
// Ours alone: the Windows program reads no such key.
constexpr const char* kOutputKey = "Output";

// First run: the first eight moods of the first page get the numeric-keypad
// keys 1 to 8 (VK_NUMPAD1 = 0x61), without modifiers.
constexpr std::uint32_t kFirstDefaultMood = 3600;
constexpr std::int32_t kFirstDefaultKey = 0x61;
constexpr int kDefaultHotKeyCount = 8;

// A hotkey entry as the Windows program stores it: mood id, then value,
// each 32-bit little-endian.
using HotKeyRecord = std::array<std::uint8_t, 8>;

HotKeyRecord EncodeRecord(std::uint32_t moodId, std::int32_t hotKey)
{
    HotKeyRecord r{};
    const auto value = static_cast<std::uint32_t>(hotKey);
    for (int i = 0; i < 4; ++i) {
        r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(moodId >> (8 * i));
        r[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return r;
}

std::pair<std::uint32_t, std::int32_t> DecodeRecord(const HotKeyRecord& r)
{
    std::uint32_t moodId = 0;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        moodId = (moodId << 8) | r[static_cast<std::size_t>(i)];
        value = (value << 8) | r[static_cast<std::size_t>(4 + i)];
    }
    return {moodId, static_cast<std::int32_t>(value)};
}

// An entry key as the Windows program names it: plain decimal, no sign, no
// leading zeros (the lookup of "7" does not find "07").
std::optional<std::uint32_t> EntryIndex(const std::string& key)
{
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
    std::uint64_t index = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
    if (ec != std::errc{} || end != key.data() + key.size() || index > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(index);
}

} // namespace

void CMoodConfigSettings::SetFirstRunDefaults()
{
    m_hotKeys.clear();
    for (int i = 0; i < kDefaultHotKeyCount; ++i)
        m_hotKeys[kFirstDefaultMood + static_cast<std::uint32_t>(i)] = kFirstDefaultKey + i;
    m_topMost = 0;
    m_volume = kDefaultVolume;
    m_enableHotKey = 1;
    m_outputChoice.clear();
}

SettingsSource CMoodConfigSettings::LoadConfig(const std::string& dataFolder)
{
    m_file.reset();
    m_writeRefused = false;
    if (dataFolder.empty()) {
        m_iniPath.clear();
        SetFirstRunDefaults();
        return SettingsSource::MemoryOnly;
    }
    m_iniPath = dataFolder.back() == '/' ? dataFolder + kFileName : dataFolder + "/" + kFileName;
    m_file.emplace(m_iniPath, ProfileFile::WriteMode::Background);
    RemoveStaleTemporaries(m_iniPath);
    switch (m_file->Refresh()) {
    case ProfileFileState::Readable:
        ReadConfig();
        return SettingsSource::File;
    case ProfileFileState::Missing:
        // The Windows program creates the file with its byte-order mark and
        // then saves; here the save writes the mark with the rest, in one
        // replacement. A folder we cannot write to leaves us on the defaults.
        SetFirstRunDefaults();
        SaveConfig();
        return SettingsSource::FirstRun;
    case ProfileFileState::Unreadable:
        break;
    }
    // A file that is there but cannot be read (no permission, an I/O error,
    // not a file at all) is the user's, not a first run: it reads as an
    // empty file would, so no hotkeys are grabbed system-wide behind the
    // user's back, and it is never replaced.
    ReadConfig();
    return SettingsSource::UnreadableFile;
}

SettingsSource CMoodConfigSettings::InspectConfig(const std::string& dataFolder)
{
    m_file.reset();
    m_writeRefused = false;
    m_iniPath.clear();
    SetFirstRunDefaults();
    if (dataFolder.empty()) return SettingsSource::MemoryOnly;
    m_iniPath = dataFolder.back() == '/' ? dataFolder + kFileName : dataFolder + "/" + kFileName;
    // Immediate mode: no writer thread, and nothing is written unless asked.
    m_file.emplace(m_iniPath, ProfileFile::WriteMode::Immediate);
    switch (m_file->Refresh()) {
    case ProfileFileState::Readable: ReadConfig(); return SettingsSource::File;
    case ProfileFileState::Missing: return SettingsSource::FirstRun;
    case ProfileFileState::Unreadable: break;
    }
    return SettingsSource::UnreadableFile;
}

void CMoodConfigSettings::ReadConfig()
{
    if (!m_file) return;
    m_file->Refresh(); // an unreadable file leaves an empty document
    const ProfileDocument& doc = m_file->Document();

    // The Windows program asks for "0" .. "count - 1" one by one; a
    // hand-edited count of two billion would make that loop run for minutes.
    // Asking only for the entries that exist gives the same table.
    const int count = doc.GetInt(kHotKeySection, kCountKey, 0);
    std::vector<std::uint32_t> indices;
    for (const std::string& key : doc.KeyNames(kHotKeySection)) {
        auto index = EntryIndex(key);
        if (index && static_cast<std::int64_t>(*index) < count) indices.push_back(*index);
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());

    m_hotKeys.clear();
    for (std::uint32_t index : indices) {
        HotKeyRecord record{};
        if (!doc.GetStruct(kHotKeySection, std::to_string(index), record)) continue;
        auto [moodId, hotKey] = DecodeRecord(record);
        if (hotKey != 0) m_hotKeys[moodId] = hotKey; // a later entry of the same mood wins
    }

    m_volume = doc.GetInt(kConfigSection, kVolumeKey, kDefaultVolume);
    m_topMost = doc.GetInt(kConfigSection, kTopMostKey, 0);
    m_enableHotKey = doc.GetInt(kConfigSection, kEnableHotKeyKey, 0);
    m_outputChoice = doc.GetString(kConfigSection, kOutputKey, "");
}

bool CMoodConfigSettings::SaveConfig()
{
    if (!m_file) return false;
    return m_file->Update([this](ProfileDocument& doc) {
        doc.DeleteSection(kHotKeySection);
        doc.WriteInt(kHotKeySection, kCountKey, static_cast<int>(m_hotKeys.size()));
        int k = 0;
        for (const auto& [moodId, hotKey] : m_hotKeys)
            doc.WriteStruct(kHotKeySection, std::to_string(k++), EncodeRecord(moodId, hotKey));
        doc.WriteInt(kConfigSection, kVolumeKey, m_volume);
        doc.WriteInt(kConfigSection, kTopMostKey, m_topMost);
        doc.WriteInt(kConfigSection, kEnableHotKeyKey, m_enableHotKey);
    });
}

std::int32_t CMoodConfigSettings::GetHotKey(std::uint32_t moodId) const
{
    auto it = m_hotKeys.find(moodId);
    return it == m_hotKeys.end() ? 0 : it->second;
}

void CMoodConfigSettings::SetHotKey(std::uint32_t moodId, std::int32_t hotKey)
{
    if (hotKey != 0) {
        m_hotKeys[moodId] = hotKey;
    } else if (m_hotKeys.erase(moodId) == 0) {
        return;
    }
    SaveConfig();
}

bool CMoodConfigSettings::IsHotKeyUsed(std::int32_t hotKey, std::uint32_t moodId) const
{
    if (hotKey == 0) return false;
    return std::any_of(m_hotKeys.begin(), m_hotKeys.end(),
                       [&](const auto& entry) { return entry.first != moodId && entry.second == hotKey; });
}

void CMoodConfigSettings::WriteVolume(int volume)
{
    m_volume = volume;
    if (m_file && !m_file->Update([&](ProfileDocument& doc) { doc.WriteInt(kConfigSection, kVolumeKey, volume); }))
        m_writeRefused = true;
}

void CMoodConfigSettings::WriteEnableHotKey(bool enabled)
{
    m_enableHotKey = enabled ? 1 : 0;
    if (m_file &&
        !m_file->Update([&](ProfileDocument& doc) { doc.WriteInt(kConfigSection, kEnableHotKeyKey, m_enableHotKey); }))
        m_writeRefused = true;
}

void CMoodConfigSettings::WriteOutputChoice(const std::string& choice)
{
    m_outputChoice = choice;
    if (m_file && !m_file->Update([&](ProfileDocument& doc) { doc.WriteString(kConfigSection, kOutputKey, choice); }))
        m_writeRefused = true;
}

bool CMoodConfigSettings::FlushWrites(std::uint32_t timeoutMs)
{
    return !m_file || m_file->Flush(timeoutMs);
}

bool CMoodConfigSettings::WritesSaved() const
{
    return !m_file || (!m_writeRefused && m_file->LastWriteLanded());
}

} // namespace pd7
