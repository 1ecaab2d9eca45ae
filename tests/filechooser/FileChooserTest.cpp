// Choosing sound files: the desktop's chooser through the portal (a stand-in
// of the test's own on a private bus, which records what it was asked and
// answers with files or a cancel), and Qt's own dialog, in Chinese, where no
// portal answers. Also where the chooser starts.
#include "toolkit/shell/SFileDialog.h"
#include "ui/SoundFolderMemory.h"

#include "tests/support/AppUi.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace pd7;
namespace fs = std::filesystem;

namespace {

// The process's next whole line on its standard output, within the
// deadline; empty when none came.
QByteArray ReadLine(QProcess& process, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!process.canReadLine() && clock.elapsed() < deadlineMs) process.waitForReadyRead(100);
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

constexpr const char* kFilter = "声音文件 (*.wav *.mp3);;所有文件 (*)";

class FileChooser : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = fs::temp_directory_path() / ("pd7-chooser-" + std::to_string(::getpid()));
        fs::create_directories(s_folder);
        // The bus starts nothing that is installed on the machine; the
        // program's side must know it before anything speaks D-Bus.
        s_bus = std::make_unique<QProcess>();
        s_bus->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        s_bus->start("dbus-daemon", {"--config-file=" PD7_SOURCE_DIR "/tests/support/private-session-bus.conf", "--nofork",
                                     "--print-address=1", "--address=unix:dir=" + QString::fromStdString(s_folder.string())});
        const QByteArray address = ReadLine(*s_bus, 30000);
        ASSERT_FALSE(address.isEmpty());
        setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
        ASSERT_TRUE(test::StartAppUi("file_chooser_test"));
    }
    static void TearDownTestSuite()
    {
        StopChooser();
        s_bus->terminate();
        s_bus->waitForFinished(10000);
        s_bus.reset();
        fs::remove_all(s_folder);
    }

    static void StartChooser()
    {
        if (s_chooser) return;
        s_chooser = std::make_unique<QProcess>();
        // Its warnings go to the test's log, not into the lines read here.
        s_chooser->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        s_chooser->start("/usr/bin/python3", {PD7_SOURCE_DIR "/tests/filechooser/mock_file_chooser.py",
                                              QString::fromStdString(RecordFile().string())});
        ASSERT_EQ(ReadLine(*s_chooser, 30000), "ready");
    }
    static void StopChooser()
    {
        if (!s_chooser) return;
        s_chooser->write("quit\n");
        s_chooser->closeWriteChannel();
        if (!s_chooser->waitForFinished(10000)) s_chooser->kill();
        s_chooser.reset();
    }
    static void Steer(const std::string& line)
    {
        s_chooser->write((line + "\n").c_str());
        ASSERT_EQ(ReadLine(*s_chooser, 10000), "done");
    }
    static fs::path RecordFile() { return s_folder / "record.jsonl"; }
    // What the stand-in was asked last.
    static QJsonObject LastCall()
    {
        std::ifstream in(RecordFile());
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty()) last = line;
        return QJsonDocument::fromJson(QByteArray::fromStdString(last)).object();
    }

    static fs::path s_folder;
    static std::unique_ptr<QProcess> s_bus;
    static std::unique_ptr<QProcess> s_chooser;
};
fs::path FileChooser::s_folder;
std::unique_ptr<QProcess> FileChooser::s_bus;
std::unique_ptr<QProcess> FileChooser::s_chooser;

TEST_F(FileChooser, ThePortalsChooserGetsTheFiltersAndFolderAndItsAnswerIsTaken)
{
    StartChooser();
    const fs::path folder = s_folder / "片头";
    fs::create_directories(folder);
    Steer("choose " + (folder / "intro.wav").string() + " " + (folder / "片尾.mp3").string());
    EXPECT_EQ(OpenFilesDialog(0, "添加声音", kFilter, folder.string()),
              (std::vector<std::string>{(folder / "intro.wav").string(), (folder / "片尾.mp3").string()}));

    const QJsonObject call = LastCall();
    EXPECT_EQ(call["title"].toString().toStdString(), "添加声音");
    const QJsonObject options = call["options"].toObject();
    EXPECT_TRUE(options["multiple"].toBool());
    // Written out as JSON: nested braces of one array read as a copy of
    // it with some compilers and as a list holding it with others.
    const QJsonArray filters = QJsonDocument::fromJson(
        R"([["声音文件", [[0, "*.wav"], [0, "*.mp3"]]], ["所有文件", [[0, "*"]]]])").array();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(options["filters"].toArray(), filters);
    EXPECT_EQ(options["current_filter"].toArray(), filters[0].toArray());
    // A byte string with its NUL, as the portal wants a folder.
    EXPECT_EQ(options["current_folder"].toString().toStdString(), folder.string() + std::string(1, '\0'));

    // A cancel chooses nothing, and no other chooser comes up after it.
    Steer("cancel");
    bool otherDialog = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget()) {
            otherDialog = true;
            QApplication::activeModalWidget()->close();
        }
    });
    watch.start(20);
    EXPECT_TRUE(OpenFilesDialog(0, "添加声音", kFilter, folder.string()).empty());
    EXPECT_FALSE(otherDialog);
}

// With nobody answering for the portal, Qt's dialog comes up: in Chinese,
// in the folder asked for, with nothing typed into its name field.
TEST_F(FileChooser, WithoutAPortalQtsOwnDialogComesUpInChineseInTheFolderAskedFor)
{
    StopChooser();
    const fs::path folder = s_folder / "声音";
    fs::create_directories(folder);
    std::ofstream(folder / "a.wav") << "RIFF";
    QString seenFolder, typed, openText, cancelText;
    bool seen = false;
    // Looked for on every turn of whatever event loop runs: the chooser
    // waits for the bus's answer in one of its own before the dialog's.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || seen) return;
        seen = true;
        seenFolder = dialog->directory().absolutePath();
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) typed = name->text();
        if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
            if (QPushButton* open = box->button(QDialogButtonBox::Open)) openText = open->text();
            if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) cancelText = cancel->text();
        }
        dialog->grab().save(QString::fromStdString(test::ArtifactPath("file_chooser_fallback.png")));
        dialog->reject();
    });
    look.start(20);
    EXPECT_TRUE(OpenFilesDialog(0, "添加声音", kFilter, folder.string()).empty());
    ASSERT_TRUE(seen) << "no file dialog came up";
    EXPECT_EQ(seenFolder.toStdString(), folder.string());
    EXPECT_TRUE(typed.isEmpty()) << typed.toStdString();
    EXPECT_EQ(openText.toStdString(), "打开(&O)");
    EXPECT_EQ(cancelText.toStdString(), "取消");
}

// The chooser starts where sounds came from last time, else in the music
// folder when there is one, else at home.
TEST(SoundChooserFolder, LastFolderThenMusicThenHome)
{
    const fs::path root = fs::temp_directory_path() / ("pd7-start-" + std::to_string(::getpid()));
    const fs::path home = root / "home", music = home / "Music", last = root / "最近";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    unsetenv("XDG_MUSIC_DIR");

    EXPECT_EQ(SoundChooserFolder(), home.string()) << "no music folder";
    fs::create_directories(music);
    EXPECT_EQ(SoundChooserFolder(), music.string());
    fs::create_directories(last);
    RememberSoundFolder(last.string());
    EXPECT_EQ(SoundChooserFolder(), last.string());
    fs::remove(last);
    EXPECT_EQ(SoundChooserFolder(), music.string()) << "a remembered folder that is gone";
    // A broken memory file is no folder either.
    std::ofstream(root / "state" / "HolvenaPd7" / "last-sound-folder") << "relative/path\n";
    EXPECT_EQ(SoundChooserFolder(), music.string());
    fs::remove_all(root);
}

} // namespace
