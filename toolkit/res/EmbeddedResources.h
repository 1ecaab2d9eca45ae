#pragma once
// The index that the build-time packer writes for the resources linked into
// the executable. Use ResourceStore to look resources up.
#include <cstddef>

namespace pd7 {

struct EmbeddedResource {
    const char* type;
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;
// 16 hex digits that change whenever any resource does.
extern const char kEmbeddedResourceDigest[];

} // namespace pd7
