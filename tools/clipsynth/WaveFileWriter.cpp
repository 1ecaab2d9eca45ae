/*
 * Builds the complete file in memory. Write appends each field through a ByteSink that refers to
 * its output vector; the RIFF and LIST sizes go in as zero and are patched once the bytes they
 * count have been appended.
 */
#include "tools/clipsynth/WaveFileWriter.h"

#include <string_view>

namespace pd7::synth {
namespace {

class ByteSink {
public:
    explicit ByteSink(std::vector<std::uint8_t>& out) : m_out(out) {}
    // The view must hold at least four characters; a shorter one would be read past its end.
    void Tag(std::string_view four) { m_out.insert(m_out.end(), four.begin(), four.begin() + 4); }
    // Low byte first, as RIFF requires, whatever the host's byte order; bits above the sixteenth
    // are dropped.
    void U16(std::uint32_t v)
    {
        m_out.push_back(static_cast<std::uint8_t>(v));
        m_out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void PatchU32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::size_t Size() const { return m_out.size(); }
    // An INFO sub-chunk: zero-terminated text, padded to an even size.
    void InfoText(std::string_view id, std::string_view text)
    {
        Tag(id);
        // The size counts the closing zero but not the padding: a text of four characters records
        // 5 and takes up 6 bytes.
        U32(static_cast<std::uint32_t>(text.size() + 1));
        m_out.insert(m_out.end(), text.begin(), text.end());
        m_out.push_back(0);
        if ((text.size() + 1) % 2) m_out.push_back(0);
    }

private:
    std::vector<std::uint8_t>& m_out;
};

} // namespace

std::vector<std::uint8_t> WaveFileWriter::Write(std::span<const std::int16_t> samples) const
{
    std::vector<std::uint8_t> out;
    out.reserve(44 + samples.size() * 2 + 128);
    ByteSink w(out);
    w.Tag("RIFF");
    w.U32(0); // patched below
    w.Tag("WAVE");
    w.Tag("fmt ");
    w.U32(16);
    w.U16(1);          // PCM
    w.U16(1);          // mono
    w.U32(m_rate);
    w.U32(m_rate * 2); // bytes per second
    w.U16(2);          // block align
    w.U16(16);         // bits per sample
    w.Tag("data");
    w.U32(static_cast<std::uint32_t>(samples.size() * 2));
    for (std::int16_t s : samples) w.U16(static_cast<std::uint16_t>(s));
    if (!m_title.empty()) {
        w.Tag("LIST");
        const std::size_t sizeAt = w.Size();
        w.U32(0);
        w.Tag("INFO");
        w.InfoText("INAM", m_title);
        w.InfoText("ISFT", "pd7-clipsynth");
        // A chunk's size leaves out its own tag and size field, hence the 4 bytes taken off after
        // sizeAt.
        w.PatchU32(sizeAt, static_cast<std::uint32_t>(w.Size() - sizeAt - 4));
    }
    // The RIFF size leaves out the first 8 bytes: 100 samples without a title make 244 bytes, and
    // the field holds 236.
    w.PatchU32(4, static_cast<std::uint32_t>(w.Size() - 8));
    return out;
}

} // namespace pd7::synth
