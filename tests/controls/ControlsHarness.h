#pragma once
// What the control tests share: the toolkit bootstrapped once, hosts built
// from markup text, input delivered through the host's own native window
// (so that hit testing, capture, focus and hover run as in the program),
// and a render target that records what is drawn.
#include "tests/support/AppUi.h"
#include "toolkit/controls/SWindow.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/render/SRenderTarget.h"

#include <Qt>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace pd7::test {

class Ui : public testing::Test {
protected:
    static void SetUpTestSuite();
    static std::string Artifact(const std::string& file);
};

// A host window made from "<SOUI ...><root ...>children</root></SOUI>",
// shown without activation at a fixed place.
std::unique_ptr<SHostWnd> MakeHost(const std::string& children, int width = 300, int height = 120);

// Input through the host's native window, in host client coordinates.
class Input {
public:
    explicit Input(SHostWnd& host);
    void Move(Point pt);
    void Press(Point pt, bool left = true);
    void Release(Point pt, bool left = true);
    void Click(Point pt) { Press(pt), Release(pt); }
    void Wheel(Point pt, int delta);
    void Key(int qtKey);
    // A key press that types text (what the keyboard layout made of it),
    // with modifiers.
    void Type(int qtKey, const std::string& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Text an input method commits.
    void Commit(const std::string& text);
    // Local files dragged in from a file manager and dropped at pt; true
    // when the window took the drag.
    bool Drop(Point pt, const std::vector<std::string>& paths);
    void Leave();

private:
    void* m_widget;
};


// One recorded drawing call.
struct Drawn {
    enum Kind { kImage, kText, kFill, kFrame } kind;
    const void* image = nullptr; // the image's identity
    Rect src;
    Rect dst;
    int alpha = 255;
    std::string text;
};

class RecordingTarget : public SRenderTarget {
public:
    RecordingTarget() = default;
    void DrawImage(const SImage& image, const Rect& src, const Rect& dst, std::uint8_t alpha) override
    {
        calls.push_back({Drawn::kImage, image.Native(), src, dst, alpha, {}});
    }
    void TileImage(const SImage& image, const Rect& src, const Rect& dst, std::uint8_t alpha) override
    {
        calls.push_back({Drawn::kImage, image.Native(), src, dst, alpha, {}});
    }
    void FillRect(const Rect& rect, Color) override { calls.push_back({Drawn::kFill, nullptr, {}, rect, 255, {}}); }
    void FrameRect(const Rect& rect, Color) override { calls.push_back({Drawn::kFrame, nullptr, {}, rect, 255, {}}); }
    void DrawText(std::string_view text, const Rect& rect, unsigned, const FontSpec&, Color) override
    {
        calls.push_back({Drawn::kText, nullptr, {}, rect, 255, std::string(text)});
    }
    std::vector<Drawn> calls;
};

} // namespace pd7::test
