#pragma once
// Window docking: windows registered as slaves follow their master when it
// moves. The main window registers only itself as master and no slave, so
// nothing ever follows it; the base is kept for the window's shape.
namespace pd7 {

class SHostWnd;

class CMagnetFrame {
public:
    void SetMainWnd(SHostWnd* master) { m_master = master; }
    SHostWnd* MainWnd() const { return m_master; }

private:
    SHostWnd* m_master = nullptr;
};

} // namespace pd7
