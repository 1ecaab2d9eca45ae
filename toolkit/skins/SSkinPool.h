#pragma once
// Skins by name. Later pools are searched first, so a program skin of a
// name hides the toolkit's system skin of the same name.
#include "toolkit/skins/SSkinObj.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pd7 {

class SSkinPool {
public:
    void Add(std::unique_ptr<SSkinObj> skin, bool system);
    SSkinObj* Find(std::string_view name) const;
    std::size_t Count() const { return m_program.size() + m_system.size(); }

private:
    std::map<std::string, std::unique_ptr<SSkinObj>, std::less<>> m_program;
    std::map<std::string, std::unique_ptr<SSkinObj>, std::less<>> m_system;
};

} // namespace pd7
