#pragma once
// The tray menu's "播放设备" submenu: "默认输出", then the sound server's
// outputs by their description, the card's first and marked as the card,
// the one the next mood would play on checked. The menu keeps what each of
// its commands stands for until the user has chosen.
#include "player/OutputChoice.h"
#include "player/OutputList.h"

#include <optional>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace pd7 {

class OutputMenu {
public:
    static constexpr const char* kTitle = "播放设备";
    static constexpr const char* kDefaultText = "默认输出";
    static constexpr const char* kCardMark = "（PD7声卡）";
    static constexpr int kFirstCommand = 300;
    static constexpr int kMaxOutputs = 64;

    // Adds the submenu to `menu` in front of the item whose id is `beforeId`
    // (at the end when there is none). Without a sound server it offers only
    // the default output.
    void AddTo(pugi::xml_node menu, int beforeId, const std::optional<std::vector<SoundOutput>>& outputs,
               const OutputPick& inUse);
    // The choice (as CMoodConfig::SetOutputChoice takes it) that a chosen
    // command stands for; nothing for commands of other items.
    std::optional<std::string> ChoiceFor(int command) const;

private:
    std::vector<std::string> m_choices; // by command - kFirstCommand
};

} // namespace pd7
