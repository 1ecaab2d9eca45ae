#include "app/CSingleInstance.h"

#include "platform/X11Windows.h"

namespace pd7 {

bool CSingleInstance::ActivateExisting(const std::string& windowClass, const std::string& title)
{
    return RequestActivation(windowClass, title);
}

} // namespace pd7
