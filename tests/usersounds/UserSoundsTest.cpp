// The words around user sounds: the messages of refusals, the converter's
// tokens, and the names sounds get from files and from the user.
#include "usersounds/UserSoundStore.h"
#include "usersounds/UserSounds.h"

#include <gtest/gtest.h>

namespace pd7 {
namespace {

// Each case runs the same file name through one error, so the whole sentence is checked and not
// just a part of it. BadName and None expect a text without the name.
TEST(UserSoundErrorTextTest, NamesTheFile)
{
    struct Case {
        UserSoundError error;
        const char* text;
    };
    const Case cases[] = {
        {UserSoundError::TooMany, "最多只能添加99个自定义声音，“a b.mp3”没有添加"},
        {UserSoundError::NotAFile, "“a b.mp3”不是文件，没有添加"},
        {UserSoundError::Unreadable, "无法读取“a b.mp3”，没有添加"},
        {UserSoundError::Empty, "“a b.mp3”是空文件，没有添加"},
        {UserSoundError::NotAudio, "“a b.mp3”不是支持的声音文件，没有添加"},
        {UserSoundError::Truncated, "“a b.mp3”不完整或已损坏，没有添加"},
        {UserSoundError::TooLong, "“a b.mp3”超过10分钟，没有添加"},
        {UserSoundError::ImportFailed, "转换“a b.mp3”失败，没有添加"},
        {UserSoundError::WriteFailed, "无法保存“a b.mp3”，没有添加"},
        {UserSoundError::BadName, "名称须为1到32个字符"},
        {UserSoundError::RenameFailed, "无法保存新名称“a b.mp3”，声音没有改名"},
        {UserSoundError::RemoveFailed, "无法删除“a b.mp3”，声音仍然保留"},
        {UserSoundError::None, ""},
    };
    for (const auto& c : cases) {
        // These two errors concern a stored sound and take its name, which is shown whole, so a
        // path would not be shortened for them. Only the bare name is tried.
        const bool namesSound = c.error == UserSoundError::RenameFailed || c.error == UserSoundError::RemoveFailed;
        if (!namesSound) {
            EXPECT_EQ(UserSoundErrorText(c.error, "/home/u/music/a b.mp3"), c.text);
        }
        // A bare file name has no slash to cut at and has to give the same sentence as the full
        // path did.
        EXPECT_EQ(UserSoundErrorText(c.error, "a b.mp3"), c.text);
    }
    // A slash at the end must not leave an empty name: "/home/u/folder/" is shown as "folder".
    EXPECT_EQ(UserSoundErrorText(UserSoundError::NotAFile, "/home/u/folder/"), "“folder”不是文件，没有添加");
    // A sound's name is shown whole, slash and all.
    EXPECT_EQ(UserSoundErrorText(UserSoundError::NoSuchSound, "AC/DC"), "找不到声音“AC/DC”");
    EXPECT_EQ(UserSoundErrorText(UserSoundError::RenameFailed, "AC/DC"), "无法保存新名称“AC/DC”，声音没有改名");
    EXPECT_EQ(UserSoundErrorText(UserSoundError::RemoveFailed, "AC/DC"), "无法删除“AC/DC”，声音仍然保留");
    // A file name that is no UTF-8 still makes a message that is.
    EXPECT_EQ(UserSoundErrorText(UserSoundError::Empty, "/x/a\xff.wav"), "“a\uFFFD.wav”是空文件，没有添加");
}

TEST(UserSoundErrorTokenTest, RoundTripsAndUnknownIsAFailure)
{
    // Walks the enumerators by number, so a value placed after RemoveFailed would not be visited.
    for (int e = 0; e <= static_cast<int>(UserSoundError::RemoveFailed); ++e) {
        const auto error = static_cast<UserSoundError>(e);
        const std::string_view token = UserSoundErrorToken(error);
        EXPECT_FALSE(token.empty());
        EXPECT_EQ(token.find_first_of(" \t\n"), std::string_view::npos) << token;
        // Coming back to the same error also proves that no two errors share a token.
        EXPECT_EQ(UserSoundErrorFromToken(token), error) << token;
    }
    // An unknown or empty token must read as a failure, never as None.
    EXPECT_EQ(UserSoundErrorFromToken("garbage"), UserSoundError::ImportFailed);
    EXPECT_EQ(UserSoundErrorFromToken(""), UserSoundError::ImportFailed);
}

// Only the last extension goes, and a leading dot does not start one: "archive.tar.gz" gives
// "archive.tar", ".hidden" stays. A name with nothing printable left falls back to a fixed word.
TEST(SoundNameFromPathTest, StemCleanedAndCut)
{
    struct Case {
        std::string path;
        std::string name;
    };
    // The limit counts characters, not bytes: 34 Chinese characters are cut to 32, which is 96
    // bytes. Bytes that are no UTF-8 become one replacement character each.
    const Case cases[] = {
        {"/music/My Intro.mp3", "My Intro"},
        {"开场音乐.flac", "开场音乐"},
        {"/a.b/archive.tar.gz", "archive.tar"},
        {"/music/no-extension", "no-extension"},
        {"/music/.hidden", ".hidden"},
        {"/music/  spaced  .wav", "spaced"},
        {"/music/tab\tand\nnewline.wav", "tab and newline"},
        {"/music/bad\xff\xfe.wav", "bad\uFFFD\uFFFD"},
        {"/music/\xe4\xb8.wav", "\uFFFD\uFFFD"},
        {"/music/.wav", ".wav"},
        {"/music/   .wav", "声音"},
        {"/music/\x01\x02.wav", "声音"},
        {"", "声音"},
        {std::string(40, 'a') + ".wav", std::string(32, 'a')},
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四.wav",
         "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二"},
        // Cutting may leave a blank at the end: trimmed too.
        {std::string(31, 'b') + " cut.wav", std::string(31, 'b')},
    };
    for (const auto& c : cases) EXPECT_EQ(SoundNameFromPath(c.path), c.name) << c.path;
}

// Unlike a name taken from a file, a typed name is not repaired: apart from blanks trimmed at the
// ends, it is accepted as it is or refused.
TEST(CheckedSoundNameTest, TrimsAndRefuses)
{
    struct Case {
        std::string typed;
        std::string checked; // empty: refused
    };
    // Length is measured after trimming, so 32 letters between blanks pass while 33 letters are
    // refused, not cut. U+3000 counts as a blank.
    const Case cases[] = {
        {"Name", "Name"},
        {"  Name  ", "Name"},
        {"\u3000全角空格\u3000", "全角空格"},
        {"a", "a"},
        {std::string(32, 'n'), std::string(32, 'n')},
        {std::string(33, 'n'), ""},
        {"  " + std::string(32, 'n') + "  ", std::string(32, 'n')},
        {"", ""},
        {" \u3000 ", ""},
        {"a\tb", ""},
        {"a\x7f", ""},
        {"a\xc2\x85", ""},
        {"a\xff", ""},
        {"\xc0\xaf", ""},
        {"\xed\xa0\x80", ""},
        {"emoji \xf0\x9f\x8e\xb5", "emoji \xf0\x9f\x8e\xb5"},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckedSoundName(c.typed), c.checked) << c.typed;
}

} // namespace
} // namespace pd7
