#pragma once
// The program's scroll-bar skins. "vscrollbar" draws vertical bars only;
// "newScrollbar" has one image for vertical bars (columns by state, thumb
// above track) and one for horizontal bars (rows by state, thumb left of
// track), and draws only when both are set.
#include "toolkit/skins/SSkinObj.h"

namespace pd7 {

class SSkinVScrollbar : public SSkinScrollbar {
public:
    std::string_view Kind() const override { return "vscrollbar"; }
    bool IsClass(std::string_view kind) const override;
    Rect GetPartRect(int part, int state, bool vertical) const override;
};

class SSkinNewScrollbar : public SSkinScrollbar {
public:
    SSkinNewScrollbar() { m_states = 4; }
    std::string_view Kind() const override { return "newScrollbar"; }
    bool IsClass(std::string_view kind) const override;
    bool SetAttribute(std::string_view name, std::string_view value) override;
    Rect GetPartRect(int part, int state, bool vertical) const override;
    const SImage& PartImage(bool vertical) const override { return vertical ? m_vert : m_horz; }
    int BarWidth() const override;

private:
    SImage m_vert;
    SImage m_horz;
};

} // namespace pd7
