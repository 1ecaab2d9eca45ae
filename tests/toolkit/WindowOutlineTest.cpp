// A translucent window on an X server without a compositor is cut to its
// outline before it is mapped. A window that keeps its outline between runs
// takes the kept one instead of painting itself first, then checks it once
// the first frame is out. Against the test command's X server (which runs no
// compositor) and real files.
#include "tests/support/AppUi.h"
#include "toolkit/host/OutlineFile.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/host/WindowShape.h"
#include "toolkit/res/ResourceStore.h"

#include <QApplication>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace pd7::test {
namespace {

namespace fs = std::filesystem;

// A real dialog of the program: rounded, with a shadow the outline leaves out.
constexpr const char* kLayout = "LAYOUT:XML_ABOUT";

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class WindowOutline : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(StartAppUi("window_outline_test"));
        ASSERT_EQ(QApplication::platformName(), "xcb");
        // The test needs the shaping path: windows keep their rectangle when a
        // compositor runs.
        ASSERT_FALSE(CompositorActive()) << "a compositor runs on the test display";
    }

    void SetUp() override
    {
        m_folder = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                   ("outline-" + std::to_string(::getpid()) + "-" +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        m_file = m_folder / "cache" / "window.outline";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // The window, made and shown; shaped by the time this returns.
    std::unique_ptr<SHostWnd> Show(bool keep = true)
    {
        auto host = std::make_unique<SHostWnd>(kLayout);
        if (keep) host->KeepOutlineIn(m_file.string());
        EXPECT_TRUE(host->CreateHost(0));
        host->MoveTo(100, 100);
        host->ShowWindow(SW_SHOWNOACTIVATE);
        return host;
    }

    static QRegion Mask(SHostWnd& host) { return QWidget::find(static_cast<WId>(host.NativeId()))->mask(); }

    // What the window's skins make, painted now.
    static QRegion Painted(SHostWnd& host) { return VisibleRegion(host.Snapshot()); }

    std::string Key(SHostWnd& host) const
    {
        const QWidget* widget = QWidget::find(static_cast<WId>(host.NativeId()));
        return std::string(ResourceStore::Digest()) + " " + kLayout + " " + std::to_string(widget->width()) + "x" +
               std::to_string(widget->height());
    }

    fs::path m_folder;
    fs::path m_file;
};

TEST_F(WindowOutline, FirstStartPaintsTheOutlineAndKeepsIt)
{
    auto host = Show();
    const QRegion painted = Painted(*host);
    ASSERT_FALSE(painted.isEmpty());
    // The shadow and rounded corners are cut away, and the window is shaped
    // before it is mapped, from the same skins.
    EXPECT_FALSE(SameArea(painted, QRegion(0, 0, host->Snapshot().width(), host->Snapshot().height())));
    EXPECT_TRUE(SameArea(Mask(*host), painted));
    ASSERT_TRUE(fs::exists(m_file));
    std::optional<QRegion> kept = OutlineFile(m_file.string()).Load(Key(*host), 2000, 2000);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(SameArea(*kept, painted));
}

TEST_F(WindowOutline, LaterStartShapesWithTheKeptOutlineThenChecksIt)
{
    QRegion truth;
    {
        auto first = Show();
        truth = Painted(*first);
    }
    // A kept outline that is not what the skins make (as after a change the
    // key does not see): the window takes it before its first frame...
    const QRegion stale(10, 10, 40, 30);
    {
        auto probe = Show(false);
        ASSERT_TRUE(OutlineFile(m_file.string()).Save(Key(*probe), stale));
    }
    auto host = Show();
    EXPECT_TRUE(SameArea(Mask(*host), stale));
    EXPECT_TRUE(host->KeptOutlineUnchecked());
    // ...and, once painted, takes the painted one and keeps that instead.
    ASSERT_TRUE(WaitFor([&] { return SameArea(Mask(*host), truth); })) << "the kept outline was never checked";
    ASSERT_TRUE(WaitFor([&] {
        auto kept = OutlineFile(m_file.string()).Load(Key(*host), 2000, 2000);
        return kept && SameArea(*kept, truth);
    }));
}

TEST_F(WindowOutline, AnOutlineThatChecksOutIsNotWrittenAgain)
{
    { auto first = Show(); }
    const auto written = fs::last_write_time(m_file);
    const std::string text = ReadText(m_file);
    // An older time than any write can give: a rewrite would show.
    fs::last_write_time(m_file, written - std::chrono::hours(1));
    auto host = Show();
    QRegion truth = Painted(*host);
    EXPECT_TRUE(SameArea(Mask(*host), truth));
    ASSERT_TRUE(WaitFor([&] { return !host->KeptOutlineUnchecked(); })) << "the kept outline was never checked";
    EXPECT_EQ(fs::last_write_time(m_file), written - std::chrono::hours(1));
    EXPECT_EQ(ReadText(m_file), text);
}

// Files that are not an outline of this window: each is ignored, the window is
// shaped from its skins at once, and the file is replaced by the right one.
TEST_F(WindowOutline, AFileThatIsNotThisWindowsOutlineIsIgnoredAndReplaced)
{
    QRegion truth;
    std::string key;
    {
        auto probe = Show(false);
        truth = Painted(*probe);
        key = Key(*probe);
    }
    const std::string head = "holvena-pd7 window outline 1\nkey " + key + "\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
        {"another version", "holvena-pd7 window outline 2\nkey " + key + "\n10 10 40 30\n"},
        {"another key (resources changed)", "holvena-pd7 window outline 1\nkey 0000000000000000 " +
                                                std::string(kLayout) + " 352x152\n10 10 40 30\n"},
        {"another size", "holvena-pd7 window outline 1\nkey " + std::string(ResourceStore::Digest()) + " " + kLayout +
                             " 100x100\n10 10 40 30\n"},
        {"no rectangles", head},
        {"cut off in a line", head + "10 10 40 30\n10 11 4"},
        {"no end of line", head + "10 10 40 30"},
        {"not numbers", head + "10 ten 40 30\n"},
        {"too many numbers", head + "10 10 40 30 5\n"},
        {"empty rectangle", head + "10 10 0 30\n"},
        {"negative size", head + "10 10 -40 30\n"},
        {"outside the window", head + "10 10 4000 30\n"},
        {"number too big", head + "10 10 99999999999999999999 30\n"},
        {"out of order", head + "10 20 40 5\n10 10 40 5\n"},
        {"overlapping in a band", head + "10 10 40 5\n30 10 40 5\n"},
        {"too big to be an outline", head + [] {
             std::string rows;
             for (int y = 0; y < 150; ++y)
                 for (int x = 0; x < 350; x += 2)
                     rows += std::to_string(x) + " " + std::to_string(y) + " 1 1\n";
             return rows;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(m_file, c.text);
        auto host = Show();
        EXPECT_TRUE(SameArea(Mask(*host), truth));
        auto kept = OutlineFile(m_file.string()).Load(key, 2000, 2000);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(SameArea(*kept, truth));
    }
}

// The outline is kept only in a folder of this user's that nobody else can
// write, and a link in its place is replaced, never written through.
TEST_F(WindowOutline, TheOutlineIsKeptOnlyInAPrivateFolderAndNeverThroughALink)
{
    QRegion truth;
    std::string key;
    {
        auto probe = Show(false);
        truth = Painted(*probe);
        key = Key(*probe);
    }
    const fs::path cache = m_file.parent_path();
    const fs::path other = m_folder / "someone-elses-file";
    const std::string precious = "not the program's\n";
    const QRegion stale(10, 10, 40, 30);
    enum class Kept { Here, Nowhere };
    struct Case {
        const char* what;
        std::function<void()> make;
        Kept kept;
        bool otherThere = false; // the other file: there, untouched, or never made
    };
    std::vector<Case> cases = {
        {"a link to another file",
         [&] {
             WriteText(other, precious);
             fs::create_directories(cache);
             fs::create_symlink(other, m_file);
         },
         Kept::Here, true},
        {"a link to a file that is not there",
         [&] {
             fs::create_directories(cache);
             fs::create_symlink(other, m_file);
         },
         Kept::Here},
        {"a folder anybody can write, with an outline planted in it",
         [&] {
             ASSERT_TRUE(OutlineFile(m_file.string()).Save(key, stale));
             fs::permissions(cache, fs::perms::all);
         },
         Kept::Nowhere},
        {"a folder its group can write",
         [&] {
             fs::create_directories(cache);
             fs::permissions(cache, fs::perms::owner_all | fs::perms::group_all);
         },
         Kept::Nowhere},
    };
    // Only root can give a folder away.
    if (::geteuid() == 0)
        cases.push_back({"another user's folder",
                         [&] {
                             ASSERT_TRUE(OutlineFile(m_file.string()).Save(key, stale));
                             ASSERT_EQ(::chown(cache.c_str(), 65534, 65534), 0);
                         },
                         Kept::Nowhere});
    else
        std::fprintf(stderr, "not root: the case of another user's folder is left out\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        c.make();
        if (HasFatalFailure()) return;
        const auto before = fs::symlink_status(m_file).type();
        auto host = Show();
        // Shaped from its skins, whatever was planted.
        EXPECT_TRUE(SameArea(Mask(*host), truth));
        EXPECT_TRUE(WaitFor([&] { return !host->KeptOutlineUnchecked(); }));
        EXPECT_EQ(fs::exists(other), c.otherThere);
        if (c.otherThere) {
            EXPECT_EQ(ReadText(other), precious);
        }
        if (c.kept == Kept::Here) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_file)));
            auto kept = OutlineFile(m_file.string()).Load(key, 2000, 2000);
            ASSERT_TRUE(kept);
            EXPECT_TRUE(SameArea(*kept, truth));
        } else {
            // Left as it was: neither read nor replaced.
            EXPECT_EQ(fs::symlink_status(m_file).type(), before);
            EXPECT_FALSE(OutlineFile(m_file.string()).Load(key, 2000, 2000));
        }
    }
}

TEST_F(WindowOutline, AWindowWhoseOutlineCannotBeKeptIsStillShaped)
{
    // The cache folder's place is taken by a file.
    WriteText(m_folder / "cache", "not a folder");
    auto host = Show();
    EXPECT_TRUE(SameArea(Mask(*host), Painted(*host)));
    EXPECT_FALSE(fs::is_directory(m_folder / "cache"));
}

TEST_F(WindowOutline, AnUnreadableFileIsLeftAloneAndTheWindowShaped)
{
    if (::geteuid() == 0) {
        // root reads any file: a folder in the file's place cannot be read as one.
        fs::create_directories(m_file);
    } else {
        WriteText(m_file, "x");
        fs::permissions(m_file, fs::perms::none);
    }
    auto host = Show();
    EXPECT_TRUE(SameArea(Mask(*host), Painted(*host)));
}

// A picture grabbed at 2x scale (a pop-up menu's, to cut its corners away
// without a compositor) gives the outline in the window's own pixels.
TEST(VisibleRegionOf, AHighDensityPictureGivesItsOutlineInWindowPixels)
{
    QImage picture(200, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(0, 0, 200, 100), 20, 20);
    }
    picture.setDevicePixelRatio(2);
    const QRegion outline = VisibleRegion(picture);
    EXPECT_EQ(outline.boundingRect(), QRect(0, 0, 100, 50));
    for (const QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 49), QPoint(99, 49)})
        EXPECT_FALSE(outline.contains(corner)) << corner.x() << "," << corner.y();
    for (const QPoint inside : {QPoint(50, 25), QPoint(10, 10), QPoint(89, 39), QPoint(0, 25), QPoint(99, 25)})
        EXPECT_TRUE(outline.contains(inside)) << inside.x() << "," << inside.y();
}

} // namespace
} // namespace pd7::test
