#pragma once
// The self-check's report: "name: value" lines in the order they were
// added, a line that shows a problem followed by what to do about it.
#include <cstdio>
#include <string>
#include <vector>

namespace pd7 {

class DiagnosticReport {
public:
    void Add(std::string name, std::string value);
    // A value that shows a problem, and in a few words what to do.
    void AddProblem(std::string name, std::string value, std::string advice);
    void Print(std::FILE* out) const;

    // The advice is set off from the value by this text.
    static constexpr const char* kAdviceSeparator = " -- ";

private:
    std::vector<std::pair<std::string, std::string>> m_lines;
};

} // namespace pd7
