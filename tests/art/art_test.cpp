// The generated artwork: every skin image at its size with drawn frames,
// the icon file, the manifest, and a generator that always gives the same
// bytes.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct ImageCase {
    const char* name;  // resource name, also the file name without ".png"
    int width;
    int height;
    int states;            // frames side by side (1 for a single image)
    bool firstFrameBlank;  // frame 0 is meant to be fully transparent
};

// GoogleTest prints a failing parameter through this operator; without it the report would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ImageCase& c)
{
    return os << c.name;
}

// The images that the skin table names, with their sizes and frame counts.
const ImageCase kSkinImages[] = {
    {"image_btn_common_png", 416, 27, 8, false},
    {"image_btn_stop_png", 78, 26, 3, false},
    {"image_btn_close0_png", 90, 30, 3, false},
    {"image_btn_minimize0_png", 90, 30, 3, false},
    {"image_dropbtn_png", 48, 16, 3, false},
    {"image_progress_bg_png", 28, 7, 4, false},
    {"image_progress_bar_png", 28, 7, 4, false},
    {"image_progress3_bg_png", 8, 2, 4, false},
    {"image_progress3_bar_png", 8, 2, 4, false},
    {"image_progress3_thumb_png", 24, 6, 4, false},
    {"image_progress_vertical_bg_png", 2, 110, 1, false},
    {"image_progress_vertical_bar_png", 2, 110, 1, false},
    {"image_slider_thumb_png", 60, 15, 4, false},
    {"image_shadow_png", 210, 143, 1, false},
    {"image_vscrollbar_png", 24, 44, 3, false},
    {"image_vscrollbar_white_png", 24, 44, 3, false},
    {"image_bg_dlg_png", 25, 66, 1, false},
    {"image_btn_minimize_png", 108, 25, 3, false},
    {"image_edit_bk_png", 258, 23, 1, false},
    {"image_btn_mute_png", 168, 21, 8, false},
    {"image_progress_bg2_png", 17, 4, 1, false},
    {"image_progress_bar2_png", 17, 4, 1, false},
    {"image_slider_white_bg_png", 40, 7, 4, false},
    {"image_slider_white_bar_png", 40, 7, 4, false},
    {"image_slider_white_thumb_png", 61, 16, 4, false},
    {"image_btn_stop0_png", 104, 26, 4, false},
    {"image_tip_bg_png", 100, 53, 1, false},
    {"image_bg_round_white_png", 16, 14, 1, false},
    {"image_btn_check_black_blue_png", 282, 50, 3, false},
    {"image_mood_playing_png", 94, 50, 1, false},
    {"image_btn_close_png", 114, 25, 3, false},
    {"image_btn_check_white_blue_png", 464, 34, 8, false},
    {"image_progress1_bg_png", 32, 16, 1, false},
    {"image_progress1_bar_png", 32, 16, 1, false},
    {"image_tip2_bg_png", 101, 44, 1, false},
    {"image_btn_chkswitch_png", 192, 12, 8, false},
    {"image_split_png", 5, 3, 1, false},
    {"image_tab_skin_png", 232, 24, 4, false},
    {"btn_check_black_blue2_png", 464, 34, 8, false},
    {"image_bg_png", 347, 490, 1, false},
    {"image_slider_bg_png", 80, 8, 4, false},
    {"image_slider_pos_png", 68, 8, 4, false},
    {"image_split_v_png", 1, 13, 1, false},
    {"image_menu_item_png", 200, 26, 2, true},
    {"image_menu_arrow_png", 32, 16, 2, false},
};

std::string ArtFile(const std::string& name)
{
    return std::string(PD7_ART_DIR) + "/" + name + ".png";
}

// A file that cannot be opened gives an empty string, the same as an empty file, so callers have
// to check for content or existence themselves. Binary mode keeps the bytes unchanged for the
// comparisons below.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether any pixel of the column range [x0, x1) has some opacity.
bool HasInk(const QImage& img, int x0, int x1)
{
    // Stops at the first pixel that is not fully transparent. x1 must not exceed the image width,
    // since the pixel lookup has no meaningful answer outside the image.
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (qAlpha(img.pixel(x, y)) > 0) return true;
    return false;
}

// Reads lines of three fields separated by blanks (type, name, path) and returns name to path for
// one type. A path ends at its first blank, and a name that occurs twice keeps the later path.
std::map<std::string, std::string> ManifestEntries(const fs::path& manifest, const std::string& type)
{
    std::map<std::string, std::string> entries;
    std::ifstream in(manifest);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string t, name, path;
        fields >> t >> name >> path;
        if (t == type) entries[name] = path;
    }
    return entries;
}

// Needs no set-up of its own; it only ties the table row type to the parameterized test.
class SkinImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(SkinImage, HasItsSizeAndDrawnFrames)
{
    const ImageCase& c = GetParam();
    QImage img(QString::fromStdString(ArtFile(c.name)));
    // Fatal, because the size and pixel checks below mean nothing on an image that did not load.
    ASSERT_FALSE(img.isNull()) << ArtFile(c.name);
    EXPECT_EQ(img.width(), c.width);
    EXPECT_EQ(img.height(), c.height);
    // Has to come before the conversion: ARGB32 has an alpha channel in any case, so afterwards
    // the check would pass for an opaque file too.
    EXPECT_TRUE(img.hasAlphaChannel());
    img = img.convertToFormat(QImage::Format_ARGB32);
    // Frames are equal slices of the width, such as 416 / 8 = 52. The division drops a remainder:
    // 61 pixels in 4 frames give 15 each, so column 60 of image_slider_white_thumb_png belongs to
    // no frame.
    const int frameWidth = c.width / c.states;
    for (int s = 0; s < c.states; ++s) {
        const bool ink = HasInk(img, s * frameWidth, (s + 1) * frameWidth);
        // A blank first frame is checked as strictly as a drawn one: a single visible pixel in it
        // fails the test.
        if (s == 0 && c.firstFrameBlank)
            EXPECT_FALSE(ink) << "frame 0 should be clear";
        else
            EXPECT_TRUE(ink) << "frame " << s << " is empty";
    }
}

// Each row becomes a test of its own, named after its resource. GoogleTest accepts only letters,
// digits and underscores in such names and wants them unique, so new rows must keep to that.
INSTANTIATE_TEST_SUITE_P(All, SkinImage, ::testing::ValuesIn(kSkinImages),
                         [](const ::testing::TestParamInfo<ImageCase>& info) {
                             return std::string(info.param.name);
                         });

// Goes from the table to the manifest: each row needs an entry with an absolute path to an
// existing file, while IMG entries beyond the table are allowed.
TEST(Art, ManifestListsEveryImageOnce)
{
    const auto images = ManifestEntries(PD7_ART_MANIFEST, "IMG");
    for (const ImageCase& c : kSkinImages) {
        auto it = images.find(c.name);
        ASSERT_NE(it, images.end()) << c.name;
        EXPECT_TRUE(fs::path(it->second).is_absolute());
        EXPECT_TRUE(fs::is_regular_file(it->second)) << it->second;
    }
    // The skin table names a combo-box image that the program does not carry.
    EXPECT_EQ(images.count("image_combobox_png"), 0u);
    EXPECT_FALSE(fs::exists(ArtFile("image_combobox_png")));

    const auto icons = ManifestEntries(PD7_ART_MANIFEST, "ICON");
    // Fatal, since at() on the next line throws when the name is absent.
    ASSERT_EQ(icons.count("ICON_LOGO"), 1u);
    EXPECT_TRUE(fs::is_regular_file(icons.at("ICON_LOGO")));

    const auto pngs = ManifestEntries(PD7_ART_MANIFEST, "PNG");
    ASSERT_EQ(pngs.count("SYS_CHECKBOX"), 1u);
    // rfind with start position 0 can match only at index 0, which makes it a prefix test.
    for (const auto& [name, path] : pngs) EXPECT_EQ(name.rfind("SYS_", 0), 0u) << name;

    // The desktop icons are installed, not embedded.
    EXPECT_EQ(ReadAll(PD7_ART_MANIFEST).find("holvena-pd7-"), std::string::npos);
}

// The expected 44 by 24 is the 24 by 44 of the vertical scrollbar rows in kSkinImages with the
// sides swapped. The test looks at sizes, not at pixels.
TEST(Art, HorizontalScrollbarsAreTheVerticalOnesTurned)
{
    for (const char* name : {"image_hscrollbar_png", "image_hscrollbar_white_png"}) {
        QImage img(QString::fromStdString(ArtFile(name)));
        ASSERT_FALSE(img.isNull()) << name;
        EXPECT_EQ(img.width(), 44);
        EXPECT_EQ(img.height(), 24);
    }
}

TEST(Art, CheckboxHasEightFrames)
{
    QImage img(QString::fromStdString(ArtFile("SYS_CHECKBOX")));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 112);
    EXPECT_EQ(img.height(), 14);
    img = img.convertToFormat(QImage::Format_ARGB32);
    // Frames are 14 pixels wide, so the last one covers columns 98 to 111 of the 112.
    for (int s = 0; s < 8; ++s) EXPECT_TRUE(HasInk(img, s * 14, s * 14 + 14)) << s;
}

TEST(Art, WindowBodyIsOpaqueAndShadowCentreClear)
{
    // Converting a null image gives a null image again, so the check after the conversion still
    // catches a file that did not load.
    const QImage bg = QImage(QString::fromStdString(ArtFile("image_bg_png"))).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(bg.isNull());
    EXPECT_EQ(qAlpha(bg.pixel(173, 27)), 255);
    EXPECT_EQ(qAlpha(bg.pixel(173, 300)), 255);
    const QImage shadow =
        QImage(QString::fromStdString(ArtFile("image_shadow_png"))).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(shadow.isNull());
    // The clear area leaves out 5 columns on either side, 3 rows at the top and 7 at the bottom.
    // The fatal assertion ends the test at the first wrong pixel instead of reporting up to 200 x
    // 133 of them.
    for (int y = 3; y < 143 - 7; ++y)
        for (int x = 5; x < 210 - 5; ++x) ASSERT_EQ(qAlpha(shadow.pixel(x, y)), 0) << x << "," << y;
    // Row 138 lies in the bottom margin that the loop left out (rows 136 to 142), so a fully
    // transparent image cannot pass.
    EXPECT_GT(qAlpha(shadow.pixel(105, 138)), 0);
}

// Reads an unsigned little-endian number of up to four bytes, from the highest byte down: 20 00
// gives 0, then 0x20 = 32. The cast stops bytes from 0x80 up being sign-extended. The caller makes
// sure that at + bytes lies within the string.
std::uint32_t Le(const std::string& b, size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

TEST(Art, IconFileHoldsPngEntriesAt16And32)
{
    const std::string ico = ReadAll(std::string(PD7_ART_DIR) + "/ICON_LOGO.ico");
    // An icon file starts with a 6-byte header followed by one 16-byte directory entry per image.
    // These 38 bytes must be there before the fixed offsets below may be read.
    ASSERT_GE(ico.size(), 6u + 2 * 16u);
    EXPECT_EQ(Le(ico, 0, 2), 0u);
    EXPECT_EQ(Le(ico, 2, 2), 1u);
    // Fatal, as the loop relies on exactly two directory entries.
    ASSERT_EQ(Le(ico, 4, 2), 2u);
    const int sizes[] = {16, 32};
    for (int i = 0; i < 2; ++i) {
        // The entries start at 6 and 22. Within one, bytes 0 and 1 are width and height, 6 the
        // bits per pixel, 8 the data length and 12 the data offset from the start of the file.
        const size_t entry = 6 + 16 * i;
        EXPECT_EQ(Le(ico, entry, 1), static_cast<std::uint32_t>(sizes[i]));
        EXPECT_EQ(Le(ico, entry + 1, 1), static_cast<std::uint32_t>(sizes[i]));
        EXPECT_EQ(Le(ico, entry + 6, 2), 32u);
        const std::uint32_t length = Le(ico, entry + 8, 4), offset = Le(ico, entry + 12, 4);
        // Widening before the addition keeps a large offset plus length from wrapping at 32 bits
        // where size_t is wider. The bound has to hold before substr, which throws for an offset
        // past the end.
        ASSERT_LE(static_cast<size_t>(offset) + length, ico.size());
        const std::string png = ico.substr(offset, length);
        // A PNG signature has the byte 0x89 in front of these three letters, hence the start at 1.
        EXPECT_EQ(png.substr(1, 3), "PNG");
        const QImage img = QImage::fromData(QByteArray::fromStdString(png), "PNG");
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), sizes[i]);
        EXPECT_EQ(img.height(), sizes[i]);
    }
}

TEST(Art, IconFileReadsThroughQt)
{
    // Reads the same file through Qt's own icon reader, which checks the directory independently
    // of the byte offsets used in the test above. The format is named, so it is not left to
    // detection.
    QImageReader reader(QString(PD7_ART_DIR) + "/ICON_LOGO.ico", "ico");
    ASSERT_EQ(reader.imageCount(), 2);
    std::vector<int> widths;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(img.width(), img.height());
        widths.push_back(img.width());
    }
    // Compares the order too: the 16-pixel image has to come first.
    EXPECT_EQ(widths, (std::vector<int>{16, 32}));
}

TEST(Art, DesktopIconsAtFourSizes)
{
    for (int size : {16, 32, 48, 256}) {
        const std::string path = std::string(PD7_ART_DIR) + "/hicolor/holvena-pd7-" + std::to_string(size) + ".png";
        const QImage img(QString::fromStdString(path));
        ASSERT_FALSE(img.isNull()) << path;
        EXPECT_EQ(img.width(), size);
        EXPECT_EQ(img.height(), size);
    }
}

// All files below `root`, by relative path, with their bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    // Keys are relative to root, so trees in different folders can be compared name by name.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadAll(e.path());
    return files;
}

TEST(Art, GeneratorIsDeterministic)
{
    // The process id keeps test runs at the same time apart. The folder is also cleared first,
    // because a fatal assertion below leaves the test before the clean-up at its end.
    const fs::path base = fs::temp_directory_path() / ("pd7-art-test-" + std::to_string(::getpid()));
    fs::remove_all(base);
    const fs::path one = base / "one", two = base / "two";
    for (const fs::path& dir : {one, two}) {
        // The quotes keep paths with blanks together in the shell. The manifest is placed beside
        // the art folder, not in it, so the snapshots hold only the artwork.
        const std::string cmd = std::string("\"") + PD7_ARTGEN + "\" \"" + (dir / "art").string() + "\" \"" +
                                (dir / "art.manifest").string() + "\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    const auto a = Snapshot(one / "art"), b = Snapshot(two / "art");
    ASSERT_FALSE(a.empty());
    // Equal counts, together with finding every name of the first run in the second, mean that
    // both runs made the same set of files.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        auto it = b.find(name);
        ASSERT_NE(it, b.end()) << name;
        // Compared as a plain condition so that a failure prints the file name and not the binary
        // contents.
        EXPECT_TRUE(bytes == it->second) << name << " differs between runs";
    }
    // The manifests differ only in their folder.
    std::string ma = ReadAll(one / "art.manifest"), mb = ReadAll(two / "art.manifest");
    // Rewrites each mention of the second folder to the first. The loop ends because the inserted
    // path ends in "one" and so does not bring the searched one back.
    for (size_t at; (at = mb.find(two.string())) != std::string::npos;) mb.replace(at, two.string().size(), one.string());
    EXPECT_EQ(ma, mb);
    // And the build's own images are the same too.
    const auto built = Snapshot(PD7_ART_DIR);
    EXPECT_EQ(built.size(), a.size());
    for (const auto& [name, bytes] : a) {
        auto it = built.find(name);
        ASSERT_NE(it, built.end()) << name;
        EXPECT_TRUE(bytes == it->second) << name << " differs from the build's copy";
    }
    fs::remove_all(base);
}

} // namespace
