// The one-line text field and files dropped on a window: typing, an input
// method's text, the editing keys, the length limit, keys that must not
// leak to the program's key handling, and which drops a window takes.
#include "ControlsHarness.h"

#include "toolkit/SApplication.h"
#include "toolkit/controls/SEdit.h"
#include "toolkit/core/Messages.h"

#include <QGuiApplication>
#include <QClipboard>
#include <pugixml.hpp>

using namespace pd7;
using namespace pd7::test;

namespace {

// Puts one focused field in a host of its own, so that the tests can send keys and committed text
// through the host and read the result back from the field. A failed ASSERT here keeps the test
// body from running on a missing or unfocused field.
class Edit : public Ui {
protected:
    void SetUp() override
    {
        host = MakeHost("<edit name=\"field\" pos=\"10,10\" size=\"200,28\" maxLength=\"8\" focusable=\"1\"/>");
        field = host->FindChildByName2<SEdit>("field");
        ASSERT_NE(field, nullptr);
        input = std::make_unique<Input>(*host);
        input->Click({20, 20}); // the field takes the focus from a click
        ASSERT_EQ(host->GetFocus(), field);
    }
    // Owns the window tree that field points into. input is declared after it and is therefore
    // destroyed first.
    std::unique_ptr<SHostWnd> host;
    SEdit* field = nullptr;
    std::unique_ptr<Input> input;
};

// Records the key messages that get past the focused window.
class KeyWatch : public IMessageFilter {
public:
    // The message loop gets a bare pointer to this object, so the destructor has to take it back
    // before the object goes.
    KeyWatch() { SApplication::Get()->MessageLoop().AddMessageFilter(this); }
    ~KeyWatch() override { SApplication::Get()->MessageLoop().RemoveMessageFilter(this); }
    bool PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN) keys.push_back(static_cast<int>(msg->wParam));
        // False lets the message go on, so watching does not change what the keys do.
        return false;
    }
    std::vector<int> keys;
};

TEST_F(Edit, TypedAndInputMethodTextGoInAtTheCaret)
{
    input->Type(Qt::Key_A, "a");
    input->Type(Qt::Key_B, "b");
    input->Commit("开场");
    EXPECT_EQ(field->GetWindowText(), "ab开场");
    input->Key(Qt::Key_Home);
    input->Type(Qt::Key_X, "X");
    input->Key(Qt::Key_End);
    // The caret now stands between the two Chinese characters, so Backspace takes the one before
    // it and Delete the one after.
    input->Key(Qt::Key_Left);
    input->Key(Qt::Key_Backspace); // the "开"
    EXPECT_EQ(field->GetWindowText(), "Xab场");
    input->Key(Qt::Key_Delete); // the "场"
    EXPECT_EQ(field->GetWindowText(), "Xab");
    EXPECT_EQ(field->CaretPosition(), 3u);
}

TEST_F(Edit, TextSetFromOutsideIsSelectedAndTypingReplacesIt)
{
    field->SetWindowText("old name");
    EXPECT_TRUE(field->AllSelected());
    input->Commit("新");
    EXPECT_EQ(field->GetWindowText(), "新");
    input->Type(Qt::Key_A, "", Qt::ControlModifier);
    EXPECT_TRUE(field->AllSelected());
    input->Key(Qt::Key_Backspace);
    EXPECT_EQ(field->GetWindowText(), "");
}

TEST_F(Edit, KeepsToItsLengthAndOneLine)
{
    struct Case {
        std::string given;
        std::string kept;
    };
    // The limit counts characters, not bytes: ten Chinese characters are cut to eight, which are
    // 24 bytes in UTF-8. A line break ends the text, while a tab or a DEL is dropped and what
    // follows it is kept. The literal is split after \x7f because the c would otherwise be read as
    // a further hex digit.
    for (const Case& c : {Case{"123456789", "12345678"}, {"one\nline", "one"}, {"a\tb\x7f" "c", "abc"},
                          {"五个中文字符再来四个", "五个中文字符再来"}}) {
        field->SetWindowText("");
        input->Commit(c.given);
        EXPECT_EQ(field->GetWindowText(), c.kept) << c.given;
    }
    // Pasting obeys the same rules.
    QGuiApplication::clipboard()->setText("first line\nsecond");
    field->SetWindowText("");
    input->Type(Qt::Key_V, "", Qt::ControlModifier);
    // The first line has ten characters, and the limit leaves eight of them.
    EXPECT_EQ(field->GetWindowText(), "first li");
}

TEST_F(Edit, SpaceAndLettersStayInTheFieldWhileEnterAndEscapeGoOn)
{
    KeyWatch watch;
    input->Type(Qt::Key_Space, " ");
    input->Type(Qt::Key_Q, "q");
    EXPECT_EQ(field->GetWindowText(), " q");
    EXPECT_TRUE(watch.keys.empty()) << "Space stops the playing clip in the main window";
    input->Key(Qt::Key_Return);
    input->Key(Qt::Key_Escape);
    // Key presses are recorded but not releases, so two strokes give exactly two entries, in
    // order.
    EXPECT_EQ(watch.keys, (std::vector<int>{VK_RETURN, VK_ESCAPE}));
}

TEST_F(Edit, TextGoesNowhereWithoutAFocusedField)
{
    host->SetFocus(nullptr);
    input->Type(Qt::Key_A, "a");
    input->Commit("开");
    EXPECT_EQ(field->GetWindowText(), "");
}

class DropHost : public SHostWnd {
public:
    DropHost() : SHostWnd("") {}
    std::vector<std::string> dropped;

protected:
    void OnDropFiles(const std::vector<std::string>& paths) override { dropped = paths; }
};

TEST_F(Edit, AWindowTakesDroppedLocalFilesOnlyWhenItAsks)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<SOUI name=\"drop\" width=\"200\" height=\"100\"><root size=\"200,100\"/></SOUI>"));
    DropHost target;
    ASSERT_TRUE(target.CreateHostFromXml(doc.child("SOUI")));
    target.ShowWindow(SW_SHOWNOACTIVATE);
    Input at(target);
    const std::vector<std::string> files{"/music/开场.mp3", "/music/a b.wav"};
    // Drop reports whether the window took the files. Until AcceptFileDrops is called it refuses
    // them, and OnDropFiles is not reached.
    EXPECT_FALSE(at.Drop({50, 50}, files));
    EXPECT_TRUE(target.dropped.empty());
    target.AcceptFileDrops(true);
    EXPECT_TRUE(at.Drop({50, 50}, files));
    EXPECT_EQ(target.dropped, files);
    // A drag with no file in it is not taken.
    target.dropped.clear();
    EXPECT_FALSE(at.Drop({50, 50}, {}));
    EXPECT_TRUE(target.dropped.empty());
}

} // namespace
