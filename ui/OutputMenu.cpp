/*
 * Builds the submenu for choosing a sound output and translates a chosen command back into the
 * output choice it stands for. AddTo numbers the items in step with m_choices, and ChoiceFor uses
 * the same offset to look the choice up, so it answers for the menu built last.
 */
#include "ui/OutputMenu.h"

#include <pugixml.hpp>

#include <string_view>

namespace pd7 {

void OutputMenu::AddTo(pugi::xml_node menu, int beforeId, const std::optional<std::vector<SoundOutput>>& outputs,
                       const OutputPick& inUse)
{
    // Numbering restarts at kFirstCommand for every menu, so choices left from an earlier one
    // would shift the new ones.
    m_choices.clear();
    pugi::xml_node before = menu.find_child_by_attribute("item", "id", std::to_string(beforeId).c_str());
    pugi::xml_node sub = before ? menu.insert_child_before("item", before) : menu.append_child("item");
    sub.append_attribute("text") = kTitle;

    const auto add = [&](const std::string& text, const std::string& choice, bool checked) {
        pugi::xml_node item = sub.append_child("item");
        // The id is taken before the choice is pushed: the default output gets 300 and index 0,
        // the next item 301 and index 1.
        item.append_attribute("id") = kFirstCommand + static_cast<int>(m_choices.size());
        if (checked) item.append_attribute("check") = 1;
        item.append_child(pugi::node_pcdata).set_value(text.c_str());
        m_choices.push_back(choice);
    };
    add(kDefaultText, kOutputDefault, inUse.sink.empty());
    if (!outputs) return;
    for (const SoundOutput& o : *outputs) {
        // The default entry is counted in m_choices but not in the limit, hence > and not >=. With
        // 64 outputs added the size is 65 and the loop stops, the last id being 364.
        if (static_cast<int>(m_choices.size()) > kMaxOutputs) break;
        // The card's output stands for following the card: it is the one
        // whenever the card is plugged in, the default one otherwise.
        add(o.isCard ? o.description + kCardMark : o.description, o.isCard ? kOutputFollowCard : o.name,
            !inUse.sink.empty() && o.name == inUse.sink);
    }
}

std::optional<std::string> OutputMenu::ChoiceFor(int command) const
{
    const int index = command - kFirstCommand;
    if (index < 0 || index >= static_cast<int>(m_choices.size())) return std::nullopt;
    return m_choices[static_cast<std::size_t>(index)];
}

} // namespace pd7
