#pragma once
// The player with a data folder of its own, playing through a private sound
// server with one null sink; what it would show the user is collected in
// m_shown. Test fixtures derive from it beside their GoogleTest base and call
// StartPlayer from SetUp and StopPlayer from TearDown.
#include "player/MoodConfigPlayer.h"

#include "tests/support/SoundServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace pd7::test {

class PlayerOnSoundServer {
protected:
    void StartPlayer(SoundServerKind kind, const char* folderPrefix)
    {
        m_dir = MakeTempFolder(folderPrefix);
        ASSERT_FALSE(m_dir.empty());
        m_server = std::make_unique<SoundServer>(kind, m_dir / "server");
        ASSERT_TRUE(m_server->Start()) << "the sound server did not start";
        m_config.LoadConfig((m_dir / "data").string());
        m_config.SetNotifier([this](const std::string& text, const std::string&) { m_shown.push_back(text); });
    }
    void StopPlayer()
    {
        m_config.StopMood();
        m_server.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::filesystem::path m_dir;
    std::unique_ptr<SoundServer> m_server;
    CMoodConfig m_config;
    std::vector<std::string> m_shown;
};

} // namespace pd7::test
