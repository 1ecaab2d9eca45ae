#include "platform/XdgShortcutTrigger.h"

#include "platform/HotKeyBackend.h"
#include "platform/VirtualKeys.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>
#include <xkbcommon/xkbcommon.h>

namespace pd7 {

std::string XdgShortcutTrigger(unsigned modifiers, std::uint16_t vk, KeypadSpelling keypad)
{
    // The keysym is the one the X11 grabs use, so both backends mean the
    // same key by a hotkey value.
    const VirtualKeyMapping* key = FindVirtualKey(vk);
    if (!key) return {};
    char name[64];
    if (xkb_keysym_get_name(key->keysym, name, sizeof name) <= 0) return {};
    std::string trigger;
    if (modifiers & kModControl) trigger += "CTRL+";
    if (modifiers & kModAlt) trigger += "ALT+";
    if (modifiers & kModShift) trigger += "SHIFT+";
    if (keypad == KeypadSpelling::WithNumModifier && std::string_view(name).starts_with("KP_")) trigger += "NUM+";
    return trigger + name;
}

KeypadSpelling KeypadSpellingFor(std::string_view currentDesktop)
{
    std::string_view::size_type begin = 0;
    while (begin <= currentDesktop.size()) {
        auto end = currentDesktop.find(':', begin);
        if (end == std::string_view::npos) end = currentDesktop.size();
        if (currentDesktop.substr(begin, end - begin) == "KDE") return KeypadSpelling::WithNumModifier;
        begin = end + 1;
    }
    return KeypadSpelling::Plain;
}

namespace {

std::string Canonical(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '+')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::string::size_type at; (at = out.find("CONTROL")) != std::string::npos;) out.replace(at, 7, "CTRL");
    // The order of the modifiers does not count either.
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    for (std::string::size_type plus; (plus = out.find('+', begin)) != std::string::npos; begin = plus + 1)
        parts.push_back(out.substr(begin, plus - begin));
    parts.push_back(out.substr(begin));
    // A keypad key is the Num modifier on the key's own name: "KP_1",
    // "NUM+KP_1" and KDE's "Num+1" are one key.
    auto keypad = std::find_if(parts.begin(), parts.end(), [](const std::string& part) {
        return part.starts_with("KP_") && part.size() > 3;
    });
    if (keypad != parts.end()) {
        keypad->erase(0, 3);
        parts.push_back("NUM");
    }
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    std::string joined;
    for (const auto& part : parts) joined += part + "+";
    return joined;
}

// One word in GTK's accelerator spelling ("<ctrl><alt>KP_1"), in the
// portal's ("CTRL+ALT+KP_1"), or nothing when the word is no key.
std::optional<std::string> GtkAccelerator(std::string_view word)
{
    std::string trigger;
    while (word.starts_with('<')) {
        const auto end = word.find('>');
        if (end == std::string_view::npos) return std::nullopt;
        std::string modifier;
        for (char c : word.substr(1, end - 1)) modifier += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (modifier == "ctrl" || modifier == "control" || modifier == "primary")
            trigger += "CTRL+";
        else if (modifier == "alt" || modifier == "mod1")
            trigger += "ALT+";
        else if (modifier == "shift")
            trigger += "SHIFT+";
        else if (modifier == "super")
            trigger += "LOGO+";
        else if (modifier == "mod2")
            trigger += "NUM+";
        else
            return std::nullopt;
        word.remove_prefix(end + 1);
    }
    const std::string name(word);
    if (name.empty() || xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS) == XKB_KEY_NoSymbol) return std::nullopt;
    return trigger + name;
}

// GNOME's portal describes a trigger as a sentence in the desktop's
// language around GTK's accelerator ("Press KP_1"): the key is the one
// word of it that is an accelerator. Two of them ("Press KP_1 or KP_2")
// are more than one key, and so another trigger than ours.
std::optional<std::string> AcceleratorInSentence(std::string_view text)
{
    std::optional<std::string> found;
    int count = 0;
    std::string_view::size_type begin = 0;
    while (begin < text.size()) {
        auto end = text.find_first_of(" \t", begin);
        if (end == std::string_view::npos) end = text.size();
        if (end > begin)
            if (auto accelerator = GtkAccelerator(text.substr(begin, end - begin))) {
                found = std::move(accelerator);
                ++count;
            }
        begin = end + 1;
    }
    if (count != 1) return std::nullopt;
    return found;
}

} // namespace

bool SameTrigger(std::string_view ours, std::string_view desktops)
{
    if (Canonical(ours) == Canonical(desktops)) return true;
    const auto accelerator = AcceleratorInSentence(desktops);
    return accelerator && Canonical(ours) == Canonical(*accelerator);
}

} // namespace pd7
