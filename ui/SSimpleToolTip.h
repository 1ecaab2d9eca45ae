#pragma once
// The value tip: one small window shared by every slider that shows its
// value. It lives while someone holds a reference; a holder keeps a Ref,
// which drops its reference when it goes. The text sits inside a 1-pixel
// black border, 5 pixels in, and the window is pushed back inside the
// work area on the right and the bottom (not on the left or top).
#include "toolkit/core/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pd7 {

class SHostWnd;

class SSimpleToolTip {
public:
    // A counted reference to the shared tip; empty when default-made.
    class Ref {
    public:
        Ref() = default;
        Ref(Ref&& other) noexcept : m_tip(other.m_tip) { other.m_tip = nullptr; }
        Ref& operator=(Ref&& other) noexcept;
        Ref(const Ref&) = delete;
        Ref& operator=(const Ref&) = delete;
        ~Ref() { Reset(); }
        void Reset();
        explicit operator bool() const { return m_tip != nullptr; }
        SSimpleToolTip* operator->() const { return m_tip; }
        SSimpleToolTip& operator*() const { return *m_tip; }

    private:
        friend class SSimpleToolTip;
        explicit Ref(SSimpleToolTip* tip) : m_tip(tip) {}
        SSimpleToolTip* m_tip = nullptr;
    };

    ~SSimpleToolTip();
    SSimpleToolTip(const SSimpleToolTip&) = delete;
    SSimpleToolTip& operator=(const SSimpleToolTip&) = delete;

    // The shared tip (created without its window when none exists).
    static SSimpleToolTip& Instance();
    // Whether a shared tip exists at all (tests, shutdown checks).
    static bool Exists();
    // Takes a reference to the shared tip; the first one makes the window.
    static Ref Acquire();

    // Shows text with the window's top-left corner at the screen point.
    // No text (nullopt) hides the tip; an empty text only moves the window,
    // keeping its size and visibility.
    void ShowTip(std::optional<std::string_view> text, int x, int y);
    void HideTip();

    const std::string& Text() const { return m_text; }
    bool IsShown() const;
    // The window's rectangle on the screen.
    Rect ScreenRect() const;
    int RefCount() const { return m_refs; }
    // Paints the tip into an image file (screenshots in tests).
    bool SaveSnapshot(const std::string& pngPath) const;

private:
    SSimpleToolTip() = default;
    void AddRef();
    void Release();
    void CreateTipWindow();

    std::string m_text;
    int m_refs = 0;
    std::unique_ptr<SHostWnd> m_wnd;
};

} // namespace pd7
