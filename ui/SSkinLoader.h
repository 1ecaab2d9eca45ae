#pragma once
// The skin loader: a pool of its own for skins loaded at run time. This
// version loads no skin sets; the loader lives from start-up to shutdown.
#include "toolkit/skins/SSkinPool.h"

namespace pd7 {

class SSkinLoader {
public:
    SSkinPool& Pool() { return m_pool; }

private:
    SSkinPool m_pool;
};

} // namespace pd7
