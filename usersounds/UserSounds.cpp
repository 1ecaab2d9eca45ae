/*
 * Turns a UserSoundError into the message a user sees and into a short token, and turns a token
 * back into an error. All three conversions search one constant table, so a message and its token
 * cannot drift apart. Message building also shortens a path to its last component, but leaves a
 * sound's name whole.
 */
#include "usersounds/UserSounds.h"

#include "usersounds/SoundNames.h"

#include <array>
#include <utility>

namespace pd7 {

namespace {

struct ErrorWords {
    UserSoundError error;
    std::string_view token;
    std::string_view text; // "%s" stands for the file or sound
};

// The None row must stay first, because WordsOf falls back to the front row. A new error needs a
// row here, or it gets an empty message and the token "none".
constexpr std::array kErrorWords{
    ErrorWords{UserSoundError::None, "none", ""},
    ErrorWords{UserSoundError::TooMany, "too-many", "最多只能添加99个自定义声音，“%s”没有添加"},
    ErrorWords{UserSoundError::NotAFile, "not-a-file", "“%s”不是文件，没有添加"},
    ErrorWords{UserSoundError::Unreadable, "unreadable", "无法读取“%s”，没有添加"},
    ErrorWords{UserSoundError::Empty, "empty", "“%s”是空文件，没有添加"},
    ErrorWords{UserSoundError::NotAudio, "not-audio", "“%s”不是支持的声音文件，没有添加"},
    ErrorWords{UserSoundError::Truncated, "truncated", "“%s”不完整或已损坏，没有添加"},
    ErrorWords{UserSoundError::TooLong, "too-long", "“%s”超过10分钟，没有添加"},
    ErrorWords{UserSoundError::ImportFailed, "import-failed", "转换“%s”失败，没有添加"},
    ErrorWords{UserSoundError::WriteFailed, "write-failed", "无法保存“%s”，没有添加"},
    ErrorWords{UserSoundError::NoSuchSound, "no-such-sound", "找不到声音“%s”"},
    ErrorWords{UserSoundError::BadName, "bad-name", "名称须为1到32个字符"},
    ErrorWords{UserSoundError::RenameFailed, "rename-failed", "无法保存新名称“%s”，声音没有改名"},
    ErrorWords{UserSoundError::RemoveFailed, "remove-failed", "无法删除“%s”，声音仍然保留"},
};

const ErrorWords& WordsOf(UserSoundError error)
{
    for (const auto& words : kErrorWords)
        if (words.error == error) return words;
    return kErrorWords.front();
}

// The name a message shows for a path: its last component, as valid UTF-8.
std::string ShownFileName(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    // "/music/a.ogg/" has lost its trailing slash by now and becomes "a.ogg"; the size check keeps
    // a bare "/" from becoming empty.
    if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
    return ValidUtf8(path);
}

} // namespace

std::string UserSoundErrorText(UserSoundError error, std::string_view fileName)
{
    const std::string_view text = WordsOf(error).text;
    const auto mark = text.find("%s");
    // None and BadName have no mark, so fileName is ignored for them.
    if (mark == std::string_view::npos) return std::string(text);
    // A sound's name may hold a slash; only file errors name a path.
    const bool namesSound = error == UserSoundError::NoSuchSound || error == UserSoundError::RenameFailed ||
                            error == UserSoundError::RemoveFailed;
    const std::string shown = namesSound ? ValidUtf8(fileName) : ShownFileName(fileName);
    // The name is spliced in by position, not through a printf call, so a percent sign in it is
    // shown as it is.
    std::string message(text.substr(0, mark));
    message += shown;
    message += text.substr(mark + 2);
    return message;
}

std::string_view UserSoundErrorToken(UserSoundError error) { return WordsOf(error).token; }

UserSoundError UserSoundErrorFromToken(std::string_view token)
{
    // The match is exact and case-sensitive; an empty token matches no row and so gives
    // ImportFailed, not None.
    for (const auto& words : kErrorWords)
        if (words.token == token) return words.error;
    // A converter that answers a word we do not know has not done its job.
    return UserSoundError::ImportFailed;
}

} // namespace pd7
