#include "HidDevice/CHidDeviceBuilder.h"

#include "HidDevice/Device/HidBase/CHidBase.h"
#include "HidDevice/DeviceManager/CDeviceManager.h"

namespace pd7 {

CHidDeviceBuilder::CHidDeviceBuilder() = default;

CHidDeviceBuilder::~CHidDeviceBuilder()
{
    // Whether or not a card is open, the manager and its receive thread go
    // before the transport they may be using.
    if (m_manager) m_manager->Close();
    m_manager.reset();
    m_device.reset();
}

bool CHidDeviceBuilder::Init(ICommProtocol& protocol)
{
    m_protocol = &protocol;
    if (!m_manager) m_manager = std::make_unique<CDeviceManager>();
    return m_manager != nullptr;
}

int CHidDeviceBuilder::Enumerate(int vendorId, int productId)
{
    m_foundPaths.clear();
    std::vector<std::string> denied;
    const int count = CHidBase::EnumDevices(&m_foundPaths, vendorId, productId, &denied);
    // Only worth a word when no card could be opened at all.
    if (count == 0)
        for (const std::string& path : denied) NoteAccessDenied(path);
    return count;
}

void CHidDeviceBuilder::NoteAccessDenied(const std::string& path)
{
    if (m_reportedDenied.count(path) != 0 || m_accessDenied) return;
    m_accessDenied = path;
}

std::optional<std::string> CHidDeviceBuilder::TakeAccessDenied()
{
    std::optional<std::string> path = std::move(m_accessDenied);
    m_accessDenied.reset();
    if (path) m_reportedDenied.insert(*path);
    return path;
}

void CHidDeviceBuilder::ForgetNode(const std::string& path)
{
    m_reportedDenied.erase(path);
    if (m_accessDenied == path) m_accessDenied.reset();
}

void CHidDeviceBuilder::DropDevice()
{
    m_currentPath.clear();
    if (!m_device) return;
    // The manager may still hold the transport (a card that vanished but
    // was not closed yet); it lets go before the transport is destroyed.
    if (m_manager) m_manager->Close();
    m_device.reset();
}

void CHidDeviceBuilder::Close()
{
    if (m_manager) m_manager->Close();
    DropDevice();
}

bool CHidDeviceBuilder::OpenFirst()
{
    DropDevice();
    if (m_foundPaths.empty()) return false;
    return OpenPath(std::string(m_foundPaths.front()));
}

bool CHidDeviceBuilder::OpenPath(std::string_view path)
{
    DropDevice();
    if (!m_manager || !m_protocol) return false;
    m_device = std::make_unique<CHidBase>(path);
    if (!m_manager->Open(m_device.get(), m_protocol)) {
        if (CHidBase::IsAccessDenied(m_device->OpenError())) NoteAccessDenied(m_device->Path());
        m_device.reset();
        return false;
    }
    m_currentPath = m_device->Path();
    // The card is open: an earlier "no access" no longer needs saying.
    m_accessDenied.reset();
    return true;
}

bool StartHidDeviceLink(CHidDeviceBuilder& builder, ICommProtocol& protocol, int vendorId, int productId)
{
    if (!builder.Init(protocol)) return false;
    if (builder.Enumerate(vendorId, productId) > 0) builder.OpenFirst();
    return true;
}

} // namespace pd7
