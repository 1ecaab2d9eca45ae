/*
 * Finds embedded resources through a hash map from the upper-cased TYPE:NAME to the bytes in the
 * executable. The map is built from the packer's table on the first look-up that has both a type
 * and a name, and does not change after that.
 */
#include "toolkit/res/ResourceStore.h"

#include "toolkit/res/EmbeddedResources.h"

#include <string>
#include <unordered_map>

namespace pd7 {
namespace {

std::string Key(std::string_view type, std::string_view name)
{
    std::string key;
    key.reserve(type.size() + name.size() + 1);
    // Only ASCII letters change, so the bytes of other UTF-8 characters stay whole and no locale
    // plays a part.
    for (char c : type) key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    key += ':';
    for (char c : name) key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return key;
}

const std::unordered_map<std::string, ResourceBytes>& Index()
{
    static const auto index = [] {
        std::unordered_map<std::string, ResourceBytes> map;
        map.reserve(kEmbeddedResourceCount);
        for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
            const EmbeddedResource& r = kEmbeddedResources[i];
            // When two entries have the same key, emplace keeps the first.
            map.emplace(Key(r.type, r.name), ResourceBytes(r.data, r.size));
        }
        return map;
    }();
    return index;
}

} // namespace

std::optional<ResourceBytes> ResourceStore::Find(std::string_view type, std::string_view name)
{
    if (type.empty() || name.empty()) return std::nullopt;
    auto it = Index().find(Key(type, name));
    if (it == Index().end()) return std::nullopt;
    return it->second;
}

std::optional<ResourceBytes> ResourceStore::Find(std::string_view typeColonName)
{
    // The first colon splits: IMG:a:b is type IMG, name a:b.
    auto colon = typeColonName.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return Find(typeColonName.substr(0, colon), typeColonName.substr(colon + 1));
}

std::string_view ResourceStore::Digest() { return kEmbeddedResourceDigest; }

} // namespace pd7
