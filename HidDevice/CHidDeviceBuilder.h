#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pd7 {

class CDeviceManager;
class CHidBase;
class ICommProtocol;

// Finds the card, owns the device manager and the transport of the card
// that is open, and knows that card's node path.
class CHidDeviceBuilder {
public:
    CHidDeviceBuilder();
    virtual ~CHidDeviceBuilder();
    CHidDeviceBuilder(const CHidDeviceBuilder&) = delete;
    CHidDeviceBuilder& operator=(const CHidDeviceBuilder&) = delete;

    // Creates the manager (and with it the receive thread).
    bool Init(ICommProtocol& protocol);
    // Returns how many matching interfaces there are; the first ten paths
    // are kept for OpenFirst.
    int Enumerate(int vendorId, int productId);
    bool OpenFirst();
    bool OpenPath(std::string_view path);
    // Closes the open card, if any, and forgets its transport and path.
    void Close();

    // A card with the configured ids that this user may not open (EACCES,
    // EPERM) is worth telling the user about, once per plug-in: the last
    // Enumerate or OpenPath found one that has not been reported since it
    // was plugged in. Returns its node path once, then nothing until a new
    // plug-in (ForgetNode) of that node.
    std::optional<std::string> TakeAccessDenied();
    bool HasAccessDenied() const { return m_accessDenied.has_value(); }
    // The node was plugged in anew or removed: what was reported about it
    // no longer holds.
    void ForgetNode(const std::string& path);

    const std::string& CurrentPath() const { return m_currentPath; }
    const std::vector<std::string>& FoundPaths() const { return m_foundPaths; }
    CDeviceManager* Manager() const { return m_manager.get(); }

private:
    void DropDevice();
    void NoteAccessDenied(const std::string& path);

    std::unique_ptr<CDeviceManager> m_manager;
    std::unique_ptr<CHidBase> m_device;
    ICommProtocol* m_protocol = nullptr; // the application's, outlives us
    std::vector<std::string> m_foundPaths;
    std::string m_currentPath;
    std::optional<std::string> m_accessDenied; // found, not yet reported
    std::set<std::string> m_reportedDenied;    // reported since their plug-in
};

// The start-up step of the device link: Init, then open the first card with
// the configured ids if one is present. False only when Init fails; an
// absent card is no error, it can arrive later.
bool StartHidDeviceLink(CHidDeviceBuilder& builder, ICommProtocol& protocol, int vendorId, int productId);

} // namespace pd7
