#include "diagnose/DiagnosticReport.h"

namespace pd7 {
namespace {

// A value from the environment or a file must not break the one-line form.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

} // namespace

void DiagnosticReport::Add(std::string name, std::string value)
{
    m_lines.emplace_back(std::move(name), OneLine(std::move(value)));
}

void DiagnosticReport::AddProblem(std::string name, std::string value, std::string advice)
{
    Add(std::move(name), std::move(value) + kAdviceSeparator + std::move(advice));
}

void DiagnosticReport::Print(std::FILE* out) const
{
    for (const auto& [name, value] : m_lines) std::fprintf(out, "%s: %s\n", name.c_str(), value.c_str());
    std::fflush(out);
}

} // namespace pd7
