#pragma once
// The settings half of the program's configuration object: the hotkey of
// each mood, the volume, the hotkey switch and the top-most flag, kept in
// "pd7config.ini" in the data folder. The player half (player/) derives from
// this class. Everything here runs on the main thread; the file's physical
// writes happen on a background writer (see BackgroundFileWriter).
#include "settings/ProfileFile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace pd7 {

// Mood id -> hotkey value (modifiers in the high 16 bits: 1 Alt, 2 Ctrl,
// 4 Shift; the Windows virtual-key code in the low 16 bits). Values are never
// 0; iteration is in ascending mood id.
using HotKeyTable = std::map<std::uint32_t, std::int32_t>;

// Where LoadConfig found the settings.
enum class SettingsSource {
    File,           // read from an existing file
    FirstRun,       // no file: defaults, written as a new file
    MemoryOnly,     // no data folder: defaults, nothing is written
    UnreadableFile, // a file that cannot be read: read as an empty file, left alone
};

class CMoodConfigSettings {
public:
    static constexpr const char* kFileName = "pd7config.ini";
    static constexpr int kConstructedVolume = 50;
    static constexpr int kDefaultVolume = 76;

    CMoodConfigSettings() = default;
    CMoodConfigSettings(const CMoodConfigSettings&) = delete;
    CMoodConfigSettings& operator=(const CMoodConfigSettings&) = delete;

    // Reads the settings file in dataFolder, or creates it with the first-run
    // defaults. An empty dataFolder keeps the settings in memory for the run.
    SettingsSource LoadConfig(const std::string& dataFolder);
    // Reads the settings file in dataFolder as LoadConfig would, but writes,
    // creates and removes nothing: a missing or unreadable file leaves the
    // first-run defaults in the members.
    SettingsSource InspectConfig(const std::string& dataFolder);
    // Parses the file into the members.
    void ReadConfig();
    // Writes the hotkey table and the three "Config" keys as one replacement
    // of the file. False when nothing could be handed on to be written.
    bool SaveConfig();

    std::int32_t GetHotKey(std::uint32_t moodId) const;
    // A nonzero value is set and saved; 0 removes the mood's hotkey and saves,
    // or, when the mood has none, does nothing at all.
    void SetHotKey(std::uint32_t moodId, std::int32_t hotKey);
    // True when a mood other than moodId holds exactly hotKey (never for 0).
    bool IsHotKeyUsed(std::int32_t hotKey, std::uint32_t moodId) const;

    // Store the value and write its one key alone, as the volume slider and
    // the hotkey switch do.
    void WriteVolume(int volume);
    void WriteEnableHotKey(bool enabled);
    // Where the moods play: "card" (follow the card; also what a file
    // without the key reads as), "default", or an output's server name.
    void WriteOutputChoice(const std::string& choice);
    const std::string& OutputChoice() const { return m_outputChoice; }

    const std::string& IniPath() const { return m_iniPath; }
    const HotKeyTable& HotKeys() const { return m_hotKeys; }
    bool HotKeysEnabled() const { return m_enableHotKey != 0; }
    int Volume() const { return m_volume; }
    int TopMost() const { return m_topMost; }

    // Waits until every write handed on so far has reached the disk (tests,
    // and the program's exit, which also happens on destruction).
    bool FlushWrites(std::uint32_t timeoutMs);
    // After FlushWrites: false when the file could not take what was
    // written since LoadConfig (a read-only folder, a full disk, an
    // unreadable file that is never replaced), so a command can say so.
    bool WritesSaved() const;

protected:
    void SetFirstRunDefaults();

    std::string m_iniPath;
    bool m_writeRefused = false; // a write the file did not take since LoadConfig
    int m_enableHotKey = 0;
    HotKeyTable m_hotKeys;
    int m_volume = kConstructedVolume;
    int m_topMost = 0;
    std::string m_outputChoice;

private:
    std::optional<ProfileFile> m_file; // empty while the settings live in memory only
};

} // namespace pd7
