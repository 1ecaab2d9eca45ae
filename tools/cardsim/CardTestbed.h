#pragma once
// An emulated HID bus for the card: umockdev devices that plain libudev
// enumeration and monitors see, with hidraw nodes whose other end (a PTY
// master) belongs to whoever plays the card. The process (and any program
// that is to see the devices) runs under umockdev-wrapper, or with
// libumockdev-preload.so.0 in LD_PRELOAD.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace pd7::cardsim {

// The card's report descriptor: 40-byte input and output reports, no IDs.
const std::vector<std::uint8_t>& CardReportDescriptor();

class CardTestbed {
public:
    CardTestbed();
    ~CardTestbed();
    CardTestbed(const CardTestbed&) = delete;
    CardTestbed& operator=(const CardTestbed&) = delete;

    struct Options {
        bool withNode = true; // false: the interface is listed but cannot be opened
    };

    // Adds a HID device with its hidraw child and announces it (umockdev
    // sends the "add" uevent itself); returns the node path.
    std::string AddDevice(int vendorId, int productId, const std::vector<std::uint8_t>& descriptor, Options options);
    std::string AddDevice(int vendorId, int productId, const std::vector<std::uint8_t>& descriptor)
    {
        return AddDevice(vendorId, productId, descriptor, Options{});
    }
    std::string AddCard(int vendorId, int productId);

    // The card's end of the node (-1 if none). Owned by the testbed.
    int MasterFd(const std::string& node) const;

    // The next count writes to the node fail with error (EPIPE, EIO: a
    // stalled transfer; ENODEV: the device is going away) while the node
    // stays as it is; later writes reach the card again.
    void FailWrites(const std::string& node, unsigned count, int error);

    // Sets the permission bits of the node (of the PTY behind it), as a
    // udev rule would. Note that a process with CAP_DAC_OVERRIDE (root)
    // opens it whatever they are.
    bool SetNodeMode(const std::string& node, unsigned mode);

    // Pulls the device: "remove" uevent, child and parent removed, the
    // card's end hung up.
    void Unplug(const std::string& node);

    std::string RootDir() const;

    struct Device;

private:
    UMockdevTestbed* m_testbed = nullptr;
    std::map<std::string, std::unique_ptr<Device>> m_devices;
    int m_next = 0;
};

// Hangs up a card's end of a node without giving up its descriptor number
// (the testbed closes that number itself later): the program's side then
// sees the device gone.
void HangUp(int masterFd);

} // namespace pd7::cardsim
