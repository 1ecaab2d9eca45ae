/*
 * Lets device tests read back diagnostics, write byte strings as text and meet file permissions as
 * an ordinary user would. The two classes do their work in constructor and destructor: one points
 * standard error at a temporary file and back, the other lowers capabilities and raises them
 * again. Both change state beyond the object itself, so their scope decides what is affected.
 */
#include "DeviceTestSupport.h"

#include <cstdio>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace pd7::test {

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    char name[] = "/tmp/pd7-stderr.XXXXXX";
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir ? dir : "/tmp") + "/pd7-stderr.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_file = ::mkstemp(buffer.data());
    if (m_file < 0) m_file = ::mkstemp(name);
    if (m_file >= 0) {
        ::unlink(buffer.data());
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file, STDERR_FILENO);
    }
}

StderrCapture::~StderrCapture()
{
    if (m_saved >= 0) {
        const std::string text = Text();
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        // Keep the diagnostics visible in the test log.
        if (!text.empty()) std::fprintf(stderr, "[diagnostics] %s\n", text.c_str());
    }
    if (m_file >= 0) ::close(m_file);
}

std::string StderrCapture::Text()
{
    std::string text;
    if (m_file < 0) return text;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        // Standard error shares this descriptor's file offset after dup2. Reading with pread
        // leaves that offset alone, so later diagnostics still land at the end, and each call
        // starts from the beginning.
        const ssize_t got = ::pread(m_file, buffer, sizeof buffer, offset);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    return text;
}

int StderrCapture::Count(const std::string& needle)
{
    const std::string text = Text();
    int count = 0;
    // Matches do not overlap: "aa" is found twice in "aaaa".
    for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size()))
        ++count;
    return count;
}

std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    // Spaces may stand between pairs, and a single digit left at the end is dropped: "3F 5" gives
    // just 0x3F.
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

namespace {
bool Capabilities(bool set, __user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0}; // 0: this thread
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}
} // namespace

WithoutFileAccessOverride::WithoutFileAccessOverride()
{
    __user_cap_data_struct data[2] = {};
    if (!Capabilities(false, data)) return;
    m_saved[0] = data[0].effective;
    m_saved[1] = data[1].effective;
    // Only the effective set shrinks. The permitted set keeps both capabilities, which is what
    // lets the destructor raise them again.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    m_ok = Capabilities(true, data);
}

WithoutFileAccessOverride::~WithoutFileAccessOverride()
{
    if (!m_ok) return;
    __user_cap_data_struct data[2] = {};
    if (!Capabilities(false, data)) return;
    data[0].effective = m_saved[0];
    data[1].effective = m_saved[1];
    Capabilities(true, data);
}

} // namespace pd7::test
