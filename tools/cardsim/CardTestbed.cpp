#include "tools/cardsim/CardTestbed.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

namespace pd7::cardsim {

const std::vector<std::uint8_t>& CardReportDescriptor()
{
    static const std::vector<std::uint8_t> descriptor = {
        0x06, 0x00, 0xFF, // usage page (vendor)
        0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
        0x95, 0x28, 0x09, 0x02, 0x81, 0x02, // 40 input bytes
        0x95, 0x28, 0x09, 0x03, 0x91, 0x02, // 40 output bytes
        0xC0};
    return descriptor;
}

struct CardTestbed::Device {
    std::string parentSys;
    std::string childSys;
    std::vector<std::uint8_t> descriptor;
    UMockdevIoctlBase* handler = nullptr;
    bool unplugged = false;
    // Writes still to fail, and with which error; read by umockdev's thread.
    std::atomic<unsigned> failingWrites{0};
    std::atomic<int> writeError{0};
};

namespace {

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer userData)
{
    const auto* descriptor = static_cast<const std::vector<std::uint8_t>*>(userData);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    if (request == HIDIOCGRDESCSIZE) {
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), &error);
        if (!data) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        const int size = static_cast<int>(descriptor->size());
        std::memcpy(data->data, &size, sizeof size);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    if (request == HIDIOCGRDESC) {
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), &error);
        if (!data) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        auto* out = reinterpret_cast<hidraw_report_descriptor*>(data->data);
        if (out->size < descriptor->size()) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return TRUE;
        }
        std::memcpy(out->value, descriptor->data(), descriptor->size());
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    return FALSE;
}

// Every write to the node passes here first. Unless a stall was asked for,
// the write goes on to the node as usual.
gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer userData)
{
    auto* device = static_cast<CardTestbed::Device*>(userData);
    unsigned left = device->failingWrites.load();
    while (left > 0 && !device->failingWrites.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) return FALSE;
    umockdev_ioctl_client_complete(client, -1, device->writeError.load());
    return TRUE;
}

} // namespace

void HangUp(int masterFd)
{
    if (masterFd < 0) return;
    const int placeholder = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (placeholder < 0) return;
    ::dup2(placeholder, masterFd); // closes the master, keeps the number taken
    ::close(placeholder);
}

CardTestbed::CardTestbed()
    : m_testbed(umockdev_testbed_new())
{
}

CardTestbed::~CardTestbed()
{
    for (auto& [node, device] : m_devices) {
        if (device->handler) {
            umockdev_testbed_detach_ioctl(m_testbed, node.c_str(), nullptr);
            g_object_unref(device->handler);
        }
    }
    g_object_unref(m_testbed);
}

std::string CardTestbed::RootDir() const
{
    gchar* dir = umockdev_testbed_get_root_dir(m_testbed);
    std::string result(dir ? dir : "");
    g_free(dir);
    return result;
}

std::string CardTestbed::AddDevice(int vendorId, int productId, const std::vector<std::uint8_t>& descriptor, Options options)
{
    // Node names are never reused within one testbed.
    const int index = m_next++;
    const std::string name = "hidraw" + std::to_string(index);
    const std::string node = "/dev/" + name;
    auto device = std::make_unique<Device>();
    device->parentSys = "/sys/devices/pd7hid" + std::to_string(index);
    device->childSys = device->parentSys + "/hidraw/" + name;
    device->descriptor = descriptor;

    if (options.withNode) {
        // The handler must be in place before the node exists.
        device->handler = umockdev_ioctl_base_new();
        g_signal_connect(device->handler, "handle-ioctl", G_CALLBACK(OnIoctl), &device->descriptor);
        g_signal_connect(device->handler, "handle-write", G_CALLBACK(OnWrite), device.get());
        umockdev_testbed_attach_ioctl(m_testbed, node.c_str(), device->handler, nullptr);
    }

    char hidId[64];
    std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", static_cast<unsigned>(vendorId), static_cast<unsigned>(productId));
    std::string record = "P: /devices/pd7hid" + std::to_string(index) + "\n"
        "E: SUBSYSTEM=hid\n"
        "E: HID_ID=" + hidId + "\n"
        "E: HID_NAME=HOLVENA PD7\n\n"
        "P: /devices/pd7hid" + std::to_string(index) + "/hidraw/" + name + "\n";
    if (options.withNode) record += "N: " + name + "\n";
    record += "E: SUBSYSTEM=hidraw\n"
        "E: DEVNAME=" + node + "\n"
        "A: dev=247:" + std::to_string(index) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(m_testbed, record.c_str(), &error)) {
        std::fprintf(stderr, "cardsim: cannot add %s: %s\n", node.c_str(), error ? error->message : "?");
        g_clear_error(&error);
        return {};
    }
    m_devices[node] = std::move(device);
    return node;
}

std::string CardTestbed::AddCard(int vendorId, int productId)
{
    return AddDevice(vendorId, productId, CardReportDescriptor(), Options{});
}

void CardTestbed::FailWrites(const std::string& node, unsigned count, int error)
{
    auto it = m_devices.find(node);
    if (it == m_devices.end()) return;
    it->second->writeError = error;
    it->second->failingWrites = count;
}

bool CardTestbed::SetNodeMode(const std::string& node, unsigned mode)
{
    if (m_devices.find(node) == m_devices.end()) return false;
    // The node in the testbed is a link to its PTY; chmod follows it.
    return ::chmod((RootDir() + node).c_str(), static_cast<mode_t>(mode)) == 0;
}

int CardTestbed::MasterFd(const std::string& node) const
{
    auto it = m_devices.find(node);
    if (it == m_devices.end() || it->second->unplugged) return -1;
    return umockdev_testbed_get_dev_fd(m_testbed, node.c_str());
}

void CardTestbed::Unplug(const std::string& node)
{
    auto it = m_devices.find(node);
    if (it == m_devices.end() || it->second->unplugged) return;
    Device& device = *it->second;
    const int master = umockdev_testbed_get_dev_fd(m_testbed, node.c_str());

    // Which PTY stands for the node, read before the node goes.
    const std::string link = RootDir() + node;
    char target[256] = {};
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);

    // One "remove" event per unplug, as the kernel sends: newer umockdev
    // sends it from remove_device, and a second one would reach a watcher
    // as the removal of the next card.
#ifndef PD7_UMOCKDEV_REMOVE_SENDS_UEVENT
    umockdev_testbed_uevent(m_testbed, device.childSys.c_str(), "remove");
#endif
    umockdev_testbed_remove_device(m_testbed, device.childSys.c_str());
    umockdev_testbed_remove_device(m_testbed, device.parentSys.c_str());

    // Forget the PTY's mapping (the PTY's name is free for the next node
    // once it is hung up), then hang it up.
    if (length > 0) {
        std::string mapName(target, static_cast<std::size_t>(length));
        for (char& c : mapName)
            if (c == '/') c = '_';
        ::unlink((RootDir() + "/dev/.ptymap/" + mapName).c_str());
    }
    ::unlink(link.c_str());
    HangUp(master);
    device.unplugged = true;
}

} // namespace pd7::cardsim
