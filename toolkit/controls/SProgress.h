#pragma once
// "progress": a background skin and a bar skin filled in proportion to the
// value, which is always kept inside the range.
#include "toolkit/controls/SWindow.h"

namespace pd7 {

class SProgress : public SWindow {
public:
    bool SetAttribute(std::string_view name, std::string_view value) override;
    void OnPaint(SRenderTarget& rt) override;
    Size GetDesiredSize() override;

    void SetRange(int min, int max);
    void GetRange(int* min, int* max) const;
    void SetValue(int value);
    int GetValue() const { return m_value; }

protected:
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    bool m_vertical = false;
    SSkinObj* m_posSkin = nullptr;
};

} // namespace pd7
