#pragma once
// Look-up of the resources linked into the executable, by type and name,
// without regard to case. The bytes stay where the linker put them: the
// returned span is valid for the whole run and is never copied.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pd7 {

using ResourceBytes = std::span<const std::uint8_t>;

class ResourceStore {
public:
    // "WAVE", "zcr_ccyx" finds the resource stored as WAVE:ZCR_CCYX.
    static std::optional<ResourceBytes> Find(std::string_view type, std::string_view name);
    // "TYPE:NAME" in one string, as layouts and skins name resources.
    static std::optional<ResourceBytes> Find(std::string_view typeColonName);
    // Changes whenever any resource does: what is derived from resources
    // and kept between runs is keyed by it.
    static std::string_view Digest();
};

} // namespace pd7
