/*
 * Owns skins in two maps by name; adding a name again to the same map destroys the earlier skin
 * and ends pointers to it.
 */
#include "toolkit/skins/SSkinPool.h"

namespace pd7 {

void SSkinPool::Add(std::unique_ptr<SSkinObj> skin, bool system)
{
    std::string name = skin->Name();
    (system ? m_system : m_program)[name] = std::move(skin);
}

SSkinObj* SSkinPool::Find(std::string_view name) const
{
    if (auto it = m_program.find(name); it != m_program.end()) return it->second.get();
    if (auto it = m_system.find(name); it != m_system.end()) return it->second.get();
    return nullptr;
}

} // namespace pd7
